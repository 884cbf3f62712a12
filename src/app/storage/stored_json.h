#pragma once
// JSON kept as a text value of the store (the server list) is written straight into the
// string literal the store's file holds the value as, quotes included: every quote and
// backslash of the JSON is escaped once more on the way, without writing the JSON itself
// first. Megabytes of server list are written on every change; KvStore::setStringLiteral
// takes the literal as it is.

#include "utils/json_writer.h"

#include <QByteArray>
#include <QStringView>

#include <cstddef>
#include <cstring>
#include <string_view>

namespace StoredJson {

// A constant piece of JSON as it reads inside the literal, made when compiling.
template <size_t N> struct InLiteralPiece {
    char text[2 * N]{};
    size_t size = 0;
    constexpr explicit InLiteralPiece(const char (&from)[N]) {
        for (size_t i = 0; i < N; ++i) {
            if (static_cast<unsigned char>(from[i]) < 0x20) {
                // Constants are punctuation and words; raw() writes anything else.
                throw "a control character in a constant piece";
            }
            if (from[i] == '"' || from[i] == '\\') {
                text[size++] = '\\';
            }
            text[size++] = from[i];
        }
    }
};
template <JsonWriter::Piece text>
inline constexpr InLiteralPiece<text.size> inLiteralPiece(text.text);

// The writer (JsonWriter::TextWriter) of JSON text inside the literal.
struct InLiteral {
    // A string's own escapes take one more byte each, its quotes two each.
    static constexpr qsizetype maxStringSize(qsizetype units) { return units * 7 + 4 + 16; }
    static char* string(char* d, QStringView text);
    // Punctuation and words are ASCII; a quote or backslash doubles, a control character
    // (which JSON text holds only escaped) is escaped with the literal's own escape.
    static constexpr qsizetype maxRawSize(qsizetype bytes) { return bytes * 6; }
    static char* raw(char* d, std::string_view json);
    template <JsonWriter::Piece text> static char* piece(char* d) {
        constexpr const auto& nested = inLiteralPiece<text>;
        std::memcpy(d, nested.text, nested.size);
        return d + nested.size;
    }
    // Digits and the minus sign need no escape.
    static char* integer(char* d, long long value) { return JsonWriter::Plain::integer(d, value); }
};
static_assert(JsonWriter::TextWriter<InLiteral>);

// The literal of the JSON text `write(out)` appends to `out` through InLiteral (`sizeHint`
// is what it will likely take), in the form KvStore::setStringLiteral takes.
template <typename Write> QByteArray literal(qsizetype sizeHint, Write&& write) {
    QByteArray out;
    out.reserve(sizeHint + 2);
    out.append('"');
    write(out);
    out.append('"');
    return out;
}

} // namespace StoredJson
