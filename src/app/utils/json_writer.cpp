#include "utils/json_writer.h"

#include "utils/json_writer_escape.h"
#include "utils/utf8.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Makes room for `more` bytes after `used`, growing geometrically so that many small
// appends to one buffer stay linear.
char* room(QByteArray& out, qsizetype used, qsizetype more) {
    const qsizetype needed = used + more;
    if (out.capacity() < needed) {
        out.reserve(std::max(needed, out.capacity() * 2));
    }
    out.resize(needed);
    return out.data() + used;
}

} // namespace

namespace JsonWriter {

char* reserve(QByteArray& out, qsizetype bound) {
    return room(out, out.size(), bound);
}

void commit(QByteArray& out, const char* end) {
    out.resize(end - out.constData());
}

void appendString(QByteArray& out, QStringView text) {
    commit(out, writeString(reserve(out, maxStringSize(text.size())), text));
}

namespace {

// The marks of a string written as it is.
struct PlainMarks {
    static constexpr char* quote(char* d) {
        *d++ = '"';
        return d;
    }
    static constexpr char* escape(char* d) {
        *d++ = '\\';
        return d;
    }
    static constexpr char* control(char* d) {
        *d++ = '\\';
        return d;
    }
};

} // namespace

char* writeString(char* d, QStringView text) {
    return writeEscapedString<PlainMarks>(d, text);
}

namespace {

// The bytes a control character's escape adds to the character itself: the short forms
// take two bytes, \u00xx six.
int controlExtra(unsigned char c) {
    switch (c) {
    case '\b':
    case '\t':
    case '\n':
    case '\f':
    case '\r':
        return 1;
    default:
        return 5;
    }
}

char* writeEscapedByte(char* d, unsigned char c) {
    if (c == '"' || c == '\\') {
        *d++ = '\\';
        *d++ = char(c);
        return d;
    }
    if (c >= 0x20) {
        *d++ = char(c);
        return d;
    }
    *d++ = '\\';
    return writeControlEscape(d, c);
}

#if defined(__SSE2__)
// One bit per byte of the block: quotes and backslashes, and bytes below 0x20.
struct BlockMasks {
    unsigned quoted;
    unsigned control;
};

BlockMasks blockMasks(__m128i v) {
    const __m128i special =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
    // Unsigned "at most 0x1F": the maximum with 0x1F is 0x1F only for such bytes.
    const __m128i low = _mm_set1_epi8(0x1F);
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, low), low);
    return {unsigned(_mm_movemask_epi8(special)), unsigned(_mm_movemask_epi8(control))};
}
#endif

// The escaped body of a UTF-8 literal, without its quotes. Blocks of sixteen plain bytes are
// copied whole, escaping quotes and backslashes on the way; a block with a control byte (or,
// for checked text, any byte beyond ASCII) is written one character at a time before the
// blocks are tried again. Checked text that is not UTF-8 gives nullptr.
template <Utf8Input input> char* writeUtf8Body(char* d, const unsigned char* src, qsizetype n) {
    constexpr bool checked = input == Utf8Input::checked;
    qsizetype i = 0;
    while (i < n) {
        qsizetype carefulEnd = n;
#if defined(__SSE2__)
        while (i + 16 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            const BlockMasks masks = blockMasks(v);
            const unsigned high = checked ? unsigned(_mm_movemask_epi8(v)) : 0u;
            if ((masks.control | high) != 0) {
                carefulEnd = i + 16;
                break;
            }
            // The block is stored whole, and after each quote or backslash the rest again one
            // byte further on, the excess being overwritten by the next store. The copy on the
            // stack keeps the loads inside the text.
            alignas(16) char bytes[32];
            _mm_store_si128(reinterpret_cast<__m128i*>(bytes), v);
            int from = 0;
            for (unsigned quoted = masks.quoted; quoted != 0; quoted &= quoted - 1) {
                const int at = __builtin_ctz(quoted);
                std::memcpy(d, bytes + from, 16);
                d += at - from;
                *d++ = '\\';
                from = at;
            }
            std::memcpy(d, bytes + from, 16);
            d += 16 - from;
            i += 16;
        }
#endif
        while (i < carefulEnd && i < n) {
            const unsigned char c = src[i];
            if (!checked || c < 0x80) {
                d = writeEscapedByte(d, c);
                ++i;
                continue;
            }
            const size_t length = Utf8::sequenceLength(src + i, src + n);
            if (length == 0) {
                return nullptr;
            }
            std::memcpy(d, src + i, length);
            d += length;
            i += qsizetype(length);
        }
    }
    return d;
}

} // namespace

void appendUtf8(QByteArray& out, QByteArrayView utf8) {
    const auto* src = reinterpret_cast<const unsigned char*>(utf8.data());
    const qsizetype n = utf8.size();
    // The exact size first: the text may be megabytes (the profile list), written on every
    // change of the store, and is kept as it is written.
    qsizetype extra = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    // Quotes and backslashes are counted in byte lanes (a match subtracts -1), summed every
    // 255 blocks before a lane can overflow; the rare control characters one by one.
    while (i + 16 <= n) {
        __m128i lanes = _mm_setzero_si128();
        const qsizetype stop = std::min(n - 15, i + 255 * 16);
        for (; i < stop; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            const __m128i quoted = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
            lanes = _mm_sub_epi8(lanes, quoted);
            const __m128i low = _mm_set1_epi8(0x1F);
            unsigned control =
                unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, low), low)));
            for (; control != 0; control &= control - 1) {
                extra += controlExtra(src[i + __builtin_ctz(control)]);
            }
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        extra += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
    }
#endif
    for (; i < n; ++i) {
        if (src[i] == '"' || src[i] == '\\') {
            extra += 1;
        } else if (src[i] < 0x20) {
            extra += controlExtra(src[i]);
        }
    }
    const qsizetype start = out.size();
    // Sixteen bytes of slack for the block stores.
    char* d = room(out, start, n + extra + 2 + 16);
    *d++ = '"';
    if (extra == 0) {
        std::memcpy(d, src, size_t(n));
        d += n;
    } else {
        d = writeUtf8Body<Utf8Input::trusted>(d, src, n);
    }
    *d++ = '"';
    commit(out, d);
}

template <Utf8Input input> char* writeUtf8String(char* d, QByteArrayView utf8) {
    *d++ = '"';
    d = writeUtf8Body<input>(d, reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size());
    if (d == nullptr) {
        return nullptr;
    }
    *d++ = '"';
    return d;
}

template char* writeUtf8String<Utf8Input::trusted>(char* d, QByteArrayView utf8);
template char* writeUtf8String<Utf8Input::checked>(char* d, QByteArrayView utf8);

std::optional<QString> readString(QByteArrayView literal) {
    // Most literals hold no escape: decoded from the literal itself, without a copy.
    if (literal.size() >= 2 && literal.front() == '"' && literal.back() == '"' &&
        !std::memchr(literal.data() + 1, '\\', size_t(literal.size() - 2))) {
        return QString::fromUtf8(literal.data() + 1, literal.size() - 2);
    }
    const std::optional<QByteArray> utf8 = readUtf8(literal);
    if (!utf8) {
        return std::nullopt;
    }
    return QString::fromUtf8(*utf8);
}

std::optional<QByteArray> readUtf8(QByteArrayView literal) {
    const qsizetype n = literal.size();
    if (n < 2 || literal.front() != '"' || literal.back() != '"') {
        return std::nullopt;
    }
    const char* src = literal.data() + 1;
    const char* end = literal.data() + n - 1;
    // Escapes only ever shorten the text.
    QByteArray bytes(end - src, Qt::Uninitialized);
    char* d = bytes.data();
    auto hex4 = [](const char* p) {
        int value = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = p[k];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return -1;
            }
            value = value * 16 + digit;
        }
        return value;
    };
    while (src < end) {
        const char* escape = static_cast<const char*>(std::memchr(src, '\\', size_t(end - src)));
        const char* runEnd = escape ? escape : end;
        std::memcpy(d, src, size_t(runEnd - src));
        d += runEnd - src;
        if (!escape) {
            break;
        }
        if (escape + 1 >= end) {
            return std::nullopt;
        }
        src = escape + 2;
        switch (escape[1]) {
        case '"':
            *d++ = '"';
            break;
        case '\\':
            *d++ = '\\';
            break;
        case '/':
            *d++ = '/';
            break;
        case 'b':
            *d++ = '\b';
            break;
        case 'f':
            *d++ = '\f';
            break;
        case 'n':
            *d++ = '\n';
            break;
        case 'r':
            *d++ = '\r';
            break;
        case 't':
            *d++ = '\t';
            break;
        case 'u': {
            if (end - src < 4) {
                return std::nullopt;
            }
            char32_t code = char32_t(hex4(src));
            if (int(code) < 0) {
                return std::nullopt;
            }
            src += 4;
            if (code >= 0xD800 && code <= 0xDBFF && end - src >= 6 && src[0] == '\\' &&
                src[1] == 'u') {
                const int low = hex4(src + 2);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    code = 0x10000 + ((code - 0xD800) << 10) + char32_t(low - 0xDC00);
                    src += 6;
                }
            }
            if (code >= 0xD800 && code <= 0xDFFF) {
                // An unpaired surrogate has no UTF-8 form; the writers never produce one.
                *d++ = '?';
            } else if (code < 0x80) {
                *d++ = char(code);
            } else if (code < 0x800) {
                *d++ = char(0xC0 | (code >> 6));
                *d++ = char(0x80 | (code & 0x3F));
            } else if (code < 0x10000) {
                *d++ = char(0xE0 | (code >> 12));
                *d++ = char(0x80 | ((code >> 6) & 0x3F));
                *d++ = char(0x80 | (code & 0x3F));
            } else {
                *d++ = char(0xF0 | (code >> 18));
                *d++ = char(0x80 | ((code >> 12) & 0x3F));
                *d++ = char(0x80 | ((code >> 6) & 0x3F));
                *d++ = char(0x80 | (code & 0x3F));
            }
            break;
        }
        default:
            return std::nullopt;
        }
    }
    bytes.truncate(d - bytes.constData());
    return bytes;
}

void appendInt(QByteArray& out, long long value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}

} // namespace JsonWriter
