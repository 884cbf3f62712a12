#include "storage/stored_json.h"

#include "utils/json_writer_escape.h"

namespace {

// Inside the literal every mark of the string is escaped once more: its quotes are \", the
// backslash before an escaped quote or backslash is \\ followed by the character's own
// backslash, and a control character's escape starts with \\.
struct InLiteralMarks {
    static char* quote(char* d) {
        *d++ = '\\';
        *d++ = '"';
        return d;
    }
    static char* escape(char* d) {
        *d++ = '\\';
        *d++ = '\\';
        *d++ = '\\';
        return d;
    }
    static char* control(char* d) {
        *d++ = '\\';
        *d++ = '\\';
        return d;
    }
};

} // namespace

namespace StoredJson {

char* InLiteral::string(char* d, QStringView text) {
    return JsonWriter::writeEscapedString<InLiteralMarks>(d, text);
}

char* InLiteral::raw(char* d, std::string_view json) {
    for (const char c : json) {
        if (c == '"' || c == '\\') {
            *d++ = '\\';
            *d++ = c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            *d++ = '\\';
            d = JsonWriter::writeControlEscape(d, static_cast<unsigned char>(c));
        } else {
            *d++ = c;
        }
    }
    return d;
}

} // namespace StoredJson
