#include "utils/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>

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
        // Most text is ASCII without control characters: sixteen units at a time are checked
        // and narrowed to bytes together. Quotes and backslashes are common in the texts
        // written here (the profile list is itself JSON, stored again as a string), so they
        // are escaped inside the block rather than leaving it.
        while (i + 16 <= n) {
            const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8));
            // Signed compares: units of 0x8000 and above read as negative and fail "> 0x1F".
            const __m128i low = _mm_set1_epi16(0x1F);
            const __m128i high = _mm_set1_epi16(0x80);
            const __m128i ascii0 = _mm_and_si128(_mm_cmpgt_epi16(v0, low), _mm_cmplt_epi16(v0, high));
            const __m128i ascii1 = _mm_and_si128(_mm_cmpgt_epi16(v1, low), _mm_cmplt_epi16(v1, high));
            const __m128i quote = _mm_set1_epi16('"');
            const __m128i slash = _mm_set1_epi16('\\');
            const __m128i special0 = _mm_or_si128(_mm_cmpeq_epi16(v0, quote), _mm_cmpeq_epi16(v0, slash));
            const __m128i special1 = _mm_or_si128(_mm_cmpeq_epi16(v1, quote), _mm_cmpeq_epi16(v1, slash));
            // One bit per unit; the masks are all-ones or zero, so signed packing keeps them.
            const unsigned ascii = unsigned(_mm_movemask_epi8(_mm_packs_epi16(ascii0, ascii1)));
            unsigned special = unsigned(_mm_movemask_epi8(_mm_packs_epi16(special0, special1)));
            // Only the units before the first one that is not such ASCII are taken here.
            const int run = ascii == 0xFFFF ? 16 : __builtin_ctz(~ascii);
            if (run < 16) {
                special &= (1u << run) - 1;
            }
            // The sixteen bytes are stored whatever they are; only the first `run` count. The
            // second half of the buffer lets every piece below be copied with sixteen bytes.
            alignas(16) char bytes[32];
            _mm_store_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(v0, v1));
            if (special == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_load_si128(reinterpret_cast<const __m128i*>(bytes)));
                d += run;
            } else {
                // Each escaped unit shifts the rest by one byte: copy the pieces between
                // them with unaligned sixteen-byte stores, the excess being overwritten by
                // the next piece. The room is there: each unit has three bytes and at most
                // two of them are used so far.
                int from = 0;
                do {
                    const int at = __builtin_ctz(special);
                    std::memcpy(d, bytes + from, 16);
                    d += at - from;
                    *d++ = '\\';
                    from = at;
                    special &= special - 1;
                } while (special != 0);
                std::memcpy(d, bytes + from, 16);
                d += run - from;
            }
            i += run;
            if (run < 16) {
                break;
            }
        }
        // Short texts and the ends of long ones: eight units at a time, leaving at the first
        // one that needs more than copying.
        while (i + 8 <= n && i + 16 > n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            const __m128i printable = _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16(0x1F)),
                                                    _mm_cmplt_epi16(v, _mm_set1_epi16(0x80)));
            const __m128i special = _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('"')),
                                                 _mm_cmpeq_epi16(v, _mm_set1_epi16('\\')));
            const unsigned plain = unsigned(_mm_movemask_epi8(_mm_andnot_si128(special, printable)));
            // As above, the eight bytes are stored whatever they are.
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
