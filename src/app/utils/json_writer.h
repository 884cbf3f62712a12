#pragma once
// A compact JSON writer for the two large texts that are written on every change: the
// profile list and the settings store's map. Building an ordered_json tree for them and
// dumping it costs more than the whole save budget, so they are written straight from the
// QStrings. The output is byte for byte what nlohmann's compact dump (error handler
// "replace") gives for the same values converted with QString::toStdString, so stored files
// do not change; a test checks this over tricky strings.

#include <QByteArray>
#include <QStringView>

namespace JsonWriter {

// A JSON string literal, quotes included, in UTF-8. Only '"', '\\' and control characters
// below U+0020 are escaped (the short forms \b \t \n \f \r where they exist, else \u00xx in
// lower-case hex); everything else, U+007F included, is written as UTF-8. An unpaired
// surrogate becomes "?", as QString's UTF-8 conversion makes it.
void appendString(QByteArray& out, QStringView text);
void appendInt(QByteArray& out, long long value);

inline void appendBool(QByteArray& out, bool value) {
    out.append(value ? "true" : "false");
}
inline void appendNull(QByteArray& out) {
    out.append("null");
}

} // namespace JsonWriter
