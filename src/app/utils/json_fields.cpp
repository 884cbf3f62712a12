/*
 * Reads typed values out of one JSON object. Each reader looks its key up through present, which
 * turns a missing key and a null alike into a null pointer, and a value of the wrong type clears
 * ok. Nothing here sets ok again, so a caller can read all fields in a row and check it once at
 * the end.
 */
#include "utils/json_fields.h"

#include "utils/date_time.h"

#include <algorithm>
#include <cmath>
#include <limits>

const Json* JsonFields::present(const char* key) const {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

std::optional<QString> JsonFields::optionalString(const char* key) {
    const Json* value = present(key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        ok = false;
        return std::nullopt;
    }
    return QString::fromStdString(value->get_ref<const std::string&>());
}

QString JsonFields::string(const char* key, const QString& fallback) {
    return optionalString(key).value_or(fallback);
}

QString JsonFields::requiredString(const char* key) {
    const Json* value = present(key);
    // Unlike the optional readers, a missing or null value clears ok here too.
    if (!value || !value->is_string()) {
        ok = false;
        return {};
    }
    return QString::fromStdString(value->get_ref<const std::string&>());
}

std::optional<qint64> JsonFields::optionalInteger(const char* key) {
    const Json* value = present(key);
    if (!value) {
        return std::nullopt;
    }
    constexpr qint64 high = std::numeric_limits<qint64>::max();
    constexpr qint64 low = std::numeric_limits<qint64>::min();
    // Asked first because is_number_integer is also true for unsigned numbers. The limit is
    // applied before the cast: 2^63 would otherwise turn negative.
    if (value->is_number_unsigned()) {
        return qint64(std::min<Json::number_unsigned_t>(value->get<Json::number_unsigned_t>(), quint64(high)));
    }
    if (value->is_number_integer()) {
        return qint64(value->get<Json::number_integer_t>());
    }
    if (value->is_number_float()) {
        const double n = std::trunc(value->get<double>());
        // Not a number reads as absent and leaves ok alone.
        if (std::isnan(n)) {
            return std::nullopt;
        }
        // 2^63 is exactly representable; anything at or above it is clamped.
        if (n >= 9223372036854775808.0) {
            return high;
        }
        // Converting a double outside the range of qint64 is undefined, so both ends are handled
        // before the cast; -2.7 was already cut to -2.
        if (n <= double(low)) {
            return low;
        }
        return qint64(n);
    }
    ok = false;
    return std::nullopt;
}

int JsonFields::integer(const char* key, int fallback) {
    const std::optional<qint64> value = optionalInteger(key);
    if (!value) {
        return fallback;
    }
    // A stored 3000000000 becomes 2147483647.
    return int(std::clamp<qint64>(*value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool JsonFields::boolean(const char* key, bool fallback) {
    const Json* value = present(key);
    if (!value) {
        return fallback;
    }
    if (!value->is_boolean()) {
        ok = false;
        return fallback;
    }
    return value->get<bool>();
}

std::optional<QDateTime> JsonFields::dateTime(const char* key) {
    const auto text = optionalString(key);
    // A value that is not a string clears ok; a string that does not parse leaves it as it was.
    return text ? dateTimeFromIso(*text) : std::nullopt;
}
