// SPDX-License-Identifier: MIT
#include "views/ByteFinder.h"

#include "views/PagedByteStore.h"
#include "views/StringLineStore.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Tying the places to the store's page size keeps the boundary cases on the boundary if that size
// changes.
constexpr std::int64_t Page = PagedByteStore::PageBytes;

// The iterator pair copies the whole string, a NUL included, and each char becomes its unsigned
// value, so '\xE9' gives 0xE9 even where char is signed.
std::vector<std::uint8_t> bytesOf(const std::string &text)
{
    return {text.begin(), text.end()};
}

// size filler bytes with the pattern written at each of the places.
std::string bytesWith(std::int64_t size, const std::string &pattern, const std::vector<std::int64_t> &places)
{
    // Parentheses pick the count-and-character constructor; braces would make a string of two
    // characters.
    std::string bytes(static_cast<std::size_t>(size), '.');
    // replace takes at most what is left after the place and then writes the whole pattern, so one
    // that reaches past the end lengthens the string: "xyz" at 98 of 100 bytes gives 101. A place
    // beyond the size throws std::out_of_range.
    for (const std::int64_t place : places)
        bytes.replace(static_cast<std::size_t>(place), pattern.size(), pattern);
    return bytes;
}

// One search in one store, run in both directions. A lone match is expected as both first and
// last.
struct StoreCase {
    const char *name;
    std::int64_t size;
    std::string placed;               // written into the filler
    std::vector<std::int64_t> places; // where
    std::string pattern;              // looked for
    bool matchCase;
    // A match must lie wholly inside the range, and the byte at to is outside it: with to = 51 the
    // "ab" at 50 no longer counts, since its second byte is at 51.
    std::int64_t from, to;             // the range searched; to < 0 for the end
    // Zero is a valid place, so no match is nullopt rather than a number.
    std::optional<std::int64_t> first; // expected
    std::optional<std::int64_t> last;
};

class StoreFind : public ::testing::TestWithParam<StoreCase> {};

TEST_P(StoreFind, FindsFirstAndLastWhereTheBytesLie)
{
    const StoreCase &c = GetParam();
    const std::string bytes = bytesWith(c.size, c.placed, c.places);
    PagedByteStore store;
    // The case's size is passed, not bytes.size(), so a pattern that overran the filler is cut
    // here: "xyz" at 98 of 100 leaves only "xy" in the store, and nothing may be found.
    store.Append(reinterpret_cast<const std::uint8_t *>(bytes.data()), c.size);
    const ByteFinder finder(bytesOf(c.pattern), c.matchCase);
    // The end is asked of the store, so a range left open covers exactly what was appended.
    const std::int64_t to = c.to < 0 ? store.size() : c.to;
    EXPECT_EQ(finder.FindFirst(store, c.from, to), c.first);
    EXPECT_EQ(finder.FindLast(store, c.from, to), c.last);
}

// Placed at Page - 5, its Page + 10 bytes end at 2 * Page + 5: five bytes in the first page, the
// whole second page and five in the third.
const std::string Long(static_cast<std::size_t>(Page + 10), 'L'); // longer than a page

// Some rows pin rules that are easy to break. Matches may overlap: "aaa" in the "aaaa" at 40 is
// found first at 40 and last at 41, so a search may step on by only one byte. 0xD7 and 0xF7 differ
// by 0x20 as a Latin-1 letter pair does, yet neither is a letter, so they must not fold. An empty
// pattern matches nowhere instead of everywhere. In backward_across_windows the last match has
// almost eight pages of filler behind it, so a backward search has to go on through many pages
// without a hit.
INSTANTIATE_TEST_SUITE_P(
    ByteFinder, StoreFind,
    ::testing::Values(
        StoreCase{"at_start", 100, "\r\n", {0}, "\r\n", true, 0, -1, 0, 0},
        StoreCase{"at_end", 3 * Page, "END", {3 * Page - 3}, "END", true, 0, -1, 3 * Page - 3, 3 * Page - 3},
        StoreCase{"one_byte", 2 * Page, "#", {5, Page, 2 * Page - 1}, "#", true, 0, -1, 5, 2 * Page - 1},
        StoreCase{
            "across_a_page_boundary", 2 * Page, "ABCD", {Page - 2}, "ABCD", true, 0, -1, Page - 2, Page - 2},
        StoreCase{
            "ends_at_a_page_boundary", 2 * Page, "ABCD", {Page - 4}, "ABCD", true, 0, -1, Page - 4, Page - 4},
        StoreCase{"starts_at_a_page_boundary", 2 * Page, "ABCD", {Page}, "ABCD", true, 0, -1, Page, Page},
        StoreCase{"longer_than_a_page", 4 * Page, Long, {Page - 5}, Long, true, 0, -1, Page - 5, Page - 5},
        StoreCase{
            "several", 3 * Page, "xyz", {10, Page - 1, 2 * Page + 7}, "xyz", true, 0, -1, 10, 2 * Page + 7},
        StoreCase{"not_found", 3 * Page, "xyz", {10}, "xyw", true, 0, -1, std::nullopt, std::nullopt},
        StoreCase{"pattern_only_in_part", 100, "xyz", {98}, "xyz", true, 0, -1, std::nullopt, std::nullopt},
        StoreCase{"overlapping", 100, "aaaa", {40}, "aaa", true, 0, -1, 40, 41},
        StoreCase{"case_ignored", 2 * Page, "Hello", {Page - 1}, "hELLO", false, 0, -1, Page - 1, Page - 1},
        StoreCase{
            "case_matched", 2 * Page, "Hello", {Page - 1}, "hELLO", true, 0, -1, std::nullopt, std::nullopt},
        StoreCase{"latin1_case_ignored", 100, "\xC9t\xE9", {3}, "\xE9T\xC9", false, 0, -1, 3, 3},
        StoreCase{
            "times_sign_is_no_letter", 100, "\xD7", {3}, "\xF7", false, 0, -1, std::nullopt, std::nullopt},
        StoreCase{"range_cuts_the_first", 100, "ab", {10, 50}, "ab", true, 11, -1, 50, 50},
        StoreCase{"range_cuts_the_last", 100, "ab", {10, 50}, "ab", true, 0, 51, 10, 10},
        StoreCase{"backward_across_windows",
                  12 * Page,
                  "!?",
                  {3, 4 * Page + 1},
                  "!?",
                  true,
                  0,
                  -1,
                  3,
                  4 * Page + 1},
        StoreCase{"empty_pattern", 100, "", {}, "", true, 0, -1, std::nullopt, std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

// Pages left short by deletes: a match runs through a run shorter than itself.
TEST(ByteFinder, MatchThroughRunsShorterThanThePattern)
{
    PagedByteStore store;
    const std::string bytes = bytesWith(3 * Page, "", {});
    store.Append(reinterpret_cast<const std::uint8_t *>(bytes.data()), 3 * Page);
    // Bytes 1 to Page - 3 go, which leaves byte 0 and the last two of the page. What follows moves
    // down, so page 1 now starts at offset 3.
    store.erase(1, Page - 3); // page 0 keeps 3 bytes
    // Offset 3 is the first byte of page 1 and stays; the Page - 2 bytes after it go, leaving that
    // one and the page's last.
    store.erase(4, Page - 2); // page 1 keeps 2 bytes
    const auto patch = bytesOf("0123456789");
    store.Overwrite(1, patch.data(), 10); // 2 + 2 + 6 bytes over three runs
    std::vector<std::size_t> runs;
    // The layout is checked first, because the search below proves nothing about short runs if the
    // store has joined its pages. The count is asserted before runs[0] and runs[1] are read.
    store.ForEachRun(0, store.size(),
                     [&runs](const std::uint8_t *, std::size_t length) { runs.push_back(length); });
    ASSERT_GE(runs.size(), 3u);
    ASSERT_EQ(runs[0], 3u);
    ASSERT_EQ(runs[1], 2u);

    const ByteFinder finder(bytesOf("0123456789"), true);
    EXPECT_EQ(finder.FindFirst(store, 0, store.size()), 1);
    EXPECT_EQ(finder.FindLast(store, 0, store.size()), 1);
    // The digit '2' lies at 1 + 2 = 3, the first byte of the second run, so this shorter pattern
    // starts on a run's edge and ends in the third run.
    EXPECT_EQ(ByteFinder(bytesOf("23456"), true).FindFirst(store, 0, store.size()), 3);
    // The only match starts at 1, and a search from 2 must not report a match it would enter
    // halfway.
    EXPECT_EQ(finder.FindFirst(store, 2, store.size()), std::nullopt);
}

// One content of the find field and what reading it gives: bytes or an error, or neither for an
// empty field.
struct TextCase {
    const char *name;
    const char *text; // UTF-8, as the field holds it
    bool hex;
    std::vector<std::uint8_t> bytes;
    // It is dereferenced to see whether an error is expected, so a row without one needs "" and
    // not a null pointer.
    const char *error; // a part of it; empty when none
};

class FindTextReading : public ::testing::TestWithParam<TextCase> {};

TEST_P(FindTextReading, GivesTheBytesOrWhyNot)
{
    const TextCase &c = GetParam();
    const FindText read = ReadFindText(QString::fromUtf8(c.text), c.hex);
    EXPECT_EQ(read.Bytes, c.bytes);
    // A part is enough for an error, which leaves its wording free as long as it names the
    // offending character or reason. Without an error the text must be exactly empty.
    if (*c.error)
        EXPECT_NE(read.Error.find(c.error), std::string::npos) << read.Error;
    else
        EXPECT_EQ(read.Error, "");
}

// Digits are paired whether or not blanks part them, and each group may carry 0x or 0X. A failed
// reading gives no bytes at all: "a€" yields nothing although 'a' alone would fit in Latin-1. An
// empty field is no error, just an empty pattern.
INSTANTIATE_TEST_SUITE_P(ByteFinder, FindTextReading,
                         ::testing::Values(TextCase{"spaced_pairs", "0D 0A", true, {0x0D, 0x0A}, ""},
                                           TextCase{"run_of_digits", "0d0a", true, {0x0D, 0x0A}, ""},
                                           TextCase{"with_0x", "0x0D 0X0a ff", true, {0x0D, 0x0A, 0xFF}, ""},
                                           TextCase{"tabs_and_edges", "\t0D \t 0A  ", true, {0x0D, 0x0A}, ""},
                                           TextCase{"odd_digits", "0D 0", true, {}, FindOddDigitsText},
                                           TextCase{"no_digit", "0D 0G", true, {}, "\"G\""},
                                           TextCase{"comma", "0D,0A", true, {}, "\",\""},
                                           TextCase{"text", "AbC 1", false, {'A', 'b', 'C', ' ', '1'}, ""},
                                           TextCase{"latin1_letter", "é", false, {0xE9}, ""},
                                           TextCase{"beyond_latin1", "a€", false, {}, "€"},
                                           TextCase{"empty", "", true, {}, ""}),
                         [](const auto &row) { return std::string(row.param.name); });

// With UTF-8 chosen the field's text is looked for as its UTF-8 bytes, and
// case is ignored for ASCII letters only: the bytes of "é" (C3 A9) must not
// fold onto those of a three-byte sequence (E3 A9 ..).
TEST(ByteFinder, Utf8TextIsFoundAsItsBytesAndFoldsOnlyAscii)
{
    const FindText read = ReadFindText(QString::fromUtf8("Aé€"), false, TextEncoding::Utf8);
    EXPECT_EQ(read.Error, "");
    EXPECT_EQ(read.Bytes, bytesOf("A\xC3\xA9\xE2\x82\xAC"));

    PagedByteStore store;
    // The offsets count bytes: E3 A9 82 at 2 to 4, the blank at 5, 'a' at 6, C3 A9 at 7 and E2 82
    // AC from 9. The three-byte character comes first, so a wrong fold of C3 onto E3 would show as
    // a match at 2.
    const std::string bytes = "xx\xE3\xA9\x82 a\xC3\xA9\xE2\x82\xAC";
    store.Append(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                 static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(ByteFinder(read.Bytes, false, TextEncoding::Utf8).FindFirst(store, 0, store.size()), 6);
    EXPECT_EQ(ByteFinder(bytesOf("\xC3\xA9"), false, TextEncoding::Utf8).FindFirst(store, 0, store.size()),
              7);
    // The same bytes read as Latin-1 letters ("Ã©" and "ã©") match each other.
    EXPECT_EQ(ByteFinder(bytesOf("\xC3\xA9"), false).FindFirst(store, 0, store.size()), 2);
}

class LineFind : public ::testing::Test {
protected:
    void SetUp() override
    {
        // strlen leaves out the terminating NUL, and the empty text still makes a line of its own.
        for (const char *line : {"alpha", "beta gamma", "gamma", "", "GAMMA ray"})
            lines.AppendLine(line, std::strlen(line));
    }
    StringLineStore lines;
};

TEST_F(LineFind, NextGoesOnFromInsideALineToTheLinesAfter)
{
    const ByteFinder gamma(bytesOf("gamma"), true);
    EXPECT_EQ(gamma.FindNext(lines, {0, 0}), (LineMatch{1, 5}));
    EXPECT_EQ(gamma.FindNext(lines, {1, 6}), (LineMatch{2, 0}));
    EXPECT_EQ(gamma.FindNext(lines, {2, 1}), std::nullopt);
    EXPECT_EQ(ByteFinder(bytesOf("gamma"), false).FindNext(lines, {2, 1}), (LineMatch{4, 0}));
}

TEST_F(LineFind, PreviousStartsBeforeTheGivenPlace)
{
    const ByteFinder a(bytesOf("a"), true);
    EXPECT_EQ(a.FindPrevious(lines, {5, 0}), (LineMatch{4, 7}));
    EXPECT_EQ(a.FindPrevious(lines, {4, 7}), (LineMatch{2, 4}));
    EXPECT_EQ(a.FindPrevious(lines, {2, 4}), (LineMatch{2, 1}));
    EXPECT_EQ(a.FindPrevious(lines, {1, 0}), (LineMatch{0, 4}));
    EXPECT_EQ(a.FindPrevious(lines, {0, 0}), std::nullopt);
}

TEST_F(LineFind, AMatchNeverJoinsTwoLines)
{
    // "alpha" and "beta" lie side by side in the store.
    EXPECT_EQ(ByteFinder(bytesOf("ab"), true).FindNext(lines, {0, 0}), std::nullopt);
    // No single line holds "ab"; only the last 'a' of "alpha" and the 'b' of "beta" would make it,
    // so either direction must find nothing.
    EXPECT_EQ(ByteFinder(bytesOf("ab"), true).FindPrevious(lines, {5, 0}), std::nullopt);
}

} // namespace
