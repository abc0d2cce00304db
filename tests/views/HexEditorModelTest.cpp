// SPDX-License-Identifier: MIT
#include "views/HexEditorModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> bytesOf(const std::string &text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// By default the caret follows to the end of the data; tests that need it to stay where it was
// pass false.
void appendText(HexEditorModel &model, const std::string &text, bool moveCaret = true)
{
    auto bytes = bytesOf(text);
    model.Append(bytes.data(), static_cast<std::int64_t>(bytes.size()), QString(), moveCaret);
}

// What a character does depends on the caret's field: a hex digit fills half a byte in the hex
// field, while in the character field each character is a byte.
void type(HexEditorModel &model, const std::string &characters)
{
    for (char c : characters)
        model.TypeCharacter(static_cast<std::uint8_t>(c));
}

} // namespace

// A caret placement asked for under a pair of locks, and the position and field that result.
struct PlacementCase {
    const char *name;
    std::int64_t byteCount;
    TMPHLockCursorField fieldLock;
    bool appendLock;
    std::int64_t wanted;
    HexField wantedField;
    std::int64_t position;
    HexField field;
};

class CaretPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(CaretPlacement, AppliesTheLocks)
{
    const PlacementCase &c = GetParam();
    HexEditorModel model;
    // The caret is kept from following, so the result comes from PlaceCaret alone.
    appendText(model, std::string(static_cast<std::size_t>(c.byteCount), 'x'), false);
    // Both locks must be set before the caret is placed, since setting them does not move it.
    model.SetFieldLock(c.fieldLock);
    model.SetAppendLock(c.appendLock);
    model.PlaceCaret(c.wanted, c.wantedField);
    EXPECT_EQ(model.CaretPosition(), c.position);
    EXPECT_EQ(model.CaretField(), c.field);
}

// In 10 bytes the positions run from 0 to 10, where 10 is the cell for appending; 25 is brought
// back to 10 and -3 up to 0. The append lock decides the position and the field lock the field,
// each independent of the other, so with both set a wish for byte 2 in the hex field ends at 10 in
// the character field.
INSTANTIATE_TEST_SUITE_P(
    Rules, CaretPlacement,
    ::testing::Values(
        PlacementCase{"Free", 10, lcUnlock, false, 4, HexField::Hex, 4, HexField::Hex},
        PlacementCase{"AppendPositionIsACell", 10, lcUnlock, false, 10, HexField::Char, 10, HexField::Char},
        PlacementCase{"LimitedToTheGrid", 10, lcUnlock, false, 25, HexField::Hex, 10, HexField::Hex},
        PlacementCase{"NeverBeforeTheStart", 10, lcUnlock, false, -3, HexField::Hex, 0, HexField::Hex},
        PlacementCase{"AppendLockTakesTheEnd", 10, lcUnlock, true, 3, HexField::Char, 10, HexField::Char},
        PlacementCase{"AppendLockWhileEmpty", 0, lcCharField, true, 0, HexField::Hex, 0, HexField::Char},
        PlacementCase{"CharLockSameByte", 10, lcCharField, false, 6, HexField::Hex, 6, HexField::Char},
        PlacementCase{"HexLockSameByte", 10, lcHexField, false, 6, HexField::Char, 6, HexField::Hex},
        PlacementCase{"AutomaticCharMode", 10, lcCharField, true, 2, HexField::Hex, 10, HexField::Char}),
    [](const auto &test) { return std::string(test.param.name); });

TEST(HexEditorModel, LocksActOnlyWhenTheCaretIsNextPlaced)
{
    HexEditorModel model;
    appendText(model, "abcdef", false);
    model.PlaceCaret(2, HexField::Hex);
    model.SetFieldLock(lcCharField);
    model.SetAppendLock(true);
    EXPECT_EQ(model.CaretPosition(), 2);
    EXPECT_EQ(model.CaretField(), HexField::Hex);
    // SettleCaret places the caret anew under the current locks: the append lock takes it from 2
    // to the end at 6, and the character lock changes its field.
    model.SettleCaret();
    EXPECT_EQ(model.CaretPosition(), 6);
    EXPECT_EQ(model.CaretField(), HexField::Char);
}

TEST(HexEditorModel, HexDigitsFillOneNibbleEach)
{
    HexEditorModel model;
    model.SetInsertMode(true);
    // Four digits make two bytes, each digit pair giving the high nibble first. The lower-case 'd'
    // is accepted, and the hex text shows it as a capital.
    type(model, "1B0d");
    EXPECT_EQ(model.DataAsHexText(), "1B0D");
    EXPECT_EQ(model.CaretPosition(), 2);
    // Anything but a hex digit is ignored in the hex field.
    type(model, "xg ");
    EXPECT_EQ(model.size(), 2);
}

TEST(HexEditorModel, SettlingKeepsAHalfTypedByte)
{
    HexEditorModel model;
    model.SetInsertMode(true);
    model.TypeCharacter('1');
    // The caret stands between two nibbles here. If settling sent it back to the start of the
    // byte, or on to the next, 'B' would not complete 1B.
    model.SettleCaret();
    model.TypeCharacter('B');
    EXPECT_EQ(model.DataAsHexText(), "1B");
}

TEST(HexEditorModel, OverwriteModeReplacesAndAppendsAtTheEnd)
{
    HexEditorModel model;
    appendText(model, "\x11\x22", false);
    model.PlaceCaret(0, HexField::Hex);
    // Only the high nibble of 11 is replaced, giving A1; the next digit fills the low one and
    // makes AB, leaving 22 untouched.
    type(model, "A");
    EXPECT_EQ(model.DataAsHexText(), "A122");
    type(model, "B");
    EXPECT_EQ(model.DataAsHexText(), "AB22");
    // A stray Insert key must not silence typing: past the last byte a
    // character is added as in insert mode.
    model.PlaceCaret(1, HexField::Char);
    // 'z' overwrites the 22 at position 1, and 'q' finds no byte at position 2 and is added.
    type(model, "zq");
    EXPECT_EQ(model.DataAsText(), "\xABzq");
    EXPECT_EQ(model.CaretPosition(), 3);
    for (std::int64_t position : {0, 1, 2})
        EXPECT_TRUE(model.IsChanged(position)) << position;
    model.PlaceCaret(3, HexField::Hex);
    // The first digit adds a new byte C0 and the second completes it to C5. Each digit is an undo
    // step of its own, so the two undos below go back through C0 before the byte disappears.
    type(model, "C5");
    EXPECT_EQ(model.DataAsHexText(), "AB7A71C5");
    model.Undo();
    EXPECT_EQ(model.DataAsHexText(), "AB7A71C0");
    model.Undo();
    EXPECT_EQ(model.DataAsHexText(), "AB7A71");
}

TEST(HexEditorModel, CharFieldStoresHighCharactersAndIgnoresControlCodes)
{
    HexEditorModel model;
    model.SetInsertMode(true);
    model.SetTranslation(tkAsIs);
    model.PlaceCaret(0, HexField::Char);
    // Return and escape (0x1B) are dropped, while 0x7F is stored like any other character, as is
    // 0xE9 from the upper half.
    for (std::uint8_t c : {std::uint8_t(0xE9), std::uint8_t('\r'), std::uint8_t(0x1B), std::uint8_t(0x7F)})
        model.TypeCharacter(c);
    EXPECT_EQ(model.DataAsHexText(), "E97F");
}

TEST(HexEditorModel, ReadOnlyRefusesTypingAndDeletingButTakesAppends)
{
    HexEditorModel model;
    model.SetReadOnly(true);
    model.SetInsertMode(true);
    EXPECT_FALSE(model.TypeCharacter('A'));
    appendText(model, "AB");
    EXPECT_FALSE(model.DeleteBackward());
    // The append above would normally be undoable, so it is the read-only state that refuses this.
    EXPECT_FALSE(model.Undo());
    EXPECT_EQ(model.DataAsText(), "AB");
}

TEST(HexEditorModel, DeletingKeysAndSelections)
{
    HexEditorModel model;
    appendText(model, "abcdef");
    // The append left the caret behind the 'f', which is therefore the byte removed.
    EXPECT_TRUE(model.DeleteBackward());
    EXPECT_EQ(model.DataAsText(), "abcde");
    model.PlaceCaret(0, HexField::Hex);
    // Nothing lies before position 0, so the call reports false and leaves the data alone.
    EXPECT_FALSE(model.DeleteBackward());
    EXPECT_TRUE(model.DeleteForward());
    EXPECT_EQ(model.DataAsText(), "bcde");
    // Both ends belong to the selection: 1 and 2 cover "cd" of "bcde". Deleting it takes the place
    // of deleting the byte at the caret, and the caret ends where the selection began.
    model.SelectBytes(1, 2, HexField::Hex);
    EXPECT_TRUE(model.DeleteForward());
    EXPECT_EQ(model.DataAsText(), "be");
    EXPECT_EQ(model.CaretPosition(), 1);
}

TEST(HexEditorModel, UndoAndRedoWalkEveryKindOfStep)
{
    HexEditorModel model;
    model.SetInsertMode(true);
    appendText(model, "abc");
    model.PlaceCaret(1, HexField::Char);
    type(model, "X"); // insert
    model.SetInsertMode(false);
    type(model, "Y");       // overwrite 'b'
    model.DeleteBackward(); // delete the 'Y'
    // The text after each step, starting with the append. Undo walks the list backward from the
    // third entry, and redo walks it forward from the first.
    const std::vector<std::string> states{"abc", "aXbc", "aXYc", "aXc"};
    EXPECT_EQ(model.DataAsText(), states[3]);
    for (int i = 2; i >= 0; --i) {
        ASSERT_TRUE(model.Undo());
        EXPECT_EQ(model.DataAsText(), states[static_cast<std::size_t>(i)]);
    }
    // The append made before the typing is a step too, so one more undo empties the model.
    ASSERT_TRUE(model.Undo()); // the append itself
    EXPECT_EQ(model.DataAsText(), "");
    EXPECT_FALSE(model.Undo());
    for (std::size_t i = 0; i < states.size(); ++i) {
        ASSERT_TRUE(model.Redo());
        EXPECT_EQ(model.DataAsText(), states[i]);
    }
    EXPECT_FALSE(model.Redo());
}

TEST(HexEditorModel, AnEditAfterUndoDropsTheRedoSteps)
{
    HexEditorModel model;
    appendText(model, "ab");
    appendText(model, "cd");
    model.Undo();
    // The undone "cd" could have been redone until this append, which replaces that future.
    appendText(model, "e");
    EXPECT_FALSE(model.CanRedo());
    EXPECT_EQ(model.DataAsText(), "abe");
}

TEST(HexEditorModel, UndoHistoryIsBounded)
{
    HexEditorModel model;
    for (std::size_t i = 0; i < HexEditorModel::UndoLimit + 5; ++i)
        appendText(model, "z");
    std::size_t undone = 0;
    while (model.Undo())
        ++undone;
    // Five steps more than the limit were made, so the oldest five can no longer be undone and
    // their five bytes stay.
    EXPECT_EQ(undone, HexEditorModel::UndoLimit);
    EXPECT_EQ(model.size(), 5);
}

TEST(HexEditorModel, ClearForgetsHistoryAndMarks)
{
    HexEditorModel model;
    model.SetInsertMode(true);
    model.SetFieldLock(lcCharField);
    type(model, "ab");
    model.clear();
    EXPECT_EQ(model.size(), 0);
    EXPECT_FALSE(model.CanUndo());
    EXPECT_FALSE(model.IsChanged(0));
    EXPECT_EQ(model.CaretPosition(), 0);
    // The field lock outlives clear, and the caret is left at the start of the locked field.
    EXPECT_EQ(model.CaretField(), HexField::Char);
}

TEST(HexEditorModel, ChangeMarksMoveWithInsertsAndDeletes)
{
    HexEditorModel model;
    appendText(model, "abcd");
    model.PlaceCaret(2, HexField::Char);
    type(model, "Z"); // overwrites and marks position 2
    model.InsertAt(0, bytesOf("12"), HexField::Char);
    ASSERT_EQ(model.DataAsText(), "12abZd");
    // The mark on 'Z' has moved from 2 to 4 with its byte, and the two inserted bytes are marked
    // as well. Appended bytes carry no mark, so 'a', 'b' and 'd' have none.
    const std::vector<bool> marked{true, true, false, false, true, false};
    for (std::size_t i = 0; i < marked.size(); ++i)
        EXPECT_EQ(model.IsChanged(static_cast<std::int64_t>(i)), marked[i]) << i;
    model.PlaceCaret(4, HexField::Char);
    // Deleting 'Z' takes its mark away, and the unmarked 'd' moves into position 4. A mark that
    // stayed with the position would wrongly show on 'd'.
    model.DeleteForward();
    EXPECT_FALSE(model.IsChanged(4));
    EXPECT_TRUE(model.IsChanged(1));
}

TEST(HexEditorModel, AppendWithoutFollowingLeavesTheCaret)
{
    HexEditorModel model;
    appendText(model, "abcd");
    model.PlaceCaret(1, HexField::Char);
    appendText(model, "ef", false);
    EXPECT_EQ(model.CaretPosition(), 1);
    appendText(model, "gh", true);
    // The 4 first bytes and two appends of 2 make 8. Only the position follows the data; the caret
    // keeps its character field.
    EXPECT_EQ(model.CaretPosition(), 8);
    EXPECT_EQ(model.CaretField(), HexField::Char);
    const std::uint8_t none = 0;
    // A null pointer is refused even with a positive count, and a count of zero even with a valid
    // pointer.
    EXPECT_FALSE(model.Append(nullptr, 3, QString(), true));
    EXPECT_FALSE(model.Append(&none, 0, QString(), true));
}

TEST(HexEditorModel, TextConversionsKeepEveryByte)
{
    HexEditorModel model;
    EXPECT_EQ(model.DataAsText(), "");
    EXPECT_EQ(model.DataAsHexText(), "");
    // Every byte value once, in order, NUL included, so a conversion that stopped at a NUL or
    // altered a high byte would be caught.
    const std::string all = [] {
        std::string s;
        for (int i = 0; i < 256; ++i)
            s += static_cast<char>(i);
        return s;
    }();
    appendText(model, all);
    EXPECT_EQ(model.DataAsText(), all);
    const std::string hex = model.DataAsHexText();
    ASSERT_EQ(hex.size(), 512u);
    EXPECT_EQ(hex.substr(0, 8), "00010203");
    // Each byte takes two digits, so the byte of value v stands at 2 * v; the last two, FE and FF,
    // start at 508.
    EXPECT_EQ(hex.substr(0x41 * 2, 2), "41");
    EXPECT_EQ(hex.substr(0xE9 * 2, 2), "E9");
    EXPECT_EQ(hex.substr(508), "FEFF");
}

TEST(HexEditorModel, SelectionTextDependsOnTheField)
{
    HexEditorModel model;
    // The length is given because the literal holds a NUL, at which the string would otherwise
    // end.
    appendText(model, std::string("A\x00\xE9z", 4), false);
    model.SelectBytes(0, 2, HexField::Hex);
    // A selection made in the hex field is read as digit pairs parted by blanks, unlike
    // DataAsHexText, which sets none.
    EXPECT_EQ(model.SelectionAsText(), "41 00 E9");
    // The ends are given in reverse, as when selecting backward, and the same three bytes must
    // come out.
    model.SelectBytes(2, 0, HexField::Char);
    EXPECT_EQ(model.SelectionAsText(), std::string("A\0\xE9", 3));
    model.SelectAll();
    // SelectionEnd is one past the last selected byte, so the difference is the count.
    EXPECT_EQ(model.SelectionEnd() - model.SelectionStart(), 4);
}
