// SPDX-License-Identifier: MIT
#include "views/TMPHexEditorEx.h"
#include "views/ViewPages.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// An editor as the program's window shows it, shown at a usual size.
class HexEditorWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The character table is shared by the whole process. It is copied before the settings
        // below are applied, so that TearDown can put back what was there before.
        savedTable_ = CustomCharTable();
        ApplyWindowEditorSettings(editor);
        ApplyStartupEditorConfiguration(editor);
        // Writes a K for each character and a C for each change into one string, so a test can
        // check the order of the two. The character is recorded before it is replaced, so keys
        // holds what was typed and the data what was made of it.
        editor.OnKeyPress = [this](TMPHexEditorEx *sender, char &key) {
            EXPECT_EQ(sender, &editor);
            events += 'K';
            keys += key;
            if (replaceKey && key == replaceKey->first)
                key = replaceKey->second;
        };
        editor.OnChange = [this](TMPHexEditorEx *sender) {
            EXPECT_EQ(sender, &editor);
            events += 'C';
        };
        editor.resize(854, 600);
        editor.show();
        QApplication::setActiveWindow(&editor);
        editor.setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    }
    // Without this a table changed in one test would carry over into the next.
    void TearDown() override { CustomCharTable() = savedTable_; }

    void makeInput(TMPHLockCursorField lock = lcUnlock, bool appendLock = false)
    {
        editor.SetReadOnlyView(false);
        editor.SetInsertMode(true);
        editor.SetLockCursorAtField(lock);
        editor.SetLockCursorInAppendMode(appendLock);
        // Must come last: setting the locks does not move the caret, and only this call puts it
        // where they demand.
        editor.SettleCaret();
    }

    void append(const std::string &bytes, bool follow = true)
    {
        editor.AppendBytes(bytes.data(), static_cast<int>(bytes.size()), QString(), follow);
    }

    // Characters typed as a keyboard delivers them (Latin-1 codes).
    void typeText(const std::string &text)
    {
        for (char c : text) {
            // Through unsigned char a byte such as 0xE9 becomes 233; as a plain char it could be
            // negative and give a wrong code.
            const auto code = static_cast<unsigned char>(c);
            // Qt's key codes for letters are those of the capitals, so "a" is sent as the key 0x41
            // while the event's text keeps the small letter. Bytes from 0x80 up have no key of
            // their own here and are known by their text alone.
            const int key = code < 0x80 ? int(QChar(code).toUpper().unicode()) : int(Qt::Key_unknown);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(code)));
            QApplication::sendEvent(&editor, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(QChar(code)));
            QApplication::sendEvent(&editor, &release);
        }
    }

    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&editor, k, modifiers);
    }

    void appendAndWaitForPaint(const std::string &bytes)
    {
        // Read before the append, so that the paint the append causes is sure to count as a new
        // one.
        const long long before = editor.PaintCount();
        append(bytes);
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor.PaintCount() > before; }));
    }

    void clickCell(int position, bool charField, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The cell must be in sight for the click to hit it, so tests with much data append
        // without following or click near the top.
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, modifiers,
                          editor.CellRect(position, charField).center());
    }

    TMPHexEditorEx editor;
    std::string events;
    std::string keys;
    // While this is empty the handler passes every character on as it came.
    std::optional<std::pair<char, char>> replaceKey;
    TMPHCharTable savedTable_{};
};

} // namespace

TEST_F(HexEditorWidget, KeyHandlerSeesEveryCharacterFirstAndMayChangeIt)
{
    makeInput(lcCharField);
    replaceKey = std::make_pair('a', 'b');
    typeText("a");
    key(Qt::Key_Return);
    key(Qt::Key_Escape);
    typeText("z");
    // The first key is recorded as "a" although "b" is stored, since the handler notes it before
    // changing it.
    EXPECT_EQ(keys, "a\r\x1bz");
    // Enter and Escape are seen but not stored; each stored byte follows its key.
    EXPECT_EQ(events, "KCKKKC");
    EXPECT_EQ(editor.DataAsText(), "bz");
}

TEST_F(HexEditorWidget, HexDigitsTypedIntoAnEmptyEditorMakeBytes)
{
    makeInput(lcHexField);
    typeText("1B0D");
    EXPECT_EQ(editor.DataAsHexText(), "1B0D");
    EXPECT_EQ(editor.ByteCount(), 2);
    // Each digit is a change of its own, as the first one already makes a byte that the second
    // completes. Four digits therefore give four changes but two bytes.
    EXPECT_EQ(events, "KCKCKCKC");
    events.clear();
    typeText("G.");
    // Characters that are no hex digits still reach the handler but change nothing in the hex
    // field.
    EXPECT_EQ(events, "KK");
    EXPECT_EQ(editor.ByteCount(), 2);
}

TEST_F(HexEditorWidget, HighCharacterTypedIntoTheCharFieldIsStoredAsItsByte)
{
    makeInput(lcCharField);
    // Sent without a real key code, so it can be stored only if the editor goes by the event's
    // text.
    typeText("\xE9");
    EXPECT_EQ(editor.DataAsHexText(), "E9");
    EXPECT_EQ(editor.DataAsText(), "\xE9");
    EXPECT_TRUE(editor.ByteChanged(0));
}

TEST_F(HexEditorWidget, ReadOnlyViewTakesNoKeysButGrowsByAppends)
{
    editor.SetReadOnlyView(true);
    editor.SetInsertMode(true);
    editor.SetLockCursorAtField(lcCharField);
    editor.SettleCaret();
    typeText("ab");
    EXPECT_EQ(editor.ByteCount(), 0);
    append("AB");
    key(Qt::Key_Backspace);
    // Undo and Insert pass without a K in the record, and both leave the data and the insert mode
    // as they were.
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Insert);
    EXPECT_EQ(editor.DataAsText(), "AB");
    EXPECT_TRUE(editor.InsertMode());
    EXPECT_EQ(events, "KKCK"); // two keys ignored, one append, then Backspace's character
}

TEST_F(HexEditorWidget, AppendOfNothingIsSilentWhileClearingAlwaysReports)
{
    const char byte = 'x';
    editor.AppendBytes(&byte, 0, QString(), true);
    // Null data is taken as nothing even when the count says 5.
    editor.AppendBytes(nullptr, 5, QString(), true);
    EXPECT_EQ(events, "");
    editor.ClearData();
    EXPECT_EQ(events, "C");
    append("abc");
    editor.ClearData();
    // One C for clearing the empty editor, one for the append and one for the second clearing.
    EXPECT_EQ(events, "CCC");
    EXPECT_EQ(editor.ByteCount(), 0);
    // Clearing cannot be undone: the history goes with the data.
    EXPECT_FALSE(editor.CanUndo());
}

struct ReadCase {
    int start;
    int count;
    bool fits;
};

class HexEditorRead : public HexEditorWidget, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(HexEditorRead, ReadsInsideTheDataOnly)
{
    append("0123");
    const ReadCase c = GetParam();
    // Filled with a known character, so that a refused read can be shown to have written nothing.
    std::vector<char> buffer(8, '_');
    if (c.fits) {
        editor.ReadBytes(buffer.data(), c.start, c.count);
        EXPECT_EQ(
            std::string(buffer.data(), static_cast<std::size_t>(c.count)),
            std::string("0123").substr(static_cast<std::size_t>(c.start), static_cast<std::size_t>(c.count)));
        return;
    }
    try {
        editor.ReadBytes(buffer.data(), c.start, c.count);
        // Returns from the test at once, so a read that wrongly succeeds is reported with its
        // range.
        FAIL() << "no error for " << c.start << "," << c.count;
    } catch (const EMPHexEditor &error) {
        EXPECT_STREQ(error.what(), "Data position/length out of data bounds");
    }
    EXPECT_EQ(buffer[0], '_');
}

// The data is four bytes long. Starting at 4 is allowed for a count of 0 but not for 1. In the
// last case 3 + 2147483647 does not fit in an int, so a bounds check that simply adds the two
// would overflow.
INSTANTIATE_TEST_SUITE_P(Ranges, HexEditorRead,
                         ::testing::Values(ReadCase{0, 4, true}, ReadCase{1, 2, true}, ReadCase{4, 0, true},
                                           ReadCase{0, 5, false}, ReadCase{4, 1, false},
                                           ReadCase{-1, 1, false}, ReadCase{2, -1, false},
                                           ReadCase{3, 2147483647, false}));

TEST_F(HexEditorWidget, AutomaticCharacterModeAddsAtTheEndAfterAClickInTheMiddle)
{
    // With the append lock on, neither click below moves the place of typing: the "X" goes behind
    // the six bytes, and the caret ends at 7, one past the last byte.
    makeInput(lcCharField, true);
    typeText("abcdef");
    clickCell(2, true);
    clickCell(3, false);
    typeText("X");
    EXPECT_EQ(editor.DataAsText(), "abcdefX");
    EXPECT_EQ(editor.CaretPosition(), 7);
    EXPECT_TRUE(editor.CaretInCharField());
}

TEST_F(HexEditorWidget, ManualModesInsertAtTheClickedByteOfTheLockedField)
{
    makeInput(lcHexField);
    typeText("0102");
    // Without the append lock a click does choose the place.
    clickCell(1, true); // a click into the char field lands on the same byte in the hex field
    EXPECT_FALSE(editor.CaretInCharField());
    EXPECT_EQ(editor.CaretPosition(), 1);
    typeText("FF");
    // The two digits make one new byte in front of the old byte 1, which moves on to position 2.
    EXPECT_EQ(editor.DataAsHexText(), "01FF02");
}

struct NavigationCase {
    const char *name;
    int start;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int caret;
};

class HexEditorNavigation : public HexEditorWidget, public ::testing::WithParamInterface<NavigationCase> {};

TEST_P(HexEditorNavigation, MovesTheCaret)
{
    const NavigationCase &c = GetParam();
    editor.SetReadOnlyView(true);
    // Appended without following, so the view stays at the top and the start cells can be clicked.
    append(std::string(1000, 'q'), false);
    clickCell(c.start, false);
    // If the click missed, the key would start from another byte and the result would mean
    // nothing.
    ASSERT_EQ(editor.CaretPosition(), c.start);
    key(c.key, c.modifiers);
    EXPECT_EQ(editor.CaretPosition(), c.caret);
}

// A row holds 16 bytes, so 17 and 21 lie in the row from 16 to 31. Down adds 16 (17 to 33) and Up
// takes 16 away (17 to 1). On the first row Up does nothing and keeps the caret at 5. The end of
// the data is 1000, the place behind the last byte 999.
INSTANTIATE_TEST_SUITE_P(
    Keys, HexEditorNavigation,
    ::testing::Values(
        NavigationCase{"Right", 17, Qt::Key_Right, {}, 18}, NavigationCase{"Left", 17, Qt::Key_Left, {}, 16},
        NavigationCase{"LeftAtStart", 0, Qt::Key_Left, {}, 0},
        NavigationCase{"Down", 17, Qt::Key_Down, {}, 33}, NavigationCase{"Up", 17, Qt::Key_Up, {}, 1},
        NavigationCase{"UpOnFirstRow", 5, Qt::Key_Up, {}, 5},
        NavigationCase{"Home", 21, Qt::Key_Home, {}, 16}, NavigationCase{"End", 21, Qt::Key_End, {}, 31},
        NavigationCase{"DataStart", 21, Qt::Key_Home, Qt::ControlModifier, 0},
        NavigationCase{"DataEnd", 21, Qt::Key_End, Qt::ControlModifier, 1000}),
    [](const auto &test) { return std::string(test.param.name); });

TEST_F(HexEditorWidget, PageKeysMoveByWhatTheViewShows)
{
    editor.SetReadOnlyView(true);
    append(std::string(16 * 200, 'q'), false);
    clickCell(3, false);
    key(Qt::Key_PageDown);
    const int moved = editor.CaretPosition() - 3;
    // A page is a whole number of rows, so the caret keeps its column.
    EXPECT_EQ(moved % 16, 0);
    EXPECT_GT(moved / 16, 10); // a page of rows, however tall the font
    // The view scrolls by as many rows as the caret moves, which keeps the caret at the same
    // height.
    EXPECT_EQ(editor.TopRow(), moved / 16);
    key(Qt::Key_PageUp);
    EXPECT_EQ(editor.CaretPosition(), 3);
    EXPECT_EQ(editor.TopRow(), 0);
    key(Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_PageDown);
    // At the end of the data another page down changes nothing.
    EXPECT_EQ(editor.CaretPosition(), 16 * 200);
}

TEST_F(HexEditorWidget, TabSwitchesFieldsUnlessLocked)
{
    editor.SetReadOnlyView(true);
    append("abcdef");
    clickCell(2, false);
    key(Qt::Key_Tab);
    EXPECT_TRUE(editor.CaretInCharField());
    EXPECT_EQ(editor.CaretPosition(), 2);
    key(Qt::Key_Tab);
    EXPECT_FALSE(editor.CaretInCharField());
    // The key handler sees Tab as a character even though it only moves the caret, and even in a
    // read-only view.
    EXPECT_EQ(keys, "\t\t");

    editor.SetLockCursorAtField(lcHexField);
    key(Qt::Key_Tab);
    EXPECT_FALSE(editor.CaretInCharField());
}

TEST_F(HexEditorWidget, ShiftSelectsAndCopyTakesTheFieldsForm)
{
    editor.SetReadOnlyView(true);
    // The literal is cut in two because C and D are hex digits: in one piece they would be read as
    // part of the escape after "AB".
    append(std::string("AB\x01"
                       "CD",
                       5));
    clickCell(0, false);
    // Three steps from byte 0 select bytes 0 to 2; the byte the caret has come to is not among
    // them.
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(editor.SelectionStart(), 0);
    EXPECT_EQ(editor.SelectionCount(), 3);
    key(Qt::Key_C, Qt::ControlModifier);
    // The field with the caret decides the form: pairs of digits with blanks between them here,
    // the characters themselves in the other field below.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("41 42 01"));
    key(Qt::Key_Tab);
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(editor.SelectionCount(), 5);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1("AB\x01"
                                                                     "CD",
                                                                     5));
}

TEST_F(HexEditorWidget, DraggingTheMouseSelects)
{
    editor.SetReadOnlyView(true);
    append(std::string(64, 'm'));
    QTest::mousePress(editor.viewport(), Qt::LeftButton, {}, editor.CellRect(18, false).center());
    // A move has to come between press and release, as in a real drag.
    QTest::mouseMove(editor.viewport(), editor.CellRect(35, false).center());
    QTest::mouseRelease(editor.viewport(), Qt::LeftButton, {}, editor.CellRect(35, false).center());
    EXPECT_EQ(editor.SelectionStart(), 18);
    // Both end bytes are included: 35 - 18 + 1 = 18. The caret stays on byte 35 and does not step
    // behind it.
    EXPECT_EQ(editor.SelectionCount(), 18);
    EXPECT_EQ(editor.CaretPosition(), 35);
}

TEST_F(HexEditorWidget, DeletingUndoingAndRedoingByKeys)
{
    makeInput(lcCharField);
    typeText("abcd");
    events.clear();
    key(Qt::Key_Backspace);
    EXPECT_EQ(editor.DataAsText(), "abc");
    // Puts the caret on byte 0, so that Delete takes the "a" and not a byte at the end.
    key(Qt::Key_Home);
    key(Qt::Key_Delete);
    EXPECT_EQ(editor.DataAsText(), "bc");
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor.DataAsText(), "abc");
    // With Shift the undo key redoes, so the "a" is deleted again.
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor.DataAsText(), "bc");
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier);
    // The first undo brings back the "a" that Delete took, the second the "d" that Backspace took.
    EXPECT_EQ(editor.DataAsText(), "abcd");
    // Backspace's character reaches the key handler before it deletes; every change is reported.
    EXPECT_EQ(events, "KCCCCCC");
}

TEST_F(HexEditorWidget, BackspaceIsSeenByTheKeyHandlerBeforeItDeletes)
{
    makeInput(lcCharField, true);
    typeText("ab");
    std::string dataSeen;
    // The recording handler is kept and called from the new one, so events, keys and replaceKey go
    // on working.
    auto recordKeys = editor.OnKeyPress;
    editor.OnKeyPress = [&](TMPHexEditorEx *sender, char &k) {
        dataSeen = editor.DataAsText();
        recordKeys(sender, k);
    };
    events.clear();
    key(Qt::Key_Backspace);
    // The handler still found both bytes, so the deletion comes after it returns.
    EXPECT_EQ(dataSeen, "ab");
    EXPECT_EQ(editor.DataAsText(), "a");
    EXPECT_EQ(events, "KC");
    // A handler that swallows the character keeps the byte.
    replaceKey = std::make_pair('\b', '\0');
    // The handler now turns the backspace character into a zero, which cancels the key: a K is
    // recorded but no C.
    key(Qt::Key_Backspace);
    EXPECT_EQ(editor.DataAsText(), "a");
    EXPECT_EQ(events, "KCK");
}

TEST_F(HexEditorWidget, InsertKeyTogglesOverwriting)
{
    makeInput(lcCharField);
    typeText("abc");
    key(Qt::Key_Home);
    key(Qt::Key_Insert);
    EXPECT_FALSE(editor.InsertMode());
    typeText("XY");
    // "X" and "Y" replace "a" and "b" and leave the caret on byte 2, so the "Z" inserted next
    // lands before "c".
    EXPECT_EQ(editor.DataAsText(), "XYc");
    key(Qt::Key_Insert);
    typeText("Z");
    EXPECT_EQ(editor.DataAsText(), "XYZc");
}

TEST_F(HexEditorWidget, MoveCaretToFieldNeedsDataAndTheOtherField)
{
    // With no data there is no byte to stand on, so the caret stays in the hex field.
    editor.MoveCaretToField(true);
    EXPECT_FALSE(editor.CaretInCharField());
    append("abcdef", false);
    clickCell(3, false);
    editor.MoveCaretToField(true);
    EXPECT_TRUE(editor.CaretInCharField());
    // Only the field changes; the caret keeps its byte in both directions.
    EXPECT_EQ(editor.CaretPosition(), 3);
    editor.MoveCaretToField(false);
    EXPECT_FALSE(editor.CaretInCharField());
    EXPECT_EQ(editor.CaretPosition(), 3);
}

TEST_F(HexEditorWidget, MoveCaretToItsOwnFieldLeavesAScrolledViewAlone)
{
    editor.SetReadOnlyView(true);
    append(std::string(16 * 200, 'v'));
    const int bottom = editor.TopRow();
    // The scroll bar gets its new value only while events run; setting 5 before that could be
    // overridden or clamped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.verticalScrollBar()->value() == bottom; }));
    editor.verticalScrollBar()->setValue(5);
    editor.MoveCaretToField(false); // the caret is in the hex field already
    EXPECT_EQ(editor.TopRow(), 5);
    editor.MoveCaretToField(true);
    // A real change of field brings the caret into sight, and the caret is still behind the last
    // byte.
    EXPECT_EQ(editor.TopRow(), bottom);
    EXPECT_TRUE(editor.CaretInCharField());
}

TEST_F(HexEditorWidget, AStrayInsertKeyNeverSilencesTypingAtTheEnd)
{
    makeInput(lcCharField, true); // the automatic character mode's locks
    key(Qt::Key_Insert);
    // Overwriting is on from here, yet there is no byte at the end to overwrite. Typing must still
    // add there, even after the click on byte 0.
    ASSERT_FALSE(editor.InsertMode());
    typeText("ab");
    clickCell(0, true);
    typeText("c");
    EXPECT_EQ(editor.DataAsText(), "abc");
    EXPECT_EQ(events, "KCKCKC");
}

TEST_F(HexEditorWidget, SettleCaretAppliesTheStartUpLocks)
{
    editor.SetLockCursorAtField(lcCharField);
    editor.SetLockCursorInAppendMode(true);
    // Neither lock moves the caret by itself, not even in an empty editor.
    EXPECT_FALSE(editor.CaretInCharField());
    editor.SettleCaret();
    EXPECT_TRUE(editor.CaretInCharField());
    EXPECT_EQ(editor.CaretPosition(), 0);
}

TEST_F(HexEditorWidget, AppendsFollowOnlyWhenTheCaretFollows)
{
    editor.SetReadOnlyView(true);
    append(std::string(16 * 200, 'r'));
    // The append followed the caret to the end, so this is the top row when the last rows are in
    // sight.
    const int bottom = editor.TopRow();
    EXPECT_GT(bottom, 150);
    EXPECT_EQ(editor.CaretPosition(), 16 * 200);
    // The user scrolls up to read older rows, once the view shows the new
    // ones; data without the caret leaves them there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.verticalScrollBar()->value() == bottom; }));
    editor.verticalScrollBar()->setValue(10);
    append(std::string(16 * 50, 's'), false);
    EXPECT_EQ(editor.TopRow(), 10);
    append(std::string(16 * 50, 't'), true);
    // Both appends added 50 rows, so the end lies 100 rows lower, although the view followed only
    // the second.
    EXPECT_EQ(editor.TopRow(), bottom + 100);
}

TEST_F(HexEditorWidget, PaintsTheAppendedBytesPromptly)
{
    editor.SetReadOnlyView(true);
    // Gives paints still due from showing the window time to happen, so they are not taken for the
    // paint of the append.
    QTest::qWait(50);
    const long long before = editor.PaintCount();
    const QRect firstCell = editor.CellRect(0, false);
    // Position 20 is in the second row, while the data ends at position 7; a cell has its
    // rectangle even where no byte is.
    const QRect beyondData = editor.CellRect(20, false);
    append(std::string(8, '\xFF'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.PaintCount() > before; }));
    const QImage image = editor.viewport()->grab().toImage();
    auto lightPixels = [&](const QRect &cell) {
        int count = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                count += qGray(image.pixel(x, y)) > 128 ? 1 : 0;
        return count;
    };
    EXPECT_GT(lightPixels(firstCell), 5);  // "FF" drawn in near white on black
    EXPECT_EQ(lightPixels(beyondData), 0); // nothing where no byte is
}

// Records the region each paint of the viewport covers.
class PaintRecorder : public QObject {
public:
    // The filter sees each event before the viewport does. Qt drops it by itself when the recorder
    // is destroyed.
    explicit PaintRecorder(QWidget *viewport) { viewport->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        // Returning true would keep the paint from the viewport, and nothing would be drawn.
        return false;
    }
    // Regions add up over all paints, so rows drawn in separate paints are found as well.
    QRegion painted;
};

TEST_F(HexEditorWidget, AnAppendRepaintsOnlyTheRowsItChanged)
{
    editor.SetReadOnlyView(true);
    // 94 bytes fill rows 0 to 4 and leave two places free in row 5. The recorder is made only
    // after this has been painted, so it sees nothing of the first drawing.
    appendAndWaitForPaint(std::string(16 * 5 + 14, 'a'));
    PaintRecorder recorder(editor.viewport());
    // Of the four bytes, two go to positions 94 and 95 and two to 96 and 97.
    appendAndWaitForPaint("bcde"); // fills row 5 and starts row 6, gutter and all
    const QRect row5 = editor.CellRect(16 * 5, false);
    const QRect row6 = editor.CellRect(16 * 6, true);
    EXPECT_TRUE(recorder.painted.contains(QRect(0, row5.top(), editor.viewport()->width(), row5.height())));
    EXPECT_TRUE(recorder.painted.contains(QRect(0, row6.top(), editor.viewport()->width(), row6.height())));
    EXPECT_FALSE(recorder.painted.intersects(editor.CellRect(16 * 4, false)));
    EXPECT_FALSE(recorder.painted.intersects(editor.CellRect(16 * 8, false)));
    // Takes in the gutter too, which a check of single cells would miss.
    EXPECT_FALSE(recorder.painted.intersects(QRect(0, 0, editor.viewport()->width(), row5.top())));
}

TEST_F(HexEditorWidget, RowsDrawnInPartsLookAsAWholeRepaint)
{
    editor.SetReadOnlyView(true);
    std::string data;
    // Steps of 7 wrap around in a byte and run through all 256 values, so neighbouring rows differ
    // and a row moved to the wrong place shows.
    for (int i = 0; i < 16 * 60; ++i)
        data += static_cast<char>(i * 7);
    // Appends of a few rows each scroll the view by less than its height.
    for (std::size_t done = 0; done < data.size(); done += 40)
        appendAndWaitForPaint(data.substr(done, 40));
    // Without any scrolling, moved rows would not have been tested at all.
    ASSERT_GT(editor.TopRow(), 0);
    QScreen *screen = QGuiApplication::primaryScreen();
    // Reads the pixels that stand on the screen. Grabbing the widget instead would draw it afresh
    // and hide faults left by partial drawing.
    const QImage inParts = screen->grabWindow(editor.winId()).toImage();
    // Draws the whole viewport before it returns, so the second picture needs no wait.
    editor.viewport()->repaint();
    const QImage whole = screen->grabWindow(editor.winId()).toImage();
    // Two null images would compare as equal and let the test pass without a picture.
    ASSERT_FALSE(whole.isNull());
    EXPECT_TRUE(inParts == whole);
}

TEST_F(HexEditorWidget, DroppedTextIsInsertedAsHexOrAsCharacters)
{
    makeInput();
    typeText("0000");
    // Sends the drag's entry before the drop, in the order of a real drag. The point alone decides
    // the byte and the field, and so how the text is read.
    auto drop = [&](const QString &text, int position, bool charField) {
        QMimeData mime;
        mime.setText(text);
        const QPointF point = editor.CellRect(position, charField).center();
        QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor.viewport(), &enter);
        QDropEvent event(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor.viewport(), &event);
    };
    drop(QStringLiteral("a1 B2, c"), 1, false); // pairs of digits; a lone one is dropped
    EXPECT_EQ(editor.DataAsHexText(), "00A1B200");
    drop(QString::fromLatin1("Z\xE9") + QChar(0x20AC), 0, true); // no byte for the euro sign
    EXPECT_EQ(editor.DataAsHexText(), "5AE900A1B200");
    // Four typed digits give four pairs of K and C. Each drop adds a single C however many bytes
    // it brings, and its characters do not go through the key handler.
    EXPECT_EQ(events, "KCKCKCKCCC");

    editor.SetReadOnlyView(true);
    drop(QStringLiteral("FF"), 0, false);
    // In a read-only view the same drop leaves the six bytes as they are.
    EXPECT_EQ(editor.ByteCount(), 6);
}

TEST_F(HexEditorWidget, MalformedOffsetFormatIsRefusedAndTheOldOneKept)
{
    editor.SetOffsetFormat(QStringLiteral("8!10:|:"));
    // The refusal is an exception, and the format set before is still in force after it.
    EXPECT_THROW(editor.SetOffsetFormat(QStringLiteral("8!10")), EMPHexEditor);
    EXPECT_EQ(editor.OffsetFormat(), QStringLiteral("8!10:|:"));
}
