// SPDX-License-Identifier: MIT
#include "views/Utf8Decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Expected once for a sequence that began well and was cut short, however many bytes it had, but
// once per byte for bytes that cannot form a character: E2 82 before A gives one, C0 80 gives two.
constexpr char32_t Bad = Utf8Decoder::Replacement;

struct DecodeCase {
    const char *name;
    // Built from a literal, so a zero byte would end it early.
    std::string bytes;
    std::u32string characters;
};

// Fed in two pieces, with the decoder's state carried between them, then ended.
std::u32string decode(const std::string &first, const std::string &second)
{
    Utf8Decoder decoder;
    std::u32string characters;
    // One byte can lead to two calls: the A after E2 82 first yields the replacement for the
    // broken sequence, then itself.
    auto deliver = [&characters](char32_t character) { characters += character; };
    for (const std::string *piece : {&first, &second})
        for (const char byte : *piece)
            decoder.Take(static_cast<std::uint8_t>(byte), deliver);
    // F0 9F 98 could still become a character, so its replacement can come only from here.
    decoder.Finish(deliver);
    return characters;
}

class Utf8Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decoding, GivesEachCharacterOnceWhereverTheBytesAreCut)
{
    const DecodeCase &c = GetParam();
    // Cuts at 0 and at the full size are included, leaving one piece empty.
    for (std::size_t split = 0; split <= c.bytes.size(); ++split)
        EXPECT_EQ(decode(c.bytes.substr(0, split), c.bytes.substr(split)), c.characters)
            << "split at " << split;
}

// Overlong forms, surrogates and values past U+10FFFF are refused byte by byte, hence 11
// replacements for the 2 + 2 + 3 + 4 overlong bytes. In LeadAfterLead the second E2 ends the first
// sequence and must also start its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Decoding,
    ::testing::Values(DecodeCase{"TwoThreeAndFourBytes", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z",
                                 U"a\u00E9\u20AC\U0001F600z"},
                      DecodeCase{"Limits", "\x7F\xC2\x80\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
                                 U"\x7F\x80\u07FF\uFFFF\U0010FFFF"},
                      DecodeCase{"StrayContinuationBytes",
                                 "a\x80\xBF"
                                 "b",
                                 {U'a', Bad, Bad, U'b'}},
                      DecodeCase{"CutShortByAnotherCharacter",
                                 "\xE2\x82"
                                 "A\xF0\x9F\x98\xC3\xA9",
                                 {Bad, U'A', Bad, U'\u00E9'}},
                      DecodeCase{"CutShortByTheEnd", "x\xF0\x9F\x98", {U'x', Bad}},
                      DecodeCase{"OverlongForms", "\xC0\x80\xC1\xBF\xE0\x80\x80\xF0\x80\x80\x80",
                                 std::u32string(11, Bad)},
                      DecodeCase{"Surrogates", "\xED\xA0\x80\xED\xBF\xBF", std::u32string(6, Bad)},
                      DecodeCase{"PastTheLastCharacter", "\xF4\x90\x80\x80\xF5\x80", std::u32string(6, Bad)},
                      DecodeCase{"NeverLeadBytes", "\xF8\xFE\xFF", std::u32string(3, Bad)},
                      DecodeCase{"LeadAfterLead", "\xE2\xE2\x82\xAC", {Bad, U'\u20AC'}}),
    [](const auto &test) { return std::string(test.param.name); });

} // namespace
