// SPDX-License-Identifier: MIT
#include "config/DKStrTools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Checks byte-string helpers from tables: each row holds the arguments and the expected result, a
// loop runs the rows, and SCOPED_TRACE names the row that failed. Positions count from 1 and a
// result of 0 means not found. The search rows go through the direct function and through
// SearchText, so both routes have to agree. The skip and fold tables are tested on their own after
// the searches, followed by splitting, trimming, cutting, repeating and hex output.
struct SearchCase {
    std::string text;
    std::string pattern;
    // Counts from 1. The backward search also takes 0, which the forward search rejects.
    int start;
    std::uint8_t exact;
    int expected;
};

TEST(DKStrTools, SearchForwardCases)
{
    const std::string crText = "ab\rcd\r";
    // A start past the end gives 0, not an error: the six bytes of crText have no position 7.
    // Start 4 passes the CR at 3 and finds the one at 6.
    const std::vector<SearchCase> cases = {
        {crText, "\r", 1, 0, 3},
        {crText, "\r", 4, 0, 6},
        {crText, "\r", 7, 0, 0},
        {crText, "\r", 100, 0, 0},
        {"xAB", "ab", 1, 0, 2},
        {"xAB", "ab", 1, 1, 0},
        {"xAB", "AB", 1, 1, 2},
        {"xAB", "ab", 2, 2, 2}, // any Exact but 1 folds
        {"abc", "", 1, 0, 0},
        {"ab", "abc", 1, 0, 0},
        {"abcabc", "abc", 2, 1, 4},
        {"abcabc", "bca", 1, 1, 2},
        {"aaab", "aab", 1, 1, 2},
        {"\xE9t\xE9", "\xC9T\xC9", 1, 0, 1}, // Latin-1 é folds to É
        {"\xE9t\xE9", "\xC9T\xC9", 1, 1, 0},
        {"a\0b\0"s, "\0"s, 3, 1, 4},
        {"\xFF\xFE\xFF", "\xFF", 2, 1, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("text '" + c.text + "' pattern '" + c.pattern + "' start " + std::to_string(c.start));
        EXPECT_EQ(SearchForward(c.text, c.pattern, c.start, c.exact), c.expected);
        // SearchText takes the pattern first and the text second, the reverse of SearchForward;
        // true selects the forward direction.
        EXPECT_EQ(SearchText(c.pattern, c.text, c.start, true, c.exact), c.expected);
    }
}

TEST(DKStrTools, SearchBackwardCases)
{
    // The start is the highest candidate position, and the search walks down from it. With six
    // bytes and a pattern of three, start 3 stays because 3 + 3 is not above 6, so candidates 3, 2
    // and 1 are tried and 1 matches.
    const std::vector<SearchCase> cases = {
        {"abcabc", "abc", 0, 1, 4}, // start 0: from the last candidate
        {"abcabc", "abc", 3, 1, 1}, // from candidate 3 down
        {"abcabc", "abc", 4, 1, 4}, // 4 + 3 > 6: from the last candidate
        {"abcabc", "ABC", 0, 1, 0}, {"abcabc", "ABC", 0, 0, 4}, {"abcabc", "xyz", 0, 1, 0},
        {"abc", "", 0, 1, 0},       {"ab", "abc", 0, 1, 0},     {"a\rb\r", "\r", 0, 1, 4},
        {"a\rb\r", "\r", 3, 1, 2},  {"aaaa", "aa", 2, 1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("text '" + c.text + "' pattern '" + c.pattern + "' start " + std::to_string(c.start));
        EXPECT_EQ(SearchBackward(c.text, c.pattern, c.start, c.exact), c.expected);
        EXPECT_EQ(SearchText(c.pattern, c.text, c.start, false, c.exact), c.expected);
    }
}

TEST(DKStrTools, SearchWithStartBelowOneFailsTheAssertion)
{
    for (int start : {0, -5}) {
        try {
            SearchForward("abc", "b", start, 0);
            FAIL() << "no assertion failure for start " << start;
        } catch (const EAssertionFailed &e) {
            EXPECT_EQ(e.message(), "Assertion failure");
            EXPECT_EQ(e.sourceName(), "A.Tools/dkStrTools");
            EXPECT_EQ(e.line(), 370);
            EXPECT_STREQ(e.what(), "Assertion failure (A.Tools/dkStrTools, line 370)");
        }
    }
    EXPECT_THROW(SearchText("b", "abc", 0, true, 0), AppError);
}

TEST(DKStrTools, SkipTableTakesTheRightmostOccurrenceBeforeTheLastByte)
{
    SkipTable table;
    // An entry is the distance from the last occurrence before the final byte to the end. With
    // five bytes, a at 4 gives 5 - 4 = 1, c at 3 gives 2 and b at 2 gives 3; absent bytes get the
    // full length, 5.
    BuildSkipTable("abcab", 1, table);
    EXPECT_EQ(table['a'], 1);
    EXPECT_EQ(table['b'], 3); // the last b gets no entry of its own
    EXPECT_EQ(table['c'], 2);
    EXPECT_EQ(table['A'], 5);
    EXPECT_EQ(table['x'], 5);
    EXPECT_EQ(table[0], 5);

    // The same table is reused, so a build has to reset old entries: 'a' goes from 1 back to 5.
    BuildSkipTable("abcab", 0, table); // folded: entries under the upper-case byte
    EXPECT_EQ(table['A'], 1);
    EXPECT_EQ(table['B'], 3);
    EXPECT_EQ(table['C'], 2);
    EXPECT_EQ(table['a'], 5);
}

TEST(DKStrTools, SkipTableOfAnEmptyPatternRaisesBufferLenIsZero)
{
    SkipTable table;
    try {
        // The searches answer 0 for an empty pattern, so this error must not reach their callers.
        BuildSkipTable("", 0, table);
        FAIL() << "no error";
    } catch (const AppError &e) {
        EXPECT_STREQ(e.what(), "BufferLen is 0");
    }
}

TEST(DKStrTools, FoldTableIsLatin1UpperCasing)
{
    for (int b = 'a'; b <= 'z'; ++b)
        EXPECT_EQ(FoldByte(static_cast<std::uint8_t>(b)), b - 32);
    for (int b = 0xE0; b <= 0xFE; ++b) {
        if (b == 0xF7) // the division sign has no case
            continue;
        EXPECT_EQ(FoldByte(static_cast<std::uint8_t>(b)), b - 32) << b;
    }
    // 0xDF, 0xFF and 0xB5 have no upper-case form within Latin-1. 0x9A is a letter in Windows-1252
    // but a control code in Latin-1, so it stays too.
    for (int b : std::initializer_list<int>{0, 9, '0', '@', 'A', 'Z', '[', '`', '{', 0x7F, 0x80, 0x9A, 0xB5,
                                            0xC0, 0xDE, 0xDF, 0xF7, 0xFF})
        EXPECT_EQ(FoldByte(static_cast<std::uint8_t>(b)), b) << b;
}

struct NthCase {
    std::string pattern;
    std::string text;
    int n;
    int position;
    std::string before;
    std::string after;
};

TEST(DKStrTools, PosNthTextBeforeNthTextAfterNth)
{
    // Matches do not overlap: in "a:::b" the first "::" covers 2 and 3, one colon is left, and N =
    // 2 finds nothing. Without a match both halves return the whole text, so a caller needs PosNth
    // to tell that from a real split.
    const std::vector<NthCase> cases = {
        {":", "Port:COM1", 1, 5, "Port", "COM1"},
        {":", "a:b:c", 2, 4, "a:b", "c"},
        {":", "a:b:c", 0, 2, "a", "b:c"}, // N below 1 counts as 1
        {":", "a:b:c", -3, 2, "a", "b:c"},
        {"::", "a:::b", 1, 2, "a", ":b"},
        {"::", "a:::b", 2, 0, "a:::b", "a:::b"},
        {"::", "a::::b", 2, 4, "a::", "b"},
        {":", "a:", 1, 2, "a", ""},
        {":", "a:", 2, 0, "a:", "a:"},
        {":", "Library:C:\\lib.dll", 1, 8, "Library", "C:\\lib.dll"},
        {":", "no colon", 1, 0, "no colon", "no colon"},
        {":", "", 1, 0, "", ""},
        {"", "abc", 1, 0, "abc", "abc"},
        {"key", "a KEY b key", 1, 3, "a ", " b key"}, // always case-folded
        {"key", "a KEY b key", 2, 9, "a KEY b ", ""},
        {":", ":", 1, 1, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("pattern '" + c.pattern + "' text '" + c.text + "' N " + std::to_string(c.n));
        EXPECT_EQ(PosNth(c.pattern, c.text, c.n), c.position);
        EXPECT_EQ(TextBeforeNth(c.pattern, c.text, c.n), c.before);
        EXPECT_EQ(TextAfterNth(c.pattern, c.text, c.n), c.after);
    }
}

struct TrimCase {
    std::string text;
    // 0 trims both ends, 1 the front, 2 the back and -1 neither; other values, such as 7 and -2,
    // act like 0.
    int mode;
    std::string expected;
};

TEST(DKStrTools, TrimBlanksModes)
{
    const std::vector<TrimCase> cases = {
        {"   ", 0, ""},
        {"   ", 2, ""},
        {"   ", 1, " "}, // the leading scan never passes the last byte
        {"   ", -1, "   "},
        {"  ab  ", 0, "ab"},
        {"  ab  ", 1, "ab  "},
        {"  ab  ", 2, "  ab"},
        {"  ab  ", -1, "  ab  "},
        {"  ab  ", 7, "ab"},
        {"  ab  ", -2, "ab"},
        {"\tab ", 0, "\tab"}, // only the space byte is a blank
        {"", 0, ""},
        {"x", 0, "x"},
        {" ", 1, " "},
        {" ", 0, ""},
        {"a b", 0, "a b"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("text '" + c.text + "' mode " + std::to_string(c.mode));
        EXPECT_EQ(TrimBlanks(c.text, c.mode), c.expected);
    }
}

TEST(DKStrTools, CutMidCases)
{
    struct Case {
        std::string text;
        int start;
        int count;
        std::string expected;
    };
    // A count past the end is clipped, so 10 from position 5 gives "ef". Start 0 gives an empty
    // text and is not moved up to 1.
    const std::vector<Case> cases = {
        {"x", 1, 2, "x"},     {"abcdef", 2, 3, "bcd"}, {"abcdef", 5, 10, "ef"}, {"abcdef", 6, 1, "f"},
        {"abcdef", 7, 1, ""}, {"abcdef", 0, 2, ""},    {"abcdef", 1, 0, ""},    {"abcdef", 1, -1, ""},
        {"", 1, 2, ""},       {"// c", 1, 2, "//"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("text '" + c.text + "' start " + std::to_string(c.start) + " count "
                     + std::to_string(c.count));
        EXPECT_EQ(CutMid(c.text, c.start, c.count), c.expected);
    }
}

TEST(DKStrTools, CutLeftAndCutRight)
{
    struct Case {
        int n;
        std::string left;
        std::string right;
    };
    const std::vector<Case> cases = {
        {0, "", ""}, {-1, "", ""}, {2, "ab", "de"}, {5, "abcde", "abcde"}, {9, "abcde", "abcde"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("N " + std::to_string(c.n));
        EXPECT_EQ(CutLeft("abcde", c.n), c.left);
        EXPECT_EQ(CutRight("abcde", c.n), c.right);
    }
    EXPECT_EQ(CutLeft("", 3), "");
    EXPECT_EQ(CutRight("", 0), "");
}

TEST(DKStrTools, ReplicateCases)
{
    EXPECT_EQ(Replicate("0", 16), "0000000000000000");
    EXPECT_EQ(Replicate("ab", 3), "ababab");
    EXPECT_EQ(Replicate("ab", 1), "ab");
    EXPECT_EQ(Replicate("ab", 0), "");
    EXPECT_EQ(Replicate("ab", -2), "");
    EXPECT_EQ(Replicate("", 5), "");
    // The s suffix keeps the NUL as a byte of the text; a plain literal would end there and be
    // empty.
    EXPECT_EQ(Replicate("\0"s, 2), "\0\0"s);
}

TEST(DKStrTools, ByteToHexIsTwoUpperCaseDigits)
{
    EXPECT_EQ(ByteToHex(10), "0A");
    EXPECT_EQ(ByteToHex(255), "FF");
    EXPECT_EQ(ByteToHex(0), "00");
    EXPECT_EQ(ByteToHex(0x1B), "1B");
    EXPECT_EQ(ByteToHex(0xA0), "A0");
}

} // namespace
