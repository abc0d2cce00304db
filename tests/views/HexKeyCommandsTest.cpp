// SPDX-License-Identifier: MIT
#include "views/HexKeyCommands.h"

#include "views/HexEditorModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::int64_t BytesPerRow = 16;
// Two rows make a page step of 32 bytes, so 40 bytes of data are enough to run into either end.
constexpr std::int64_t PageRows = 2;

// 40 bytes in rows of 16, the caret on byte 20 of the hex field.
class KeyCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<std::uint8_t> bytes(40);
        // The letters repeat after 26 bytes, so byte 26 is 'a' again.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>('a' + i % 26);
        // The caret does not follow the append; it is placed on byte 20, the fifth cell of the
        // middle row, with a row above and a shorter one (32 to 39) below.
        model.Append(bytes.data(), static_cast<std::int64_t>(bytes.size()), QString(), false);
        model.PlaceCaret(20, HexField::Hex);
    }

    // The model is changed directly, and the outcome tells the caller what else is to be done,
    // such as scrolling, redrawing or using the clipboard.
    HexKeyOutcome press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {})
    {
        return ApplyKeyCommand(model, {key, modifiers, text}, BytesPerRow, PageRows);
    }

    HexEditorModel model;
};

// A caret key pressed at one position, where it leads and how many rows the view is to scroll;
// negative rows go up.
struct MoveCase {
    const char *name;
    std::int64_t from;
    int key;
    Qt::KeyboardModifiers modifiers;
    std::int64_t to;
    std::int64_t scrollRows;
};

} // namespace

TEST_F(KeyCommand, CaretKeysMoveWithinTheDataAndPageKeysScrollFirst)
{
    // Up and down move by 16 and do nothing when that leaves the data: 30 + 16 = 46 is past the
    // end, so the caret stays at 30. The page keys move by 32 but stop in the first or last row,
    // keeping the column: 20 - 32 is before the start and gives 4, and 20 + 32 = 52 is past the
    // end and gives 36. End goes to the row's last byte, while control and End go to 40, the cell
    // after the last byte.
    const MoveCase cases[] = {
        {"left", 20, Qt::Key_Left, Qt::NoModifier, 19, 0},
        {"right", 20, Qt::Key_Right, Qt::NoModifier, 21, 0},
        {"up", 20, Qt::Key_Up, Qt::NoModifier, 4, 0},
        {"up in the first row", 3, Qt::Key_Up, Qt::NoModifier, 3, 0},
        {"down", 20, Qt::Key_Down, Qt::NoModifier, 36, 0},
        {"down past the end", 30, Qt::Key_Down, Qt::NoModifier, 30, 0},
        {"page up near the top", 20, Qt::Key_PageUp, Qt::NoModifier, 4, -PageRows},
        {"page down", 5, Qt::Key_PageDown, Qt::NoModifier, 37, PageRows},
        {"page down near the end", 20, Qt::Key_PageDown, Qt::NoModifier, 36, PageRows},
        {"home", 20, Qt::Key_Home, Qt::NoModifier, 16, 0},
        {"control home", 20, Qt::Key_Home, Qt::ControlModifier, 0, 0},
        {"end", 20, Qt::Key_End, Qt::NoModifier, 31, 0},
        {"control end", 20, Qt::Key_End, Qt::ControlModifier, 40, 0},
    };
    for (const MoveCase &step : cases) {
        SCOPED_TRACE(step.name);
        // Each case starts from its own position, whatever the one before it left behind.
        model.PlaceCaret(step.from, HexField::Hex);
        const HexKeyOutcome outcome = press(step.key, step.modifiers);
        EXPECT_TRUE(outcome.command);
        // A key that cannot move the caret, such as up in the first row, is still a command and
        // still asks for a redraw.
        EXPECT_TRUE(outcome.refresh);
        EXPECT_FALSE(outcome.dataChanged);
        EXPECT_EQ(outcome.scrollRows, step.scrollRows);
        EXPECT_EQ(model.CaretPosition(), step.to);
        EXPECT_FALSE(model.HasSelection());
    }
}

TEST_F(KeyCommand, ShiftWithACaretKeySelectsFromWhereTheCaretStood)
{
    press(Qt::Key_Right, Qt::ShiftModifier);
    press(Qt::Key_Right, Qt::ShiftModifier);
    // Byte 20 was under the caret and is the first one selected; the end, 22, is not included, so
    // two presses select two bytes.
    EXPECT_EQ(model.SelectionStart(), 20);
    EXPECT_EQ(model.SelectionEnd(), 22);
}

TEST_F(KeyCommand, DeleteUndoAndRedoChangeTheDataAndSaySo)
{
    const std::string before = model.DataAsText();
    EXPECT_TRUE(press(Qt::Key_Delete).dataChanged);
    EXPECT_EQ(model.size(), 39);
    // Control+Z undoes and, with shift added, redoes; control+Y redoes as well. The size therefore
    // goes 39, 40, 39, 40, 39.
    EXPECT_TRUE(press(Qt::Key_Z, Qt::ControlModifier).dataChanged);
    EXPECT_EQ(model.DataAsText(), before);
    EXPECT_TRUE(press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier).dataChanged);
    EXPECT_EQ(model.size(), 39);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(press(Qt::Key_Y, Qt::ControlModifier).dataChanged);
    EXPECT_EQ(model.size(), 39);

    const HexKeyOutcome nothingToRedo = press(Qt::Key_Y, Qt::ControlModifier);
    // With no step left the key still counts as a command, so it is not passed on as typing.
    EXPECT_TRUE(nothingToRedo.command);
    EXPECT_FALSE(nothingToRedo.dataChanged);
}

TEST_F(KeyCommand, ClipboardAndInsertKeysAskTheWidget)
{
    using Request = HexKeyOutcome::Request;
    // The model cannot reach the clipboard or switch the widget's mode, so these keys return a
    // request for the caller to carry out.
    const struct {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool readOnly;
        Request request;
    } cases[] = {
        {"copy", Qt::Key_C, Qt::ControlModifier, false, Request::Copy},
        {"paste", Qt::Key_V, Qt::ControlModifier, false, Request::Paste},
        {"paste by shift insert", Qt::Key_Insert, Qt::ShiftModifier, false, Request::Paste},
        {"insert mode", Qt::Key_Insert, Qt::NoModifier, false, Request::ToggleInsertMode},
        {"no insert mode while read-only", Qt::Key_Insert, Qt::NoModifier, true, Request::None},
    };
    for (const auto &step : cases) {
        SCOPED_TRACE(step.name);
        model.SetReadOnly(step.readOnly);
        const HexKeyOutcome outcome = press(step.key, step.modifiers);
        // While read-only, the Insert key is still used up as a command, though it asks for
        // nothing.
        EXPECT_TRUE(outcome.command);
        EXPECT_EQ(outcome.request, step.request);
        // The model's data is untouched, even for paste, since only the request is returned.
        EXPECT_EQ(model.size(), 40);
    }
}

TEST_F(KeyCommand, ControlASelectsAllWithoutScrollingToTheCaret)
{
    const HexKeyOutcome outcome = press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(outcome.refresh);
    // Following the caret would scroll the view away from what the user is looking at, so the
    // outcome says not to.
    EXPECT_FALSE(outcome.followCaret);
    EXPECT_EQ(model.SelectionStart(), 0);
    EXPECT_EQ(model.SelectionEnd(), 40);
}

TEST_F(KeyCommand, TabSwitchesTheFieldAndStillTypesItsCharacter)
{
    HexKeyOutcome outcome = press(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    // Not being a command leaves the key to be typed as well, while the refresh shows the caret in
    // its new field.
    EXPECT_FALSE(outcome.command);
    EXPECT_TRUE(outcome.refresh);
    EXPECT_EQ(model.CaretField(), HexField::Char);

    // The first Tab has already brought the caret into the character field, so with this lock
    // there is nowhere to go and nothing to redraw.
    model.SetFieldLock(lcCharField);
    outcome = press(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    EXPECT_FALSE(outcome.command);
    EXPECT_FALSE(outcome.refresh) << "a field lock keeps the caret where it is";
}

TEST_F(KeyCommand, CharactersAndBackspaceAreNoCommands)
{
    // Without control these keys are left to the typing path. Even Backspace deletes nothing here,
    // so the size stays 40.
    for (const int key : {int(Qt::Key_A), int(Qt::Key_Backspace), int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        const HexKeyOutcome outcome = press(key);
        EXPECT_FALSE(outcome.command) << key;
        EXPECT_FALSE(outcome.dataChanged) << key;
    }
    EXPECT_EQ(model.size(), 40);
}

TEST(TypedCharacters, AreTheKeysLatinOneTextOrItsControlCode)
{
    // For Return, Enter, Escape, Tab and Backspace the control code is typed, but the same kind of
    // code arriving only as text from another key is dropped. Control and alt suppress a letter,
    // whereas the keypad modifier does not suppress Enter. A character above 0xFF has no Latin-1
    // byte and types nothing.
    const struct {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        std::string typed;
    } cases[] = {
        {"return", Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), "\r"},
        {"keypad enter", Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"), "\r"},
        {"escape", Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"), "\x1b"},
        {"tab", Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"), "\t"},
        {"backspace", Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"), "\b"},
        {"a letter", Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), "a"},
        {"a composed pair", Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ab"), "ab"},
        {"latin-1", Qt::Key_unknown, Qt::NoModifier, QString(QChar(0xE9)), "\xE9"},
        {"beyond latin-1", Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x20AC)), ""},
        {"control letter", Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"), ""},
        {"alt letter", Qt::Key_A, Qt::AltModifier, QStringLiteral("a"), ""},
        {"a control code as text", Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\x02"), ""},
    };
    for (const auto &step : cases) {
        SCOPED_TRACE(step.name);
        // One key event can type several bytes, as the composed pair does, so the result is a list
        // that may also be empty.
        const std::vector<char> typed = TypedCharacters({step.key, step.modifiers, step.text});
        EXPECT_EQ(std::string(typed.begin(), typed.end()), step.typed);
    }
}

TEST(TypedCharacters, InUtf8AreEveryCharactersBytes)
{
    // The character outside the basic plane is two QChars in the QString but one sequence of four
    // bytes, so the halves must not be converted apart. The composed pair is 'e' and a combining
    // accent, which stay two characters and give 1 + 2 bytes.
    const struct {
        const char *name;
        QString text;
        std::string typed;
    } cases[] = {
        {"ascii", QStringLiteral("a"), "a"},
        {"latin-1", QString(QChar(0xE9)), "\xC3\xA9"},
        {"three bytes", QString(QChar(0x20AC)), "\xE2\x82\xAC"},
        {"outside the basic plane", QString::fromUtf8("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80"},
        {"a composed pair", QString::fromUtf8("e\xCC\x81"), "e\xCC\x81"},
        {"a control code as text", QStringLiteral("\x02"), ""},
    };
    for (const auto &step : cases) {
        SCOPED_TRACE(step.name);
        const std::vector<char> typed =
            TypedCharacters({Qt::Key_unknown, Qt::NoModifier, step.text}, TextEncoding::Utf8);
        EXPECT_EQ(std::string(typed.begin(), typed.end()), step.typed);
    }
    // The keys with a control code of their own give the same single byte in either encoding.
    const std::vector<char> enter =
        TypedCharacters({Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")}, TextEncoding::Utf8);
    EXPECT_EQ(std::string(enter.begin(), enter.end()), "\r");
}
