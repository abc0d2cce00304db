// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Bytes as hex text and back. Digits are written upper case, read in either case.

// The value 0..15 of a hex digit, -1 for any other character.
int hexDigitValue(char character);

// The upper-case digit of a value 0..15.
char hexDigit(int value);

// Two digits per byte, high nibble first, into out (room for 2 * count
// characters); returns the end of what was written.
char *writeHexPairs(const std::uint8_t *bytes, std::size_t count, char *out);

// Two digits per byte, the separator between pairs (none by default).
std::string bytesToHex(const std::uint8_t *bytes, std::size_t count, std::string_view separator = {});
std::string bytesToHex(std::string_view bytes, std::string_view separator = {});

// How a text of hex digits mixed with other characters becomes bytes.
enum class HexReading {
    // Every character but a digit is dropped and the digits paired in order;
    // an odd last digit d gives the byte d0 ("1 B" is 1B, "ABC" is AB C0).
    DigitsOnly,
    // Only two digits side by side make a byte; a digit without its partner
    // is dropped ("1B 2 3C" is 1B 3C).
    WholePairs,
};

std::vector<std::uint8_t> hexToBytes(std::string_view text, HexReading reading);

// A number written in 1 to 15 hex digits and nothing else; nothing otherwise.
std::optional<std::int64_t> hexNumber(std::string_view text);
