#include "features/profiles/link_base64.h"

#include "features/profiles/link_scan.h"
#include "features/profiles/profile_factory.h"
#include "utils/utf8.h"

#include <QChar>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// Base64 values of ASCII, with the URL-safe "-" and "_" standing for "+" and "/".
constexpr signed char base64Invalid = -1;
constexpr signed char base64Pad = -2;
constexpr signed char base64Space = -3;

struct Base64Table {
    signed char value[128];
    Base64Table() {
        for (int u = 0; u < 128; ++u) {
            value[u] = QChar(char16_t(u)).isSpace() ? base64Space : base64Invalid;
        }
        for (int i = 0; i < 26; ++i) {
            value['A' + i] = char(i);
            value['a' + i] = char(26 + i);
        }
        for (int i = 0; i < 10; ++i) {
            value['0' + i] = char(52 + i);
        }
        value[int('+')] = value[int('-')] = 62;
        value[int('/')] = value[int('_')] = 63;
        value[int('=')] = base64Pad;
        // The same values placed where they go in a 24-bit quantum, one table per position
        // of the four characters, indexed by the narrowed code unit. Anything that is not a
        // plain digit (padding and whitespace included) sets bit 31 so that one test over
        // a whole block sends it to the careful loop.
        for (int u = 0; u < 256; ++u) {
            const int v = u < 128 ? value[u] : base64Invalid;
            for (int k = 0; k < 4; ++k) {
                placed[k][u] = v < 0 ? 0x80000000u : quint32(v) << (18 - 6 * k);
            }
        }
    }
    quint32 placed[4][256];
};

// Standard Base64 where "-" and "_" stand for "+" and "/"; missing padding is supplied.
// Padding may only end the text and never makes a quantum of one character valid. The
// decoder is fed the text's characters with whitespace already dealt with, in pieces of
// any size: its state runs on across them.
class Base64Decoder {
public:
    explicit Base64Decoder(char* out) : _begin(out), _dst(out) {}

    // Characters of 0x21 to 0x7F; false once they make the text invalid.
    bool feed(const uchar* src, qsizetype n);
    // The number of bytes decoded, or -1 when the text is invalid. `minLength` counts the
    // characters fed, padding included.
    qsizetype finish(qsizetype minLength) const {
        const qsizetype total = _length + _padding;
        // After supplying the missing "=", the padded text must be a whole number of quanta
        // with at most two "=" in the last one.
        const qsizetype padded = (total + 3) / 4 * 4;
        if (total < minLength || padded - _length > 2 || _length % 4 == 1) {
            return -1;
        }
        return _dst - _begin;
    }

private:
    char* _begin;
    char* _dst;
    quint32 _buffer = 0;
    int _bits = 0;
    qsizetype _length = 0; // characters before the padding
    qsizetype _padding = 0;
};

// Qt's own swap is a chain of shifts here, not the one instruction.
quint64 bigEndian(quint64 value) {
#if defined(__GNUC__) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    return __builtin_bswap64(value);
#else
    return qToBigEndian(value);
#endif
}

#if defined(TEKO_LINK_SCAN_SSE2)
// Sixteen characters, four whole quanta, decoded to twelve bytes at `dst` (fourteen are
// written); false, and nothing written, when one of them is no digit of the alphabet.
bool decodeBase64Block(const uchar* src, char* dst) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    // Signed byte compares: the characters are ASCII.
    auto inRange = [&x](char low, char high) {
        return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(char(low - 1))),
                             _mm_cmplt_epi8(x, _mm_set1_epi8(char(high + 1))));
    };
    auto either = [&x](char a, char b) {
        return _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(a)),
                            _mm_cmpeq_epi8(x, _mm_set1_epi8(b)));
    };
    const __m128i upper = inRange('A', 'Z');
    const __m128i lower = inRange('a', 'z');
    const __m128i digit = inRange('0', '9');
    const __m128i plus = either('+', '-');
    const __m128i slash = either('/', '_');
    const __m128i valid =
        _mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(digit, _mm_or_si128(plus, slash)));
    if (_mm_movemask_epi8(valid) != 0xFFFF) {
        return false;
    }
    const __m128i values =
        _mm_or_si128(_mm_or_si128(_mm_and_si128(upper, _mm_sub_epi8(x, _mm_set1_epi8('A'))),
                                  _mm_and_si128(lower, _mm_sub_epi8(x, _mm_set1_epi8('a' - 26)))),
                     _mm_or_si128(_mm_and_si128(digit, _mm_add_epi8(x, _mm_set1_epi8(52 - '0'))),
                                  _mm_or_si128(_mm_and_si128(plus, _mm_set1_epi8(62)),
                                               _mm_and_si128(slash, _mm_set1_epi8(63)))));
    // Pairs of characters to 12 bits in each 16-bit lane, pairs of those to the 24 bits of
    // a quantum in each 32-bit lane, pairs of quanta to 48 bits in each 64-bit lane.
    const __m128i pairs =
        _mm_or_si128(_mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x00FF)), 6),
                     _mm_srli_epi16(values, 8));
    const __m128i quanta = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    const __m128i doubles =
        _mm_or_si128(_mm_slli_epi64(_mm_and_si128(quanta, _mm_set_epi32(0, -1, 0, -1)), 24),
                     _mm_srli_epi64(quanta, 32));
    quint64 words[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words), doubles);
    // Six bytes each, most significant first; the two extra bytes of the first store are
    // overwritten by the second, those of the second lie in the output's slack or are
    // overwritten next.
    const quint64 first = bigEndian(words[0] << 16);
    const quint64 second = bigEndian(words[1] << 16);
    std::memcpy(dst, &first, 8);
    std::memcpy(dst + 6, &second, 8);
    return true;
}
#endif

bool Base64Decoder::feed(const uchar* src, qsizetype n) {
    static const Base64Table table;
    for (qsizetype i = 0; i < n; ++i) {
#if defined(TEKO_LINK_SCAN_SSE2)
        // Whole blocks while no padding has been seen and the bits are aligned on a quantum.
        if (_bits == 0 && _padding == 0) {
            while (i + 16 <= n && decodeBase64Block(src + i, _dst)) {
                _dst += 12;
                _length += 16;
                i += 16;
            }
        }
#endif
        // Four plain characters at a time while no padding has been seen.
        while (_padding == 0 && i + 4 <= n) {
            const int a = table.value[src[i]];
            const int b = table.value[src[i + 1]];
            const int c = table.value[src[i + 2]];
            const int d = table.value[src[i + 3]];
            if ((a | b | c | d) < 0) {
                break;
            }
            _buffer = (_buffer << 24) | quint32(a << 18 | b << 12 | c << 6 | d);
            _dst[0] = char((_buffer >> (_bits + 16)) & 0xFF);
            _dst[1] = char((_buffer >> (_bits + 8)) & 0xFF);
            _dst[2] = char((_buffer >> _bits) & 0xFF);
            _dst += 3;
            _length += 4;
            i += 4;
        }
        if (i >= n) {
            break;
        }
        const int value = table.value[src[i]];
        if (value >= 0) {
            // After "=" only more "=" (and, in a body, whitespace) may follow.
            if (_padding > 0) {
                return false;
            }
            ++_length;
            _buffer = (_buffer << 6) | quint32(value);
            _bits += 6;
            if (_bits >= 8) {
                _bits -= 8;
                *_dst++ = char((_buffer >> _bits) & 0xFF);
            }
        } else if (value == base64Pad) {
            ++_padding;
        } else {
            return false;
        }
    }
    return true;
}

// The decoded parts of links are text. A sequence cut off by the end has always been left out
// rather than the link refused, and the profiles read so keep their ids.
std::optional<QString> decodeUtf8(QByteArrayView bytes) {
    return Utf8::decodeStrict(bytes, Utf8::InitialBom::dropped, Utf8::CutOffEnd::dropped);
}

} // namespace

namespace LinkBase64 {

// Room for the decoding of n characters, with the slack the block stores need.
qsizetype room(qsizetype n) {
    return n / 4 * 3 + 16;
}

qsizetype decodeInto(QStringView text, char* out, bool skipSpace, qsizetype minLength) {
    Base64Decoder decoder(out);
    const char16_t* src = text.utf16();
    const qsizetype n = text.size();
    // The characters are narrowed into a small buffer with the whitespace left out, so the
    // line breaks of a body never interrupt the decoder's block loop.
    // Only whole quanta are fed before the end, so the decoder stays aligned on a quantum
    // and in its block loop; the rest waits at the start of the buffer.
    uchar chunk[4096];
    qsizetype carried = 0;
    qsizetype i = 0;
    while (i < n) {
        qsizetype k = carried;
        while (i < n && k + 16 <= qsizetype(sizeof chunk)) {
#if defined(TEKO_LINK_SCAN_SSE2)
            if (i + 16 <= n) {
                // Units above 0xFF saturate to 0xFF when narrowed; as the ones from 0x80 up
                // they read as negative, and with the whitespace and control characters
                // they go the careful way below.
                const __m128i bytes =
                    _mm_packus_epi16(LinkScan::load8(src + i), LinkScan::load8(src + i + 8));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(chunk + k), bytes);
                const unsigned plain =
                    unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(0x20))));
                if (plain == 0xFFFFu) {
                    i += 16;
                    k += 16;
                    continue;
                }
                const int run = LinkScan::lowestBit(~plain);
                i += run;
                k += run;
            }
#endif
            const char16_t u = src[i];
            if (u > 0x20 && u < 0x80) {
                chunk[k++] = uchar(u);
            } else if (!skipSpace || !QChar::isSpace(u)) {
                return -1;
            }
            ++i;
        }
        const qsizetype fed = i < n ? k / 4 * 4 : k;
        if (!decoder.feed(chunk, fed)) {
            return -1;
        }
        carried = k - fed;
        std::memmove(chunk, chunk + fed, size_t(carried));
    }
    return decoder.finish(minLength);
}

std::optional<QByteArray> decode(QStringView text, bool skipSpace, qsizetype minLength) {
    QByteArray out(room(text.size()), Qt::Uninitialized);
    const qsizetype size = decodeInto(text, out.data(), skipSpace, minLength);
    if (size < 0) {
        return std::nullopt;
    }
    out.truncate(size);
    return out;
}

std::optional<QStringView> decodeFlexibleView(QStringView text, DecodedStorage& storage) {
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    storage.bytes.resize(room(trimmed.size()));
    const qsizetype size = decodeInto(trimmed, storage.bytes.data());
    if (size < 0) {
        return std::nullopt;
    }
    const uchar* bytes = reinterpret_cast<const uchar*>(storage.bytes.constData());
    uchar high = 0;
    for (qsizetype i = 0; i < size; ++i) {
        high |= bytes[i];
    }
    if (high < 0x80) {
        // ASCII is its own UTF-8 decoding.
        storage.units.resize(size);
        std::copy(bytes, bytes + size, storage.units.data());
        return QStringView(storage.units.constData(), size);
    }
    auto decoded = decodeUtf8(QByteArrayView(storage.bytes.constData(), size));
    if (!decoded) {
        return std::nullopt;
    }
    storage.text = std::move(*decoded);
    return QStringView(storage.text);
}

} // namespace LinkBase64

std::optional<QString> ProfileFactory::decodeBody(QStringView text) {
    // Whitespace removed, at least eight characters left, letters, digits, "+/_-" and
    // nothing but "=" after them (an all-"=" text has no quantum and fails).
    const auto bytes = LinkBase64::decode(text, true, 8);
    if (!bytes) {
        return std::nullopt;
    }
    return decodeUtf8(*bytes);
}

std::optional<QString> ProfileFactory::decodeFlexible(QStringView text) {
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const auto bytes = LinkBase64::decode(trimmed);
    if (!bytes) {
        return std::nullopt;
    }
    return decodeUtf8(*bytes);
}
