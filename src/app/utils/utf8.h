#pragma once
// UTF-8 helpers for the texts written as JSON: QStrings turned into UTF-8 without the detour
// through a QByteArray for the plain ASCII that links and configurations are almost entirely
// made of, the validity of a sequence as the JSON library sees it, and the length a UTF-8 text
// has as a QString without decoding it.

#include <QByteArrayView>
#include <QStringView>

#include <cstddef>
#include <string>

namespace Utf8 {

// The UTF-8 of a text, appended. Unpaired surrogates turn out as QString::toUtf8 turns them.
void append(std::string& out, QStringView text);
inline std::string of(QStringView text) {
    std::string out;
    append(out, text);
    return out;
}

// The length of the valid UTF-8 sequence of a character beyond ASCII at `p`, or 0 (overlong
// forms, surrogates and values above U+10FFFF are invalid, as for the JSON library).
size_t sequenceLength(const unsigned char* p, const unsigned char* end);

// QString::fromUtf8(utf8).size() for valid UTF-8: every character is one UTF-16 unit, those
// beyond U+FFFF two.
qsizetype utf16Length(QByteArrayView utf8);

} // namespace Utf8
