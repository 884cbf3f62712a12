#include "utils/json_writer.h"

#include <algorithm>
#include <charconv>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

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

void appendString(QByteArray& out, QStringView text) {
    const char16_t* src = text.utf16();
    const qsizetype n = text.size();
    const qsizetype start = out.size();
    // Three bytes per UTF-16 unit cover every UTF-8 form and the two-byte escapes; the
    // six-byte \u00xx escapes make room for themselves.
    qsizetype reserved = n * 3 + 2;
    char* d = room(out, start, reserved);
    char* limit = d + reserved;
    *d++ = '"';
    for (qsizetype i = 0; i < n; ++i) {
#if defined(__SSE2__)
        // Most text is printable ASCII without quotes or backslashes: eight units at a time
        // are checked and narrowed to bytes together.
        while (i + 8 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            // Signed compares: units of 0x8000 and above read as negative and fail "> 0x1F".
            const __m128i printable = _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16(0x1F)),
                                                    _mm_cmplt_epi16(v, _mm_set1_epi16(0x80)));
            const __m128i special = _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('"')),
                                                 _mm_cmpeq_epi16(v, _mm_set1_epi16('\\')));
            const unsigned plain = unsigned(_mm_movemask_epi8(_mm_andnot_si128(special, printable)));
            // The eight bytes are stored whatever they are; only the plain run before the
            // first other unit counts, the rest is overwritten below. The room is there:
            // each unit has three bytes.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(v, v));
            if (plain != 0xFFFF) {
                const int run = __builtin_ctz(~plain) / 2;
                d += run;
                i += run;
                break;
            }
            d += 8;
            i += 8;
        }
        if (i >= n) {
            break;
        }
#endif
        const char16_t u = src[i];
        if (u < 0x80) {
            if (u >= 0x20 && u != '"' && u != '\\') {
                *d++ = char(u);
                continue;
            }
            *d++ = '\\';
            switch (u) {
            case '"': *d++ = '"'; break;
            case '\\': *d++ = '\\'; break;
            case '\b': *d++ = 'b'; break;
            case '\t': *d++ = 't'; break;
            case '\n': *d++ = 'n'; break;
            case '\f': *d++ = 'f'; break;
            case '\r': *d++ = 'r'; break;
            default:
                // Each unit was given three bytes; a \u00xx escape needs six. Worst case for the
                // rest, so this happens at most once per string.
                if (limit - d < (n - i) * 3 + 4) {
                    const qsizetype written = d - out.data();
                    reserved = (written - start) + (n - i) * 6 + 1;
                    room(out, start, reserved);
                    d = out.data() + written;
                    limit = out.data() + start + reserved;
                }
                *d++ = 'u';
                *d++ = '0';
                *d++ = '0';
                *d++ = hexDigits[u >> 4];
                *d++ = hexDigits[u & 0xF];
                break;
            }
        } else if (u < 0x800) {
            *d++ = char(0xC0 | (u >> 6));
            *d++ = char(0x80 | (u & 0x3F));
        } else if (u < 0xD800 || u > 0xDFFF) {
            *d++ = char(0xE0 | (u >> 12));
            *d++ = char(0x80 | ((u >> 6) & 0x3F));
            *d++ = char(0x80 | (u & 0x3F));
        } else if (u < 0xDC00 && i + 1 < n && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
            const char32_t c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(src[i + 1]) - 0xDC00);
            *d++ = char(0xF0 | (c >> 18));
            *d++ = char(0x80 | ((c >> 12) & 0x3F));
            *d++ = char(0x80 | ((c >> 6) & 0x3F));
            *d++ = char(0x80 | (c & 0x3F));
            ++i;
        } else {
            *d++ = '?';
        }
    }
    *d++ = '"';
    out.resize(d - out.data());
}

void appendInt(QByteArray& out, long long value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}

} // namespace JsonWriter
