// SPDX-License-Identifier: MIT
#include "config/DKStrTools.h"

#include "common/HexText.h"

#include <cstddef>

namespace {

using Byte = std::uint8_t;

// Latin-1 upper-casing: a..z and the accented lower-case letters 0xE0..0xFE
// (except the division sign 0xF7). ß and ÿ have no upper case inside Latin-1.
std::array<Byte, 256> buildFoldTable()
{
    std::array<Byte, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const bool asciiLower = b >= 'a' && b <= 'z';
        const bool latinLower = b >= 0xE0 && b <= 0xFE && b != 0xF7;
        // Both lower-case ranges lie 0x20 above their capitals: 0x61 becomes 0x41 and 0xE9 becomes
        // 0xC9.
        table[b] = static_cast<Byte>(asciiLower || latinLower ? b - 0x20 : b);
    }
    return table;
}

const std::array<Byte, 256> &foldTable()
{
    static const std::array<Byte, 256> table = buildFoldTable();
    return table;
}

Byte byteAt(const std::string &s, std::int64_t position) // 1-based
{
    return static_cast<Byte>(s[static_cast<std::size_t>(position - 1)]);
}

Byte underComparison(Byte b, std::uint8_t exact)
{
    // Only the value 1 means an exact comparison; every other value folds both sides.
    return exact == 1 ? b : foldTable()[b];
}

bool agree(Byte a, Byte b, std::uint8_t exact)
{
    return underComparison(a, exact) == underComparison(b, exact);
}

// Horspool scan of text positions first..last; the position of the match's
// first byte, or 0.
std::int64_t scanForward(const std::string &text, std::int64_t first, std::int64_t last,
                         const std::string &pattern, const SkipTable &table, std::uint8_t exact)
{
    const std::int64_t m = static_cast<std::int64_t>(pattern.size());
    std::int64_t end = first + m - 1; // text position under the pattern's last byte
    // Compares from the pattern's last byte backwards. For "ABC" in "XABABC" the end goes from 3
    // (B, shift 1) to 4 (A, shift 2) to 6, where all three bytes agree and the result is 6 - 3 + 1
    // = 4.
    while (end <= last) {
        std::int64_t j = m;
        while (j >= 1 && agree(byteAt(text, end - m + j), byteAt(pattern, j), exact))
            --j;
        if (j == 0)
            return end - m + 1;
        // The shift comes from the text byte under the pattern's end, wherever the mismatch was.
        // The table must be built with the same Exact as this scan, or a shift could jump over a
        // match.
        end += table[underComparison(byteAt(text, end), exact)];
    }
    return 0;
}

std::int64_t length(const std::string &s)
{
    return static_cast<std::int64_t>(s.size());
}

} // namespace

// The base class gets the composed text, while the fields keep the parts for callers that need
// them singly.
EAssertionFailed::EAssertionFailed(const std::string &message, const std::string &sourceName, int line)
    : AppError(message + " (" + sourceName + ", line " + std::to_string(line) + ")")
    , message_(message)
    , sourceName_(sourceName)
    , line_(line)
{
}

std::uint8_t FoldByte(std::uint8_t b)
{
    return foldTable()[b];
}

void BuildSkipTable(const std::string &Pattern, std::uint8_t Exact, SkipTable &Table)
{
    const std::int64_t m = length(Pattern);
    if (m == 0)
        throw AppError(kBufferLenIsZero);
    // A byte that does not occur before the pattern's last position lets the pattern move by its
    // whole length.
    Table.fill(static_cast<std::int32_t>(m));
    // The last byte is left out because its shift would be 0 and the scan would stand still. Later
    // positions overwrite earlier ones, so the smallest shift wins: in "AAB" the entry for A is
    // first 2, then 1.
    for (std::int64_t i = 1; i <= m - 1; ++i)
        Table[underComparison(byteAt(Pattern, i), Exact)] = static_cast<std::int32_t>(m - i);
}

int SearchText(const std::string &Pattern, const std::string &Text, int Start, bool Forward,
               std::uint8_t Exact)
{
    // The two searches take the text before the pattern, the reverse of the order here.
    return Forward ? SearchForward(Text, Pattern, Start, Exact) : SearchBackward(Text, Pattern, Start, Exact);
}

int SearchForward(const std::string &Text, const std::string &Pattern, int Start, std::uint8_t Exact)
{
    // Tested before the empty cases, so a Start below 1 raises even when there is nothing to
    // search. A Start too near the end is no error: the scan finds no room and returns 0.
    if (Start < 1)
        throw EAssertionFailed(kAssertionFailure, kStrToolsSourceName, kSearchForwardAssertLine);
    if (Pattern.empty() || Pattern.size() > Text.size())
        return 0;
    SkipTable table;
    BuildSkipTable(Pattern, Exact, table);
    return static_cast<int>(scanForward(Text, Start, length(Text), Pattern, table, Exact));
}

int SearchBackward(const std::string &Text, const std::string &Pattern, int Start, std::uint8_t Exact)
{
    const std::int64_t n = length(Text);
    const std::int64_t m = length(Pattern);
    if (m == 0 || m > n)
        return 0;
    // Start 0, or a Start where the pattern would not fit, begins at the last position that has
    // room: with n = 10 and m = 3, a Start of 9 becomes 8. A negative Start is used as it is, so
    // the loop does not run and the result is 0.
    const std::int64_t firstCandidate = (Start != 0 && Start + m <= n) ? Start : n - m + 1;
    for (std::int64_t p = firstCandidate; p >= 1; --p) {
        if (!agree(byteAt(Pattern, 1), byteAt(Text, p), Exact))
            continue;
        // The first byte already agrees, so the comparison goes from the last byte down to the
        // second; j below 2 means a full match.
        std::int64_t j = m;
        while (j >= 2 && agree(byteAt(Pattern, j), byteAt(Text, p + j - 1), Exact))
            --j;
        if (j < 2)
            return static_cast<int>(p);
    }
    return 0;
}

int PosNth(const std::string &Pattern, const std::string &Text, int N)
{
    if (Text.empty() || Pattern.empty())
        return 0;
    const std::uint8_t folded = 0;
    SkipTable table;
    BuildSkipTable(Pattern, folded, table);
    const std::int64_t n = length(Text);
    const std::int64_t m = length(Pattern);
    // An N below 1 asks for the first occurrence.
    const int wanted = N < 1 ? 1 : N;
    std::int64_t rangeStart = 1;
    for (int count = 1;; ++count) {
        const std::int64_t p = scanForward(Text, rangeStart, n, Pattern, table, folded);
        if (p == 0)
            return 0;
        if (count >= wanted)
            return static_cast<int>(p);
        // In "aaaa" the pattern "aa" is found at 1 and 3, not at 2.
        rangeStart = p + m; // occurrences do not overlap
        if (n - rangeStart + 1 < m)
            return 0;
    }
}

std::string TextBeforeNth(const std::string &Pattern, const std::string &Text, int N)
{
    // PosNth ignores case, so this cut does too. For the second "=" in "a=b=c", p is 4 and the
    // first 3 bytes, "a=b", remain; without such an occurrence the whole text comes back.
    const int p = PosNth(Pattern, Text, N);
    if (p < 1)
        return Text;
    return CutLeft(Text, p - 1);
}

std::string TextAfterNth(const std::string &Pattern, const std::string &Text, int N)
{
    const int p = PosNth(Pattern, Text, N);
    if (p < 1)
        return Text;
    // Counts the bytes behind the match: for the first "=" in "a=b=c" that is 5 - 2 - 1 + 1 = 3,
    // giving "b=c". A match at the very end gives 0 and so an empty string.
    return CutRight(Text, static_cast<int>(length(Text) - p - length(Pattern) + 1));
}

std::string TrimBlanks(const std::string &Text, int Mode)
{
    if (Text.empty() || Mode == -1)
        return Text;
    const std::int64_t n = length(Text);
    std::int64_t i = 1;
    std::int64_t e = n;
    if (Mode != 2)
        while (i < n && byteAt(Text, i) == ' ')
            ++i;
    if (Mode != 1)
        while (e >= i && byteAt(Text, e) == ' ')
            --e;
    // Reached by an all-blank text in mode 0: for three spaces i stops at 3 and e falls to 2.
    if (i > e)
        return std::string();
    return Text.substr(static_cast<std::size_t>(i - 1), static_cast<std::size_t>(e - i + 1));
}

std::string CutMid(const std::string &Text, int Start, int Count)
{
    const std::int64_t n = length(Text);
    if (n == 0 || Start < 1 || Count < 1 || Start > n)
        return std::string();
    // Cuts Count down to what is left from Start, in 64 bits so that a huge Count does no harm:
    // "abcdef" from 5 with Count 10 gives 2 bytes, "ef".
    const std::int64_t count = Count > n - Start + 1 ? n - Start + 1 : Count;
    return Text.substr(static_cast<std::size_t>(Start - 1), static_cast<std::size_t>(count));
}

std::string CutLeft(const std::string &Text, int N)
{
    // Must come before the substr below, which then always gets an N within the text.
    if (N >= length(Text))
        return Text;
    if (N <= 0)
        return std::string();
    return Text.substr(0, static_cast<std::size_t>(N));
}

std::string CutRight(const std::string &Text, int N)
{
    if (N >= length(Text))
        return Text;
    if (N <= 0)
        return std::string();
    // The tests above keep N between 1 and the length less 1, so the subtraction cannot wrap below
    // zero.
    return Text.substr(Text.size() - static_cast<std::size_t>(N));
}

std::string Replicate(const std::string &Text, int N)
{
    if (Text.empty() || N <= 0)
        return std::string();
    std::string result;
    result.reserve(Text.size() * static_cast<std::size_t>(N));
    for (int i = 0; i < N; ++i)
        result += Text;
    return result;
}

std::string ByteToHex(std::uint8_t B)
{
    return bytesToHex(&B, 1);
}
