#pragma once
// Searches in UTF-16 text eight code units at a time, for the link readers. A subscription
// body holds thousands of links of a few hundred characters, and looking at one character
// per step was most of their reading time. SSE2 is part of every x86-64 target; elsewhere
// the plain loops below do the same.
//
// No load reaches outside the text: the last incomplete block is read as the final eight
// units of the text, with the units already looked at masked off.

#include <QtGlobal>

#if defined(__SSE2__) || defined(_M_X64)
#define TEKO_LINK_SCAN_SSE2 1
#include <emmintrin.h>
#endif

namespace LinkScan {

inline int lowestBit(unsigned mask) {
#if defined(__GNUC__)
    return __builtin_ctz(mask);
#else
    int bit = 0;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++bit;
    }
    return bit;
#endif
}

template <char16_t... Units> constexpr bool isAnyOf(char16_t u) {
    return ((u == Units) || ...);
}

#if defined(TEKO_LINK_SCAN_SSE2)
inline __m128i load8(const char16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// One bit per unit (bit k for unit k) of the units set in a 16-bit lane mask.
inline unsigned laneBits(__m128i lanes) {
    return unsigned(_mm_movemask_epi8(_mm_packs_epi16(lanes, _mm_setzero_si128())));
}

template <char16_t... Units> inline unsigned matchBits(__m128i v) {
    __m128i any = _mm_setzero_si128();
    ((any = _mm_or_si128(any, _mm_cmpeq_epi16(v, _mm_set1_epi16(short(Units))))), ...);
    return laneBits(any);
}
#endif

// Calls found(position) for every unit of text[from, size) that is one of Units, in order;
// found returns false to stop. Returns false when it was stopped.
template <char16_t... Units, typename Found>
inline bool forEachOf(const char16_t* text, qsizetype size, qsizetype from, Found&& found) {
    qsizetype i = from;
#if defined(TEKO_LINK_SCAN_SSE2)
    for (; i + 8 <= size; i += 8) {
        for (unsigned bits = matchBits<Units...>(load8(text + i)); bits != 0; bits &= bits - 1) {
            if (!found(i + lowestBit(bits))) {
                return false;
            }
        }
    }
    if (i < size && size >= 8) {
        const qsizetype base = size - 8;
        for (unsigned bits = matchBits<Units...>(load8(text + base)) >> (i - base); bits != 0;
             bits &= bits - 1) {
            if (!found(i + lowestBit(bits))) {
                return false;
            }
        }
        return true;
    }
#endif
    for (; i < size; ++i) {
        if (isAnyOf<Units...>(text[i]) && !found(i)) {
            return false;
        }
    }
    return true;
}

// The first unit of text[from, size) that is one of Units, or -1.
template <char16_t... Units>
inline qsizetype findFirstOf(const char16_t* text, qsizetype size, qsizetype from = 0) {
    qsizetype at = -1;
    forEachOf<Units...>(text, size, from, [&at](qsizetype i) {
        at = i;
        return false;
    });
    return at;
}

} // namespace LinkScan
