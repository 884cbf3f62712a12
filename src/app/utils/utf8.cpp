#include "utils/utf8.h"

#include <QByteArray>
#include <QStringDecoder>

namespace Utf8 {

void append(std::string& out, QStringView text) {
    const char16_t* source = text.utf16();
    const size_t length = size_t(text.size());
    // Two loops without an early exit, which the compiler turns into vector instructions:
    // whether everything is ASCII, then the narrowing.
    char16_t any = 0;
    for (size_t i = 0; i < length; ++i) {
        any |= source[i];
    }
    if (any >= 0x80) {
        const QByteArray utf8 = text.toUtf8();
        out.append(utf8.constData(), size_t(utf8.size()));
        return;
    }
    const size_t start = out.size();
    out.resize(start + length);
    char* target = out.data() + start;
    for (size_t i = 0; i < length; ++i) {
        target[i] = char(source[i]);
    }
}

size_t sequenceLength(const unsigned char* p, const unsigned char* end) {
    const unsigned char lead = p[0];
    auto continuation = [&](size_t i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continuation(1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2)) {
            return 0;
        }
        if ((lead == 0xE0 && p[1] < 0xA0) || (lead == 0xED && p[1] > 0x9F)) {
            return 0;
        }
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) {
            return 0;
        }
        if ((lead == 0xF0 && p[1] < 0x90) || (lead == 0xF4 && p[1] > 0x8F)) {
            return 0;
        }
        return 4;
    }
    return 0;
}

qsizetype utf16Length(QByteArrayView utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    qsizetype units = 0;
    // Lead bytes and ASCII start a unit, continuation bytes none; four-byte leads start two.
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        units += ((p[i] & 0xC0) != 0x80) + (p[i] >= 0xF0);
    }
    return units;
}

std::optional<QString> decodeStrict(QByteArrayView utf8, InitialBom bom, CutOffEnd end) {
    // A stateful decoder keeps a cut-off last sequence for the next call instead of calling it
    // an error; that is how the dropping is done.
    QStringDecoder::Flags flags =
        end == CutOffEnd::invalid ? QStringDecoder::Flag::Stateless : QStringDecoder::Flag::Default;
    if (bom == InitialBom::kept) {
        flags |= QStringDecoder::Flag::ConvertInitialBom;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, flags);
    QString text = decoder.decode(utf8);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace Utf8
