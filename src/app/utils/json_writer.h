#pragma once
// A compact JSON writer for the two large texts that are written on every change: the
// profile list and the settings store's map. Building an ordered_json tree for them and
// dumping it costs more than the whole save budget, so they are written straight from the
// QStrings. The output is byte for byte what nlohmann's compact dump (error handler
// "replace") gives for the same values converted with QString::toStdString, so stored files
// do not change; a test checks this over tricky strings.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstring>
#include <optional>

namespace JsonWriter {

// A JSON string literal, quotes included, in UTF-8. Only '"', '\\' and control characters
// below U+0020 are escaped (the short forms \b \t \n \f \r where they exist, else \u00xx in
// lower-case hex); everything else, U+007F included, is written as UTF-8. An unpaired
// surrogate becomes "?", as QString's UTF-8 conversion makes it.
void appendString(QByteArray& out, QStringView text);
// The same literal for text that is already valid UTF-8 (bytes are not checked).
void appendUtf8(QByteArray& out, QByteArrayView utf8);
void appendInt(QByteArray& out, long long value);

// The text of a JSON string literal, such as the two above write; nothing when `literal` is
// not one (no quotes around it, an unknown escape). An escaped unpaired surrogate reads as "?".
std::optional<QString> readString(QByteArrayView literal);

// For writers of many small pieces: room for `bound` more bytes and where to write them,
// then the array cut where the writing ended. writeString needs maxStringSize of its text.
char* reserve(QByteArray& out, qsizetype bound);
void commit(QByteArray& out, const char* end);
constexpr qsizetype maxStringSize(qsizetype units) {
    return units * 6 + 2;
}
char* writeString(char* d, QStringView text);
template <qsizetype N>
char* writeRaw(char* d, const char (&text)[N]) {
    std::memcpy(d, text, N - 1);
    return d + N - 1;
}

inline void appendBool(QByteArray& out, bool value) {
    out.append(value ? "true" : "false");
}
inline void appendNull(QByteArray& out) {
    out.append("null");
}

} // namespace JsonWriter
