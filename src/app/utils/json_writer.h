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

#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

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

// The room writeString needs: six bytes per unit (\u00xx) and the quotes, and sixteen bytes
// of slack for its block stores.
constexpr qsizetype maxStringSize(qsizetype units) {
    return units * 6 + 2 + 16;
}
char* writeString(char* d, QStringView text);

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

// A constant piece of JSON text, as a template argument: JsonWriter::Plain::piece<"null">.
template <size_t N> struct Piece {
    static_assert(N > 1, "a piece is never empty");
    static constexpr size_t size = N - 1;
    char text[N - 1]{};
    constexpr Piece(const char (&from)[N]) {
        for (size_t i = 0; i + 1 < N; ++i) {
            text[i] = from[i];
        }
    }
};

// The most an integer's digits take (a long long with its sign).
inline constexpr qsizetype maxIntegerSize = 20;

// What writes JSON text for the writers of stored types (the profile list): a type whose
// static members write each kind of piece at a pointer, with room made beforehand, and say
// how much room a piece may take. The type decides where the text lands; Plain writes it as
// it is, and the store has a writer of its own that puts it straight inside a string
// literal. The code that writes through it is compiled once per writer, without a call or
// branch per piece to tell them apart.
template <typename W>
concept TextWriter = requires(char* d, QStringView text, std::string_view json, long long number,
                              qsizetype n) {
    // A string value, quotes included, and the room it may take for `n` UTF-16 units,
    // sixteen bytes of slack for block stores included.
    { W::maxStringSize(n) } -> std::same_as<qsizetype>;
    { W::string(d, text) } -> std::same_as<char*>;
    // JSON text made elsewhere (keys, punctuation, words), and its room for `n` bytes.
    { W::maxRawSize(n) } -> std::same_as<qsizetype>;
    { W::raw(d, json) } -> std::same_as<char*>;
    // The same for a constant, in the writer's form made when compiling.
    { W::template piece<"null">(d) } -> std::same_as<char*>;
    // An integer; at most W::maxRawSize(maxIntegerSize) of room.
    { W::integer(d, number) } -> std::same_as<char*>;
};

// JSON text as it is.
struct Plain {
    static constexpr qsizetype maxStringSize(qsizetype units) {
        return JsonWriter::maxStringSize(units);
    }
    static char* string(char* d, QStringView text) { return writeString(d, text); }
    static constexpr qsizetype maxRawSize(qsizetype bytes) { return bytes; }
    static char* raw(char* d, std::string_view json) {
        std::memcpy(d, json.data(), json.size());
        return d + json.size();
    }
    template <Piece text> static char* piece(char* d) {
        std::memcpy(d, text.text, text.size);
        return d + text.size;
    }
    static char* integer(char* d, long long value) {
        return std::to_chars(d, d + maxIntegerSize, value).ptr;
    }
};
static_assert(TextWriter<Plain>);

inline void appendBool(QByteArray& out, bool value) {
    out.append(value ? "true" : "false");
}
inline void appendNull(QByteArray& out) {
    out.append("null");
}

} // namespace JsonWriter
