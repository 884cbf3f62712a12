#pragma once
// Reading the objects of stored files: lenient about missing keys (absent or null reads as
// "not there"), strict about types: a present value of another JSON type clears `ok`, and the
// caller then treats the object as unreadable.

#include "utils/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

struct JsonFields {
    const Json& object;
    bool ok = true;

    // The value under `key`, or nothing when it is absent or null.
    const Json* present(const char* key) const;

    std::optional<QString> optionalString(const char* key);
    QString string(const char* key, const QString& fallback);
    // A string that must be there (ids and URLs).
    QString requiredString(const char* key);

    // Any JSON number, truncated towards zero and clamped to the type's range, so a huge
    // stored number cannot overflow.
    std::optional<qint64> optionalInteger(const char* key);
    int integer(const char* key, int fallback);

    bool boolean(const char* key, bool fallback);

    // The date-time text form of the stored files; a text that is no date-time reads as none.
    std::optional<QDateTime> dateTime(const char* key);

    // A nested object read by T::fromJson; nothing when absent; unreadable when of another
    // type or when T cannot read it.
    template <typename T>
    std::optional<T> nested(const char* key) {
        const Json* value = present(key);
        if (!value) {
            return std::nullopt;
        }
        std::optional<T> result = value->is_object() ? T::fromJson(*value) : std::nullopt;
        if (!result) {
            ok = false;
        }
        return result;
    }
};
