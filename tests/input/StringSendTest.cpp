// SPDX-License-Identifier: MIT
#include "input/StringSend.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Checks how typed text becomes bytes to send: hex digits through HexStrToBytes, plain text
// through TextToBytes, and both joined by MakeStringSend into a history line and a list of blocks.
// The two parameterized suites take one table row per test and name the test after the row; the
// TextToBytes tests write their inputs in place. Inputs beyond ASCII are spelled as UTF-8 bytes
// and decoded by QString::fromUtf8. Byte vectors are turned into std::string for the comparison,
// so a zero byte counts like any other.
std::string bytesOf(const std::vector<std::uint8_t> &bytes)
{
    return {bytes.begin(), bytes.end()};
}

struct HexCase {
    const char *name;
    const char *text;
    // A std::string rather than a char pointer, so an expected value can hold a zero byte; such a
    // row must give the length, as "otherCharactersDropped" does.
    std::string bytes;
};

class HexStrToBytesReads : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexStrToBytesReads, DigitsInPairsAndAnOddLastDigitAsItsHighHalf)
{
    EXPECT_EQ(bytesOf(HexStrToBytes(QString::fromUtf8(GetParam().text))), GetParam().bytes);
}

// "ABC" pairs up as AB and then C alone, which becomes C0. "G1-B:0x0" keeps only 1, B, 0, 0 and so
// gives 1B 00. The euro literal is split before "7F", as the hex escape would otherwise swallow
// those digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, HexStrToBytesReads,
    ::testing::Values(HexCase{"pair", "1B", "\x1B"}, HexCase{"spaceDropped", "1B 5B", "\x1B\x5B"},
                      HexCase{"oddLastDigit", "ABC", "\xAB\xC0"}, HexCase{"singleDigit", "1", "\x10"},
                      HexCase{"empty", "", ""}, HexCase{"noDigit", "xyz", ""},
                      HexCase{"lowerCase", "0d0a", "\x0D\x0A"},
                      HexCase{"otherCharactersDropped", "G1-B:0x0", std::string("\x1B\x00", 2)},
                      HexCase{"wideCharactersDropped",
                              "\xE2\x82\xAC"
                              "7F",
                              "\x7F"}),
    [](const auto &test) { return std::string(test.param.name); });

TEST(TextToBytes, LatinOneCharactersAreOneByteEachAndOthersAQuestionMark)
{
    EXPECT_EQ(TextToBytes(QStringLiteral("AT")), "AT");
    EXPECT_EQ(TextToBytes(QString::fromUtf8("caf\xC3\xA9\xC3\xBF")), "caf\xE9\xFF");
    EXPECT_EQ(TextToBytes(QString::fromUtf8("5\xE2\x82\xAC")), "5?");
    // A character outside the basic plane is one character, so one "?".
    EXPECT_EQ(TextToBytes(QString::fromUtf8("a\xF0\x9F\x98\x80z")), "a?z");
}

TEST(TextToBytes, Utf8GivesEveryCharactersSequence)
{
    // One character each of one, two, three and four UTF-8 bytes: ten bytes as Utf8, but four as
    // Latin1, where the last two turn into "?".
    const QString text = QString::fromUtf8("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(TextToBytes(text, TextEncoding::Utf8), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(TextToBytes(text, TextEncoding::Latin1), "A\xE9??");
    // The encoding applies to the text; the prefix is still read as hex digits, so "02" is the
    // single byte 02.
    const StringSend send = MakeStringSend(text, QStringLiteral("02"), std::nullopt, TextEncoding::Utf8);
    EXPECT_EQ(send.Blocks, (std::vector<std::string>{"\x02", "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"}));
}

struct SendCase {
    const char *name;
    // No value means no block and no brackets. An empty string is a value: the "emptyPrefix" row
    // expects "[]" in the history and an empty first block.
    std::optional<QString> prefix;
    std::optional<QString> suffix;
    const char *history;
    std::vector<std::string> blocks;
};

class MakeStringSendBuilds : public ::testing::TestWithParam<SendCase> {};

TEST_P(MakeStringSendBuilds, TheHistoryLineAsTypedAndTheBlocksInOrder)
{
    const SendCase &row = GetParam();
    const StringSend send = MakeStringSend(QStringLiteral("AT"), row.prefix, row.suffix);
    EXPECT_EQ(send.HistoryLine, QString::fromLatin1(row.history));
    EXPECT_EQ(send.Blocks, row.blocks);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, MakeStringSendBuilds,
    ::testing::Values(
        SendCase{"both", QStringLiteral("1B"), QStringLiteral("0A"), "->[1B]AT[0A]", {"\x1B", "AT", "\x0A"}},
        SendCase{"neither", std::nullopt, std::nullopt, "->AT", {"AT"}},
        SendCase{"prefixOnly", QStringLiteral("1b 5b"), std::nullopt, "->[1b 5b]AT", {"\x1B\x5B", "AT"}},
        SendCase{"suffixOnly", std::nullopt, QStringLiteral("0D0A"), "->AT[0D0A]", {"AT", "\x0D\x0A"}},
        SendCase{"emptyPrefix", QString(), std::nullopt, "->[]AT", {"", "AT"}},
        SendCase{"prefixWithoutDigits", QStringLiteral("xyz"), std::nullopt, "->[xyz]AT", {"", "AT"}}),
    [](const auto &test) { return std::string(test.param.name); });

} // namespace
