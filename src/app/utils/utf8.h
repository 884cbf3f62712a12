#pragma once
// UTF-8 helpers: QStrings turned into UTF-8 without the detour through a QByteArray for the
// plain ASCII that links and configurations are almost entirely made of, the validity of a
// sequence as the JSON library sees it, the length a UTF-8 text has as a QString without
// decoding it, and the one strict decoding of bytes that must be UTF-8.

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>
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

// What a byte-order mark at the very start becomes: left out, or the character U+FEFF.
enum class InitialBom { dropped, kept };
// What a sequence cut off by the end of the bytes makes of them. Share links have always had
// such a last character left out rather than the link refused, and the links read so keep
// their ids; everything else refuses them.
enum class CutOffEnd { invalid, dropped };

// The bytes as text, or nothing when they are not UTF-8 (invalid or overlong sequences,
// surrogates, values above U+10FFFF, a cut-off last sequence unless `end` drops it).
std::optional<QString> decodeStrict(QByteArrayView utf8, InitialBom bom,
                                    CutOffEnd end = CutOffEnd::invalid);

} // namespace Utf8
