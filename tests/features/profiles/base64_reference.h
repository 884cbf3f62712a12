#pragma once
// The Base64 rules of subscription bodies and of vmess / ss parts, written the plain way, one
// character at a time, to check the decoder's block paths against: the test of the fast
// readers and the share-link fuzzer both compare with it.

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

#include <optional>

namespace Base64Reference {

inline int digitValue(char16_t u) {
    if (u >= 'A' && u <= 'Z') {
        return u - 'A';
    }
    if (u >= 'a' && u <= 'z') {
        return u - 'a' + 26;
    }
    if (u >= '0' && u <= '9') {
        return u - '0' + 52;
    }
    if (u == '+' || u == '-') {
        return 62;
    }
    if (u == '/' || u == '_') {
        return 63;
    }
    return -1;
}

// Digits of either alphabet, then at most the "=" a quantum may end with (missing ones are
// supplied); with `skipSpace` whitespace anywhere is left out, else it is invalid. At least
// `minLength` characters besides the whitespace. Strict UTF-8.
inline std::optional<QString> decode(QStringView text, bool skipSpace, qsizetype minLength) {
    QByteArray bytes;
    quint32 buffer = 0;
    int bits = 0;
    qsizetype digits = 0;
    qsizetype padding = 0;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!skipSpace) {
                return std::nullopt;
            }
            continue;
        }
        if (c == u'=') {
            ++padding;
            continue;
        }
        const int value = digitValue(c.unicode());
        if (value < 0 || padding > 0) {
            return std::nullopt;
        }
        ++digits;
        buffer = (buffer << 6) | quint32(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.append(char((buffer >> bits) & 0xFF));
        }
    }
    const qsizetype total = digits + padding;
    if (total < minLength || digits % 4 == 1 || (total + 3) / 4 * 4 - digits > 2) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return decoded;
}

// What ProfileFactory::decodeBody does.
inline std::optional<QString> body(QStringView text) {
    return decode(text, true, 8);
}

// What ProfileFactory::decodeFlexible does.
inline std::optional<QString> flexible(QStringView text) {
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return decode(trimmed, false, 0);
}

} // namespace Base64Reference
