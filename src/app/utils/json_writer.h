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

#include <cstddef>
#include <cstring>
#include <optional>

namespace JsonWriter {

// A JSON string literal, quotes included, in UTF-8. Only '"', '\\' and control characters
// below U+0020 are escaped (the short forms \b \t \n \f \r where they exist, else \u00xx in
// lower-case hex); everything else, U+007F included, is written as UTF-8. An unpaired
// surrogate becomes "?", as QString's UTF-8 conversion makes it.
void appendString(QByteArray& out, QStringView text);
// The same literal for text that is already valid UTF-8 (bytes are not checked), at its exact
// size: the text may be megabytes and is kept as it is written.
void appendUtf8(QByteArray& out, QByteArrayView utf8);
void appendInt(QByteArray& out, long long value);

// The text of a JSON string literal, such as the two above write; nothing when `literal` is
// not one (no quotes around it, an unknown escape). An escaped unpaired surrogate reads as "?".
std::optional<QString> readString(QByteArrayView literal);
// The same text in UTF-8.
std::optional<QByteArray> readUtf8(QByteArrayView literal);

// For writers of many small pieces: room for `bound` more bytes and where to write them,
// then the array cut where the writing ended.
char* reserve(QByteArray& out, qsizetype bound);
void commit(QByteArray& out, const char* end);

// A JSON text is written as it is, or straight into the string literal that holds it (the
// form a settings value takes in the store's file): every quote and backslash it has is
// escaped once more, without writing the text itself first.
enum class Nesting { plain, inLiteral };

// The room writeString needs: six bytes per unit (\u00xx) and the quotes, seven and four
// inside a literal, and sixteen bytes of slack for its block stores.
constexpr qsizetype maxStringSize(qsizetype units, Nesting nesting = Nesting::plain) {
    return (nesting == Nesting::plain ? units * 6 + 2 : units * 7 + 4) + 16;
}
template <Nesting nesting = Nesting::plain> char* writeString(char* d, QStringView text);
extern template char* writeString<Nesting::plain>(char* d, QStringView text);
extern template char* writeString<Nesting::inLiteral>(char* d, QStringView text);

// The literal of a UTF-8 text, for writers whose texts are UTF-8 already (the core
// configuration). Trusted text is copied as it is, like appendUtf8; checked text that is not
// valid UTF-8 gives nullptr, and the caller writes it its own way. Needs
// maxUtf8StringSize(bytes) of room: six bytes per byte (\u00xx), the quotes, and sixteen
// bytes of slack for the block stores.
enum class Utf8Input { trusted, checked };
constexpr qsizetype maxUtf8StringSize(qsizetype bytes) {
    return bytes * 6 + 2 + 16;
}
template <Utf8Input input> char* writeUtf8String(char* d, QByteArrayView utf8);
extern template char* writeUtf8String<Utf8Input::trusted>(char* d, QByteArrayView utf8);
extern template char* writeUtf8String<Utf8Input::checked>(char* d, QByteArrayView utf8);

// A constant piece of JSON in both forms, made when compiling: as it is, and inside a
// literal with its quotes and backslashes escaped.
template <size_t N> struct Piece {
    char plain[N - 1]{};
    char nested[2 * (N - 1)]{};
    size_t nestedSize = 0;
    constexpr Piece(const char (&text)[N]) {
        for (size_t i = 0; i + 1 < N; ++i) {
            plain[i] = text[i];
            if (text[i] == '"' || text[i] == '\\') {
                nested[nestedSize++] = '\\';
            }
            nested[nestedSize++] = text[i];
        }
    }
};

template <Nesting nesting, Piece piece> char* writeRaw(char* d) {
    if constexpr (nesting == Nesting::plain) {
        std::memcpy(d, piece.plain, sizeof piece.plain);
        return d + sizeof piece.plain;
    } else {
        std::memcpy(d, piece.nested, piece.nestedSize);
        return d + piece.nestedSize;
    }
}

inline void appendBool(QByteArray& out, bool value) {
    out.append(value ? "true" : "false");
}
inline void appendNull(QByteArray& out) {
    out.append("null");
}

} // namespace JsonWriter
