// SPDX-License-Identifier: MIT
#include "common/HexText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// Turns bytes into upper-case hex text, and hex text back into bytes or a number. Writing uses one
// digit table: bytesToHex without a separator sizes its string and lets writeHexPairs fill it, and
// with a separator it appends pair by pair. Reading rests on hexDigitValue, whose -1 makes
// hexToBytes skip a character but makes hexNumber refuse the whole text. Nothing is kept between
// calls.
constexpr char Digits[] = "0123456789ABCDEF";
}

int hexDigitValue(char character)
{
    if (character >= '0' && character <= '9')
        return character - '0';
    if (character >= 'A' && character <= 'F')
        return character - 'A' + 10;
    if (character >= 'a' && character <= 'f')
        return character - 'a' + 10;
    return -1;
}

char hexDigit(int value)
{
    // The mask keeps the index inside the table, so only the low four bits count: 0x1A gives 'A'.
    return Digits[value & 0x0F];
}

char *writeHexPairs(const std::uint8_t *bytes, std::size_t count, char *out)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: each nibble becomes '0' + n, plus the gap up
    // to 'A' where n is over 9; then the high and low digits are interleaved.
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i zero = _mm_set1_epi8('0');
    // The gap is 7, as 10 + '0' + 7 is 65, the code of 'A'.
    const __m128i toLetters = _mm_set1_epi8('A' - '9' - 1);
    const auto digits = [&](__m128i values) {
        return _mm_add_epi8(_mm_add_epi8(values, zero),
                            _mm_and_si128(_mm_cmpgt_epi8(values, nine), toLetters));
    };
    for (; i + 16 <= count; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        // The shift works on 16-bit lanes and moves bits of the neighbouring byte into the upper
        // nibble; the mask removes them.
        const __m128i high = digits(_mm_and_si128(_mm_srli_epi16(block, 4), nibble));
        const __m128i low = digits(_mm_and_si128(block, nibble));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(high, low));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16), _mm_unpackhi_epi8(high, low));
        out += 32;
    }
#endif
    // Writes the last 0 to 15 bytes after the blocks, or all of them where SSE2 is not available.
    for (; i < count; ++i) {
        const std::uint8_t byte = bytes[i];
        *out++ = Digits[byte >> 4];
        *out++ = Digits[byte & 0x0F];
    }
    return out;
}

std::string bytesToHex(const std::uint8_t *bytes, std::size_t count, std::string_view separator)
{
    std::string text;
    if (count == 0)
        return text;
    if (separator.empty()) {
        text.resize(2 * count);
        writeHexPairs(bytes, count, text.data());
        return text;
    }
    text.reserve(count * (2 + separator.size()));
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += separator;
        text += Digits[bytes[i] >> 4];
        text += Digits[bytes[i] & 0x0F];
    }
    return text;
}

std::string bytesToHex(std::string_view bytes, std::string_view separator)
{
    return bytesToHex(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size(), separator);
}

std::vector<std::uint8_t> hexToBytes(std::string_view text, HexReading reading)
{
    std::vector<std::uint8_t> bytes;
    // The extra byte leaves room for an odd last digit in DigitsOnly.
    bytes.reserve(text.size() / 2 + 1);
    int high = -1;
    for (char character : text) {
        const int value = hexDigitValue(character);
        if (value < 0) {
            if (reading == HexReading::WholePairs)
                high = -1;
            continue;
        }
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    if (high >= 0 && reading == HexReading::DigitsOnly)
        bytes.push_back(static_cast<std::uint8_t>(high << 4));
    return bytes;
}

std::optional<std::int64_t> hexNumber(std::string_view text)
{
    // Fifteen digits fill 60 bits, so the sum below cannot overflow the signed 64-bit value; a
    // sixteenth digit could.
    if (text.empty() || text.size() > 15)
        return std::nullopt;
    std::int64_t value = 0;
    for (char character : text) {
        const int digit = hexDigitValue(character);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}
