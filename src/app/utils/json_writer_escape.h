#pragma once
// The escaping behind every string value JsonWriter writes from UTF-16 text, for the writers
// that need it (JsonWriter's own, and the store's writer of JSON kept inside a string
// literal). The marks it writes around and before the escaped characters are a type, so
// that each form is compiled on its own:
//
//   struct Marks {
//       static char* quote(char* d);   // the string's opening and closing quote
//       static char* escape(char* d);  // before a quote or backslash of the text
//       static char* control(char* d); // the backslash of a control character's escape
//   };
//
// Included by the files that compile a form (explicitly, once each), not by its callers.

#include <QStringView>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace JsonWriter {

inline constexpr char hexDigits[] = "0123456789abcdef";

// What follows the backslash of a control character's escape: its short form where it has
// one, else u00xx in lower-case hex.
inline char* writeControlEscape(char* d, unsigned c) {
    switch (c) {
    case '\b':
        *d++ = 'b';
        break;
    case '\t':
        *d++ = 't';
        break;
    case '\n':
        *d++ = 'n';
        break;
    case '\f':
        *d++ = 'f';
        break;
    case '\r':
        *d++ = 'r';
        break;
    default:
        *d++ = 'u';
        *d++ = '0';
        *d++ = '0';
        *d++ = hexDigits[c >> 4];
        *d++ = hexDigits[c & 0xF];
    }
    return d;
}

// The string, quotes included, in UTF-8 (see JsonWriter::writeString for what is escaped);
// needs the room its form's maxStringSize gives, sixteen bytes of slack included.
template <typename Marks> char* writeEscapedString(char* d, QStringView text) {
    const char16_t* src = text.utf16();
    const qsizetype n = text.size();
    d = Marks::quote(d);
    for (qsizetype i = 0; i < n; ++i) {
#if defined(__SSE2__)
        // Inside a run of other characters (a Cyrillic name) the blocks would only stop at
        // once; they are tried again after it.
        if (i == 0 || src[i] < 0x80 || src[i - 1] < 0x80) {
            // Most text is ASCII without control characters: sixteen units at a time are
            // checked and narrowed to bytes together. Quotes and backslashes are common in
            // the texts written here (the profile list is itself JSON, stored again as a
            // string), so they are escaped inside the block rather than leaving it.
            while (i + 16 <= n) {
                // Narrowed first: units of 0x80 to 0x7FFF saturate to bytes with the high bit
                // set and units of 0x8000 and above (read as negative) to 0, so every unit that
                // is not printable ASCII becomes a byte that is not either, at its own place.
                const __m128i bytesIn = _mm_packus_epi16(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8)));
                const __m128i low = _mm_set1_epi8(0x1F);
                const unsigned careful =
                    unsigned(_mm_movemask_epi8(bytesIn)) |
                    unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(bytesIn, low), low)));
                unsigned special = unsigned(
                    _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytesIn, _mm_set1_epi8('"')),
                                                   _mm_cmpeq_epi8(bytesIn, _mm_set1_epi8('\\')))));
                if ((careful | special) == 0) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), bytesIn);
                    d += 16;
                    i += 16;
                    continue;
                }
                // Only the units before the first one that is not printable ASCII are taken here.
                const int run = __builtin_ctz(careful | 0x10000u);
                special &= (1u << run) - 1;
                // The sixteen bytes are stored whatever they are; only the first `run` count (the
                // room has sixteen bytes of slack for the excess). The second half of the buffer
                // lets every piece below be copied with sixteen bytes.
                alignas(16) char bytes[32];
                _mm_store_si128(reinterpret_cast<__m128i*>(bytes), bytesIn);
                if (special == 0) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                                     _mm_load_si128(reinterpret_cast<const __m128i*>(bytes)));
                    d += run;
                } else {
                    // Each escaped unit shifts the rest by one byte: copy the pieces between
                    // them with unaligned sixteen-byte stores, the excess being overwritten by
                    // the next piece.
                    int from = 0;
                    do {
                        const int at = __builtin_ctz(special);
                        std::memcpy(d, bytes + from, 16);
                        d += at - from;
                        d = Marks::escape(d);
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
                // Narrowed as above; the low eight bytes count.
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
                const __m128i bytesIn = _mm_packus_epi16(v, v);
                const __m128i low = _mm_set1_epi8(0x1F);
                const unsigned stop =
                    (unsigned(_mm_movemask_epi8(bytesIn)) |
                     unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(bytesIn, low), low))) |
                     unsigned(_mm_movemask_epi8(
                         _mm_or_si128(_mm_cmpeq_epi8(bytesIn, _mm_set1_epi8('"')),
                                      _mm_cmpeq_epi8(bytesIn, _mm_set1_epi8('\\')))))) &
                    0xFFu;
                // As above, the eight bytes are stored whatever they are.
                _mm_storel_epi64(reinterpret_cast<__m128i*>(d), bytesIn);
                if (stop != 0) {
                    const int run = __builtin_ctz(stop);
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
        }
#endif
        const char16_t u = src[i];
        if (u < 0x80) {
            if (u >= 0x20 && u != '"' && u != '\\') {
                *d++ = char(u);
                continue;
            }
            if (u == '"' || u == '\\') {
                d = Marks::escape(d);
                *d++ = char(u);
                continue;
            }
            d = writeControlEscape(Marks::control(d), u);
        } else if (u < 0x800) {
            *d++ = char(0xC0 | (u >> 6));
            *d++ = char(0x80 | (u & 0x3F));
        } else if (u < 0xD800 || u > 0xDFFF) {
            *d++ = char(0xE0 | (u >> 12));
            *d++ = char(0x80 | ((u >> 6) & 0x3F));
            *d++ = char(0x80 | (u & 0x3F));
        } else if (u < 0xDC00 && i + 1 < n && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
            const char32_t c =
                0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(src[i + 1]) - 0xDC00);
            *d++ = char(0xF0 | (c >> 18));
            *d++ = char(0x80 | ((c >> 12) & 0x3F));
            *d++ = char(0x80 | ((c >> 6) & 0x3F));
            *d++ = char(0x80 | (c & 0x3F));
            ++i;
        } else {
            *d++ = '?';
        }
    }
    return Marks::quote(d);
}

} // namespace JsonWriter
