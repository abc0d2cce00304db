#include "views/HexEditorModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> bytesOf(const std::string &text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

void appendText(HexEditorModel &model, const std::string &text, bool moveCaret = true)
{
    auto bytes = bytesOf(text);
    model.append(bytes.data(), static_cast<std::int64_t>(bytes.size()), QString(), moveCaret);
}

void type(HexEditorModel &model, const std::string &characters)
{
    for (char c : characters)
        model.typeCharacter(static_cast<std::uint8_t>(c));
}

} // namespace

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
    appendText(model, std::string(static_cast<std::size_t>(c.byteCount), 'x'), false);
    model.setFieldLock(c.fieldLock);
    model.setAppendLock(c.appendLock);
    model.placeCaret(c.wanted, c.wantedField);
    EXPECT_EQ(model.caretPosition(), c.position);
    EXPECT_EQ(model.caretField(), c.field);
}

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
    model.placeCaret(2, HexField::Hex);
    model.setFieldLock(lcCharField);
    model.setAppendLock(true);
    EXPECT_EQ(model.caretPosition(), 2);
    EXPECT_EQ(model.caretField(), HexField::Hex);
    model.settleCaret();
    EXPECT_EQ(model.caretPosition(), 6);
    EXPECT_EQ(model.caretField(), HexField::Char);
}

TEST(HexEditorModel, HexDigitsFillOneNibbleEach)
{
    HexEditorModel model;
    model.setInsertMode(true);
    type(model, "1B0d");
    EXPECT_EQ(model.dataAsHexText(), "1B0D");
    EXPECT_EQ(model.caretPosition(), 2);
    // Anything but a hex digit is ignored in the hex field.
    type(model, "xg ");
    EXPECT_EQ(model.size(), 2);
}

TEST(HexEditorModel, SettlingKeepsAHalfTypedByte)
{
    HexEditorModel model;
    model.setInsertMode(true);
    model.typeCharacter('1');
    model.settleCaret();
    model.typeCharacter('B');
    EXPECT_EQ(model.dataAsHexText(), "1B");
}

TEST(HexEditorModel, OverwriteModeReplacesAndAppendsAtTheEnd)
{
    HexEditorModel model;
    appendText(model, "\x11\x22", false);
    model.placeCaret(0, HexField::Hex);
    type(model, "A");
    EXPECT_EQ(model.dataAsHexText(), "A122");
    type(model, "B");
    EXPECT_EQ(model.dataAsHexText(), "AB22");
    // A stray Insert key must not silence typing: past the last byte a
    // character is added as in insert mode.
    model.placeCaret(1, HexField::Char);
    type(model, "zq");
    EXPECT_EQ(model.dataAsText(), "\xABzq");
    EXPECT_EQ(model.caretPosition(), 3);
    for (std::int64_t position : {0, 1, 2})
        EXPECT_TRUE(model.isChanged(position)) << position;
    model.placeCaret(3, HexField::Hex);
    type(model, "C5");
    EXPECT_EQ(model.dataAsHexText(), "AB7A71C5");
    model.undo();
    EXPECT_EQ(model.dataAsHexText(), "AB7A71C0");
    model.undo();
    EXPECT_EQ(model.dataAsHexText(), "AB7A71");
}

TEST(HexEditorModel, CharFieldStoresHighCharactersAndIgnoresControlCodes)
{
    HexEditorModel model;
    model.setInsertMode(true);
    model.setTranslation(tkAsIs);
    model.placeCaret(0, HexField::Char);
    for (std::uint8_t c : {std::uint8_t(0xE9), std::uint8_t('\r'), std::uint8_t(0x1B), std::uint8_t(0x7F)})
        model.typeCharacter(c);
    EXPECT_EQ(model.dataAsHexText(), "E97F");
}

TEST(HexEditorModel, ReadOnlyRefusesTypingAndDeletingButTakesAppends)
{
    HexEditorModel model;
    model.setReadOnly(true);
    model.setInsertMode(true);
    EXPECT_FALSE(model.typeCharacter('A'));
    appendText(model, "AB");
    EXPECT_FALSE(model.deleteBackward());
    EXPECT_FALSE(model.undo());
    EXPECT_EQ(model.dataAsText(), "AB");
}

TEST(HexEditorModel, DeletingKeysAndSelections)
{
    HexEditorModel model;
    appendText(model, "abcdef");
    EXPECT_TRUE(model.deleteBackward());
    EXPECT_EQ(model.dataAsText(), "abcde");
    model.placeCaret(0, HexField::Hex);
    EXPECT_FALSE(model.deleteBackward());
    EXPECT_TRUE(model.deleteForward());
    EXPECT_EQ(model.dataAsText(), "bcde");
    model.selectBytes(1, 2, HexField::Hex);
    EXPECT_TRUE(model.deleteForward());
    EXPECT_EQ(model.dataAsText(), "be");
    EXPECT_EQ(model.caretPosition(), 1);
}

TEST(HexEditorModel, UndoAndRedoWalkEveryKindOfStep)
{
    HexEditorModel model;
    model.setInsertMode(true);
    appendText(model, "abc");
    model.placeCaret(1, HexField::Char);
    type(model, "X"); // insert
    model.setInsertMode(false);
    type(model, "Y");       // overwrite 'b'
    model.deleteBackward(); // delete the 'Y'
    const std::vector<std::string> states{"abc", "aXbc", "aXYc", "aXc"};
    EXPECT_EQ(model.dataAsText(), states[3]);
    for (int i = 2; i >= 0; --i) {
        ASSERT_TRUE(model.undo());
        EXPECT_EQ(model.dataAsText(), states[static_cast<std::size_t>(i)]);
    }
    ASSERT_TRUE(model.undo()); // the append itself
    EXPECT_EQ(model.dataAsText(), "");
    EXPECT_FALSE(model.undo());
    for (std::size_t i = 0; i < states.size(); ++i) {
        ASSERT_TRUE(model.redo());
        EXPECT_EQ(model.dataAsText(), states[i]);
    }
    EXPECT_FALSE(model.redo());
}

TEST(HexEditorModel, AnEditAfterUndoDropsTheRedoSteps)
{
    HexEditorModel model;
    appendText(model, "ab");
    appendText(model, "cd");
    model.undo();
    appendText(model, "e");
    EXPECT_FALSE(model.canRedo());
    EXPECT_EQ(model.dataAsText(), "abe");
}

TEST(HexEditorModel, UndoHistoryIsBounded)
{
    HexEditorModel model;
    for (std::size_t i = 0; i < HexEditorModel::UndoLimit + 5; ++i)
        appendText(model, "z");
    std::size_t undone = 0;
    while (model.undo())
        ++undone;
    EXPECT_EQ(undone, HexEditorModel::UndoLimit);
    EXPECT_EQ(model.size(), 5);
}

TEST(HexEditorModel, ClearForgetsHistoryAndMarks)
{
    HexEditorModel model;
    model.setInsertMode(true);
    model.setFieldLock(lcCharField);
    type(model, "ab");
    model.clear();
    EXPECT_EQ(model.size(), 0);
    EXPECT_FALSE(model.canUndo());
    EXPECT_FALSE(model.isChanged(0));
    EXPECT_EQ(model.caretPosition(), 0);
    EXPECT_EQ(model.caretField(), HexField::Char);
}

TEST(HexEditorModel, ChangeMarksMoveWithInsertsAndDeletes)
{
    HexEditorModel model;
    appendText(model, "abcd");
    model.placeCaret(2, HexField::Char);
    type(model, "Z"); // overwrites and marks position 2
    model.insertAt(0, bytesOf("12"), HexField::Char);
    ASSERT_EQ(model.dataAsText(), "12abZd");
    const std::vector<bool> marked{true, true, false, false, true, false};
    for (std::size_t i = 0; i < marked.size(); ++i)
        EXPECT_EQ(model.isChanged(static_cast<std::int64_t>(i)), marked[i]) << i;
    model.placeCaret(4, HexField::Char);
    model.deleteForward();
    EXPECT_FALSE(model.isChanged(4));
    EXPECT_TRUE(model.isChanged(1));
}

TEST(HexEditorModel, AppendWithoutFollowingLeavesTheCaret)
{
    HexEditorModel model;
    appendText(model, "abcd");
    model.placeCaret(1, HexField::Char);
    appendText(model, "ef", false);
    EXPECT_EQ(model.caretPosition(), 1);
    appendText(model, "gh", true);
    EXPECT_EQ(model.caretPosition(), 8);
    EXPECT_EQ(model.caretField(), HexField::Char);
    const std::uint8_t none = 0;
    EXPECT_FALSE(model.append(nullptr, 3, QString(), true));
    EXPECT_FALSE(model.append(&none, 0, QString(), true));
}

TEST(HexEditorModel, TextConversionsKeepEveryByte)
{
    HexEditorModel model;
    EXPECT_EQ(model.dataAsText(), "");
    EXPECT_EQ(model.dataAsHexText(), "");
    const std::string all = [] {
        std::string s;
        for (int i = 0; i < 256; ++i)
            s += static_cast<char>(i);
        return s;
    }();
    appendText(model, all);
    EXPECT_EQ(model.dataAsText(), all);
    const std::string hex = model.dataAsHexText();
    ASSERT_EQ(hex.size(), 512u);
    EXPECT_EQ(hex.substr(0, 8), "00010203");
    EXPECT_EQ(hex.substr(0x41 * 2, 2), "41");
    EXPECT_EQ(hex.substr(0xE9 * 2, 2), "E9");
    EXPECT_EQ(hex.substr(508), "FEFF");
}

TEST(HexEditorModel, SelectionTextDependsOnTheField)
{
    HexEditorModel model;
    appendText(model, std::string("A\x00\xE9z", 4), false);
    model.selectBytes(0, 2, HexField::Hex);
    EXPECT_EQ(model.selectionAsText(), "41 00 E9");
    model.selectBytes(2, 0, HexField::Char);
    EXPECT_EQ(model.selectionAsText(), std::string("A\0\xE9", 3));
    model.selectAll();
    EXPECT_EQ(model.selectionEnd() - model.selectionStart(), 4);
}
