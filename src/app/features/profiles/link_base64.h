#pragma once
// The Base64 of share links and subscription bodies: the standard alphabet or the URL-safe
// one ("-" and "_" for "+" and "/"), padding optional (missing "=" are supplied), padding only
// at the end and never making a quantum of one character valid. The decoding runs over blocks
// of sixteen characters at a time, since a large body is mostly Base64.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <optional>

namespace LinkBase64 {

// Room for the decoding of n characters, with the slack the block stores need.
qsizetype room(qsizetype n);

// Decodes text into `out` (room(text.size()) bytes); returns the decoded size, or -1. With
// `skipSpace`, every whitespace character is left out first (a whole body); without, it
// makes the text invalid. `minLength` counts the characters that are left, padding included.
qsizetype decodeInto(QStringView text, char* out, bool skipSpace = false, qsizetype minLength = 0);
std::optional<QByteArray> decode(QStringView text, bool skipSpace = false, qsizetype minLength = 0);

// ProfileFactory::decodeFlexible for the fast readers: the text in `storage`, which holds a
// short ASCII text (as nearly every vmess body and user info is) without touching the heap.
struct DecodedStorage {
    QVarLengthArray<char, 1024> bytes;
    QVarLengthArray<char16_t, 1024> units;
    QString text;
};
std::optional<QStringView> decodeFlexibleView(QStringView text, DecodedStorage& storage);

} // namespace LinkBase64
