// SPDX-License-Identifier: MIT
#pragma once
// The bytes that end a text line in the String View and in a view saved as
// characters: CR, LF and NUL.
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

constexpr bool EndsLine(std::uint8_t byte)
{
    return byte == 0x0D || byte == 0x0A || byte == 0x00;
}

#if defined(__SSE2__)
// Bit i set where byte i of the sixteen ends a line.
inline int LineEndMask(__m128i sixteen)
{
    const __m128i ends = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(sixteen, _mm_set1_epi8(0x0D)),
                                                   _mm_cmpeq_epi8(sixteen, _mm_set1_epi8(0x0A))),
                                      _mm_cmpeq_epi8(sixteen, _mm_setzero_si128()));
    return _mm_movemask_epi8(ends);
}
#endif
