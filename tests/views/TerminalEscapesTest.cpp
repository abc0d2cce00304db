// SPDX-License-Identifier: MIT
#include "views/LineCells.h"
#include "views/TerminalEscapes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Expected wherever no colour is in force: after code 39 the foreground is back to this value,
// after 49 the background.
constexpr std::uint32_t Default = TextStyle::DefaultColour;

// Bold comes before background here but after it in TextStyle, so the braces reorder the
// arguments: style(0xFF0000, false, 0x0000FF) is red on blue without bold.
TextStyle style(std::uint32_t foreground, bool bold = false, std::uint32_t background = Default,
                bool inverse = false)
{
    return {foreground, background, bold, inverse};
}

// With styles left out, only the drawn characters are compared. A position in styles must be below
// the length of drawn.
struct EscapeCase {
    // Becomes part of the test's name, so gtest needs it to be unique in the suite and made of
    // letters and digits.
    const char *name;
    std::string bytes;
    std::string drawn;                               // the characters drawn
    std::vector<std::pair<int, TextStyle>> styles{}; // of the drawn character at each position given
};

// A line's bytes through the scanner, in two pieces.
std::vector<LineCell> drawnCells(const std::string &first, const std::string &second)
{
    // Latin1 takes one byte as one character, so no character can itself be cut between the
    // pieces, and a cell's character fits back into a char.
    LineCells cells(TextEncoding::Latin1, true, 0, 1 << 20);
    cells.Take(first);
    cells.Take(second);
    // The cells are read only after the line is finished, so the cases that stop inside a sequence
    // show what remains once no more bytes can complete it.
    cells.Finish(true);
    return cells.Cells();
}

class EscapeScanning : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeScanning, HidesTheSequencesAndStylesTheTextWhereverTheBytesAreCut)
{
    const EscapeCase &c = GetParam();
    // Both ends are included, so the first and last rounds leave one piece empty and n bytes are
    // scanned n + 1 times: 4 rounds for the 3 bytes of EscapeAtTheEnd.
    for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
        const std::vector<LineCell> cells = drawnCells(c.bytes.substr(0, split), c.bytes.substr(split));
        std::string drawn;
        for (const LineCell &cell : cells)
            drawn += static_cast<char>(cell.character);
        // Fatal on a mismatch, because the loop below indexes the cells by position and would run
        // past the end of a shorter result.
        ASSERT_EQ(drawn, c.drawn) << "split at " << split;
        // The colour compared already has bold worked in. Code 33 under bold expects 0xFFFF00, and
        // once 22 turns bold off the same colour is expected as 0xCDCD00, so the brightening must
        // not be stored as the chosen colour.
        for (const auto &[position, expected] : c.styles)
            EXPECT_EQ(cells[static_cast<std::size_t>(position)].style, expected)
                << "character " << position << ", split at " << split;
    }
}

// Joined with + and not written inside the literals, since a hex escape takes in all hex digits
// that follow: "\x1B7a" would be one escape, not three characters.
const std::string Esc = "\x1B";

// The overlong cases pin how much is swallowed before a sequence is given up. Of 70 digits 6 are
// drawn, so 64 went with the introducer; of 5000 letters 904 are drawn, so 4096 went. What follows
// is then plain text, which is why the closing m and the bell appear as characters and Z keeps the
// default style.
INSTANTIATE_TEST_SUITE_P(
    Cases, EscapeScanning,
    ::testing::Values(
        EscapeCase{"ShellPrompt",
                   Esc + "[?2004h" + Esc + "[01;32muser@dev" + Esc + "[00m:" + Esc + "[01;34m~" + Esc
                       + "[00m$ ",
                   "user@dev:~$ ",
                   {{0, style(0x00FF00, true)},
                    {7, style(0x00FF00, true)},
                    {8, TextStyle()},
                    {9, style(0x5C5CFF, true)},
                    {10, TextStyle()}}},
        EscapeCase{"CursorAndClearingIgnored",
                   "a" + Esc + "[2J" + Esc + "[10;20Hb" + Esc + "[Kc",
                   "abc",
                   {{1, TextStyle()}}},
        EscapeCase{"OscEndedByBel", Esc + "]0;user@dev: ~\x07x", "x"},
        EscapeCase{"OscEndedBySt", Esc + "]8;;http://h/" + Esc + "\\link" + Esc + "]8;;" + Esc + "\\.",
                   "link."},
        EscapeCase{"TwoBytesAndIntermediates", Esc + "7a" + Esc + "8b" + Esc + "=c" + Esc + "(Bd", "abcd"},
        EscapeCase{
            "BrightAndDefault",
            Esc + "[91mx" + Esc + "[39my" + Esc + "[102mz" + Esc + "[49m.",
            "xyz.",
            {{0, style(0xFF0000)}, {1, TextStyle()}, {2, style(Default, false, 0x00FF00)}, {3, TextStyle()}}},
        EscapeCase{"Palette256",
                   Esc + "[38;5;196mr" + Esc + "[48;5;21mb" + Esc + "[38;5;244mg",
                   "rbg",
                   {{0, style(0xFF0000)},
                    {1, style(0xFF0000, false, 0x0000FF)},
                    {2, style(0x808080, false, 0x0000FF)}}},
        EscapeCase{"TrueColourForms",
                   Esc + "[38;2;1;2;3mx" + Esc + "[38:2::10:20:30my" + Esc + "[48:2:4:5:6mz",
                   "xyz",
                   {{0, style(0x010203)}, {1, style(0x0A141E)}, {2, style(0x0A141E, false, 0x040506)}}},
        EscapeCase{"BoldOffInverseAndReset",
                   Esc + "[1;31;7mx" + Esc + "[22;27my" + Esc + "[mz",
                   "xyz",
                   {{0, style(0xFF0000, true, Default, true)}, {1, style(0xCD0000)}, {2, TextStyle()}}},
        EscapeCase{"BoldBrightensOnlyTheBasicColours",
                   Esc + "[1;38;5;1mx" + Esc + "[94my" + Esc + "[33mz" + Esc + "[22m.",
                   "xyz.",
                   {{0, style(0xCD0000, true)},
                    {1, style(0x5C5CFF, true)},
                    {2, style(0xFFFF00, true)},
                    {3, style(0xCDCD00)}}},
        EscapeCase{"NotSgr",
                   Esc + "[?1mx" + Esc + "[1 my" + Esc + "[>4;2mz",
                   "xyz",
                   {{0, TextStyle()}, {1, TextStyle()}, {2, TextStyle()}}},
        EscapeCase{"UnterminatedControlAtTheEnd", "ab" + Esc + "[12;3", "ab"},
        EscapeCase{"UnterminatedStringAtTheEnd", "ab" + Esc + "]0;title", "ab"},
        EscapeCase{"EscapeAtTheEnd", "ab" + Esc, "ab"},
        EscapeCase{"BrokenByAControlByte", Esc + "[1\x7Fx" + Esc + "\x7Fy", "\x7Fx\x7Fy"},
        EscapeCase{"EscapeRestartsASequence",
                   Esc + Esc + "[31mx" + Esc + "[3" + Esc + "[32my",
                   "xy",
                   {{0, style(0xCD0000)}, {1, style(0x00CD00)}}},
        EscapeCase{"LoneBellIsDrawn",
                   "a\x07"
                   "b",
                   "a\x07"
                   "b"},
        EscapeCase{"OverlongControlGivenUp",
                   Esc + "[" + std::string(70, '1') + "mZ",
                   "111111mZ",
                   {{7, TextStyle()}}},
        EscapeCase{"OverlongStringGivenUp", Esc + "]" + std::string(5000, 'a') + "\x07Z",
                   std::string(904, 'a') + "\x07Z"}),
    [](const auto &test) { return std::string(test.param.name); });

// From 16 to 231 the index is 16 + 36r + 6g + b with r, g and b from 0 to 5: 67 - 16 = 51 = 36 +
// 12 + 3. From 232 the greys rise by 10 from 8, so 255 gives 8 + 230 = 238, which is 0xEE.
TEST(PaletteColour, BasicCubeAndGreys)
{
    EXPECT_EQ(PaletteColour(1), 0xCD0000u);
    EXPECT_EQ(PaletteColour(16), 0x000000u);
    EXPECT_EQ(PaletteColour(231), 0xFFFFFFu);
    EXPECT_EQ(PaletteColour(67), 0x5F87AFu); // 1, 2, 3 in the cube
    EXPECT_EQ(PaletteColour(232), 0x080808u);
    EXPECT_EQ(PaletteColour(255), 0xEEEEEEu);
}

} // namespace
