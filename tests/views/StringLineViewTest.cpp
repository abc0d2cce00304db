// SPDX-License-Identifier: MIT
#include "views/LineCells.h"
#include "views/StringLineView.h"
#include "views/ViewPages.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/support/RecordingSink.h"
#include "support/ShownText.h"

#include <algorithm>
#include <string>

#include <ctime>

namespace {

// Drives the line view with real clicks, keys and scroll bar moves, then drives the page around it
// with received blocks. The first fixture adds lines straight to a shown view and checks
// following, selection, paging, drawing and accessibility. The second sends bytes through the
// page, which turns them into lines for its view and fills the end flag and line count boxes. The
// view takes in lines at once but brings its scroll bar and pixels up to date later, so tests that
// depend on those wait first or run pending events. Copied text and drawn text may differ from the
// stored lines, and several tests compare the three.
class LineViewWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(600, 300);
        view.show();
        QApplication::setActiveWindow(&view);
        view.setFocus();
        // A failed assertion in SetUp skips the test body, so no test sends keys or clicks to a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // Adds the lines from up to but not including to, each with its own number as text, so a
    // line's text tells its index.
    void addLines(int from, int to)
    {
        for (int i = from; i < to; ++i) {
            const std::string line = "line " + std::to_string(i);
            view.AddLine(line.data(), line.size());
        }
    }

    // Waits until the view shows what it holds, as a user would see it.
    void waitUntilShown()
    {
        // TopLine is right as soon as lines are added, but the scroll bar's value catches up only
        // while events run. A failure here returns from this helper alone; the test goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.verticalScrollBar()->value() == view.TopLine(); }));
        QApplication::processEvents();
    }

    void click(std::int64_t line, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The line must be in sight, or its rectangle lies outside the viewport and the click
        // misses.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, view.LineRect(line).center());
    }

    // Whole lines only: the division drops a last line that is partly in sight.
    int linesInSight() const { return view.viewport()->height() / view.LineRect(0).height(); }

    StringLineView view;
};

TEST_F(LineViewWidget, FollowsNewLinesAtTheBottomAndStaysWhereTheUserReads)
{
    addLines(0, 200);
    EXPECT_TRUE(view.FollowsEnd());
    EXPECT_EQ(view.TopLine(), 200 - linesInSight());
    waitUntilShown();

    // The scroll bar clamps a value to its range, so the wait above must come first or 10 might
    // not be reachable yet.
    view.verticalScrollBar()->setValue(10); // the user scrolls up to read
    EXPECT_FALSE(view.FollowsEnd());
    addLines(200, 300);
    EXPECT_EQ(view.TopLine(), 10);
    waitUntilShown();
    EXPECT_EQ(view.verticalScrollBar()->value(), 10);

    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier); // back to the last line: following again
    EXPECT_TRUE(view.FollowsEnd());
    addLines(300, 310);
    EXPECT_EQ(view.TopLine(), 310 - linesInSight());
}

TEST_F(LineViewWidget, SelectedLinesAreCopiedJoinedByLineBreaks)
{
    addLines(0, 10);
    waitUntilShown();
    click(2);
    click(4, Qt::ShiftModifier);
    EXPECT_EQ(view.SelectedText(), "line 2\nline 3\nline 4");
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("line 2\nline 3\nline 4"));

    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view.SelectionFirst(), 2);
    EXPECT_EQ(view.SelectionLast(), 5);
    // Without Shift the selection shrinks to one line, the one above the moving end: from 5 up to
    // 4.
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_EQ(view.SelectedText(), "line 4");

    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.SelectionFirst(), 0);
    EXPECT_EQ(view.SelectionLast(), 9);

    view.Clear();
    EXPECT_FALSE(view.HasSelection());
    EXPECT_EQ(view.SelectedText(), "");
}

TEST_F(LineViewWidget, PageKeysMoveByTheLinesInSight)
{
    addLines(0, 500);
    waitUntilShown();
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view.TopLine(), 0);
    QTest::keyClick(&view, Qt::Key_PageDown);
    EXPECT_EQ(view.TopLine(), linesInSight());
    EXPECT_FALSE(view.FollowsEnd());
    QTest::keyClick(&view, Qt::Key_PageUp);
    EXPECT_EQ(view.TopLine(), 0);
}

// A byte without a character of its own is held as 0x7F: it takes its cell
// and leaves a mark there, and the characters after it keep their columns.
TEST_F(LineViewWidget, AByteWithoutACharacterTakesItsCellAndShowsAMark)
{
    // The second line is the measure for the third: both have three cells between P and Q, once
    // blank and once marked.
    for (const std::string &line : {std::string("PQ"), std::string("P   Q"), std::string("P\x7F\x7F\x7FQ")})
        view.AddLine(line.data(), line.size());
    waitUntilShown();
    const QImage image = view.viewport()->grab().toImage();
    // Taken two pixels from the right edge of the first row, where the short line "PQ" draws
    // nothing.
    const QRgb background = image.pixel(image.width() - 2, view.LineRect(0).center().y());
    // Pixels drawn in a line's row, and the rightmost of them.
    auto ink = [&](std::int64_t line, int &rightmost) {
        // Cut to the image, as pixel must not be asked for a point outside it.
        const QRect row = view.LineRect(line).intersected(image.rect());
        int count = 0;
        rightmost = -1;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x)
                if (image.pixel(x, y) != background) {
                    ++count;
                    rightmost = std::max(rightmost, x);
                }
        return count;
    };
    int endTogether = 0, endSpaced = 0, endMarked = 0;
    ink(0, endTogether);
    const int spaced = ink(1, endSpaced);
    const int marked = ink(2, endMarked);
    // Shows that blank cells do push Q to the right; otherwise the next check would prove nothing.
    EXPECT_GT(endSpaced, endTogether);
    EXPECT_EQ(endMarked, endSpaced) << "Q is drawn in its own column";
    // Both rows draw the same P and Q, so the extra pixels can come only from the marks.
    EXPECT_GT(marked, spaced) << "the three cells between P and Q show a mark";
}

TEST_F(LineViewWidget, ScreenReadersReadTheLinesInSight)
{
    view.setAccessibleName(QStringLiteral("String View"));
    addLines(0, 100);
    waitUntilShown();
    view.verticalScrollBar()->setValue(40);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("String View"));
    EXPECT_TRUE(accessible->state().readOnly);
    const QString value = accessible->text(QAccessible::Value);
    EXPECT_TRUE(value.startsWith(QStringLiteral("line 40\nline 41\n"))) << value.left(40).toStdString();
    // The spoken text also holds a last line that is only partly in sight, so a remainder in the
    // height adds one line. Line breaks are one fewer than lines, hence the + 1.
    EXPECT_EQ(value.count(QLatin1Char('\n')) + 1,
              linesInSight() + (view.viewport()->height() % view.LineRect(0).height() ? 1 : 0));
}

// The String View page as the receive path drives it.
class StringViewPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        page.Connect(clear, sink);
        // Received bytes reach the view only while this box is checked.
        page.chkSyncStringView->setChecked(true);
    }

    void receive(const std::string &bytes)
    {
        page.ReceivedBlock(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                           static_cast<std::int32_t>(bytes.size()));
    }

    StringViewPage page;
    QAction clear{QStringLiteral("Clear")};
    RecordingSink sink;
};

TEST_F(StringViewPageTest, LinesEndFlagAndRxLine)
{
    EXPECT_EQ(page.edtEndOfString->text(), QString());
    EXPECT_EQ(page.edtRXLine->text(), QString());
    receive("AB\r");
    receive("\nCD\r\nE");
    // The LF that opens the second block ends an empty line, which gives the three lines "AB", ""
    // and "CD". The "E" stays pending and is not counted.
    EXPECT_EQ(page.edtStringView->Lines().Text(0, 2, "|"), "AB||CD");
    EXPECT_TRUE(Shows(page.edtEndOfString, QStringLiteral("0x0D0A")));
    EXPECT_TRUE(Shows(page.edtRXLine, QStringLiteral("3")));
}

TEST_F(StringViewPageTest, ClearEmptiesTheViewButKeepsThePendingLine)
{
    receive("one\r\nAB");
    clear.trigger();
    EXPECT_EQ(page.edtStringView->LineCount(), 0);
    EXPECT_EQ(page.edtRXLine->text(), QString());
    EXPECT_EQ(page.edtEndOfString->text(), QString());
    receive("XY"); // no line end: End Flag stays empty
    EXPECT_EQ(page.edtEndOfString->text(), QString());
    receive("\r");
    EXPECT_EQ(page.edtStringView->Lines().Line(0), "ABXY");
    EXPECT_TRUE(Shows(page.edtRXLine, QStringLiteral("1")));
    EXPECT_TRUE(sink.errors.empty());
}

TEST_F(StringViewPageTest, UncheckedSyncLeavesTheViewAndThePendingLineAlone)
{
    receive("AB");
    page.chkSyncStringView->setChecked(false);
    // This whole block is passed over, its line end too, so the "AB" from before is still pending
    // when "EF" arrives.
    receive("CD\r\n");
    EXPECT_EQ(page.edtStringView->LineCount(), 0);
    page.chkSyncStringView->setChecked(true);
    receive("EF\n");
    EXPECT_EQ(page.edtStringView->Lines().Line(0), "ABEF");
}

} // namespace

namespace {

TEST_F(StringViewPageTest, TimeColumnShowsWhenEachLineFinishedAndIsNotSaved)
{
    // The column shows local time, so the zone is fixed to make the expected texts hold
    // everywhere; tzset makes the C library read the new value.
    qputenv("TZ", "UTC");
    tzset();
    // Comes to 3723004 milliseconds.
    std::int64_t now = ((1 * 60 + 2) * 60 + 3) * 1000 + 4; // 01:02:03.004 on the first day
    // The clock reads now by reference, so raising the variable moves the view's time.
    page.edtStringView->SetClock([&now] { return now; });
    receive("old\r\n");
    // Adds 60.996 seconds: 01:02:03.004 becomes 01:03:04.000, which also checks the carry from
    // milliseconds into seconds.
    now += 60 * 1000 + 996;
    receive("new\r\n");
    EXPECT_EQ(page.edtStringView->ShownLine(0), "old");
    page.chkTime->setChecked(true); // shown for lines that came before, too
    EXPECT_EQ(page.edtStringView->ShownLine(0), "01:02:03.004 old");
    EXPECT_EQ(page.edtStringView->ShownLine(1), "01:03:04.000 new");
    page.edtStringView->SelectAll();
    // Selected text takes the times along while the column is shown, though the stored lines stay
    // without them.
    EXPECT_EQ(page.edtStringView->SelectedText(), "01:02:03.004 old\n01:03:04.000 new");
    EXPECT_EQ(page.edtStringView->Lines().Text(0, 1, "|"), "old|new"); // what a save writes
    page.chkTime->setChecked(false);
    EXPECT_EQ(page.edtStringView->SelectedText(), "old\nnew");
    // The zone belongs to the whole process and would otherwise stay set for the tests that
    // follow.
    qunsetenv("TZ");
    tzset();
}

// "Terminal escapes" changes only what is drawn: the prompt's sequences are
// hidden and its colours drawn, while the lines and what is copied or saved
// keep every sequence as the box unchecked shows it.
TEST_F(StringViewPageTest, TerminalEscapesHideSequencesAndDrawColoursButKeepTheBytes)
{
    const std::string prompt = "\x1B[?2004h\x1B[01;32muser@dev\x1B[00m:\x1B[01;34m~\x1B[00m$ ";
    const std::string plain = "\x7F[?2004h\x7F[01;32muser@dev\x7F[00m:\x7F[01;34m~\x7F[00m$ ";
    StringLineView &view = *page.edtStringView;
    EXPECT_FALSE(page.chkTerminalEscapes->isChecked());
    page.chkTerminalEscapes->setChecked(true);
    // A sequence cut between two blocks.
    receive(prompt.substr(0, 12));
    // The first twelve bytes end after ESC [ 0 1, inside the first colour sequence, and this block
    // goes on with ";32m". The second prompt has no line end and stays pending.
    receive(prompt.substr(12) + "ls\r\n" + prompt);
    ASSERT_EQ(view.LineCount(), 1);
    const QString drawn = QStringLiteral("user@dev:~$ ls\nuser@dev:~$ ");
    EXPECT_EQ(view.VisibleText(), drawn);
    const std::vector<LineCell> cells = view.DrawnCells(0, 0, 100);
    // Only what is drawn takes cells: "user@dev:~$ ls" has 14, with "~" in cell 9 and "$" in cell
    // 10.
    ASSERT_EQ(cells.size(), 14u);
    EXPECT_EQ(cells[0].style, (TextStyle{0x00FF00, TextStyle::DefaultColour, true, false}));
    EXPECT_EQ(cells[9].style, (TextStyle{0x5C5CFF, TextStyle::DefaultColour, true, false}));
    EXPECT_EQ(cells[10].style, TextStyle());

    view.SelectAll();
    // The selection holds finished lines only, so the pending prompt is not part of it.
    EXPECT_EQ(view.SelectedText(), plain + "ls");
    EXPECT_EQ(view.Lines().Text(0, 0, "\n"), plain + "ls"); // what a save writes

    // The bright green of "user@dev" is drawn, in the line and in the pending line.
    page.resize(700, 300);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    view.Clear(); // the prompt pending stays, and ends as the first line
    receive("\r\n");
    ASSERT_EQ(view.LineCount(), 1);
    receive(prompt);
    QApplication::processEvents();
    const QImage image = view.viewport()->grab().toImage();
    auto greenIn = [&](std::int64_t line) {
        // With one finished line, row 1 is where the pending line is drawn.
        const QRect row = view.LineRect(line).intersected(image.rect());
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x)
                if (image.pixel(x, y) == qRgb(0x00, 0xFF, 0x00))
                    return true;
        return false;
    };
    EXPECT_TRUE(greenIn(0));
    EXPECT_TRUE(greenIn(1)) << "the pending prompt keeps its colours";

    page.chkTerminalEscapes->setChecked(false);
    // Lines received while the box was checked change as well, because they kept their ESC bytes
    // and only the drawing differs.
    EXPECT_EQ(view.VisibleText(), QString::fromLatin1(plain + "\n" + plain));
}

// In UTF-8 a character cut between blocks shows once whole, an ill-formed
// byte as U+FFFD; the line keeps the bytes as received.
TEST_F(StringViewPageTest, Utf8LinesShowTheirCharacters)
{
    page.SetTextEncoding(TextEncoding::Utf8);
    const std::string smiles = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    for (std::size_t split = 0; split <= smiles.size(); ++split) {
        receive(smiles.substr(0, split));
        // The 0xFF can begin no UTF-8 character, so it is the ill-formed byte of each line; the LF
        // then finishes the line.
        receive(smiles.substr(split) + "\xFF\n");
    }
    StringLineView &view = *page.edtStringView;
    // The splits 0 to 9 of the nine bytes make ten lines.
    ASSERT_EQ(view.LineCount(), static_cast<std::int64_t>(smiles.size() + 1));
    for (std::int64_t line = 0; line < view.LineCount(); ++line) {
        EXPECT_EQ(view.Lines().Line(line), smiles + "\xFF");
        std::u32string characters;
        for (const LineCell &cell : view.DrawnCells(line, 0, 99))
            characters += cell.character;
        // Ten bytes become four cells: sequences of two, three and four bytes, then the single
        // ill-formed one.
        EXPECT_EQ(characters, U"\u00E9\u20AC\U0001F600\uFFFD") << "line " << line;
    }
    view.SelectLines(0, 0);
    view.CopyToClipboard();
    // The last three bytes are U+FFFD in UTF-8: a copy takes the replacement character, while the
    // stored line keeps 0xFF.
    EXPECT_EQ(QApplication::clipboard()->text(),
              QString::fromUtf8("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD"));
}

} // namespace
