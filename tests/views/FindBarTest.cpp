// SPDX-License-Identifier: MIT
// The find bar over the three views, driven as its buttons and field are.
#include "views/FindBar.h"

#include "views/PagedByteStore.h"
#include "views/StringLineView.h"
#include "views/TMPHexEditorEx.h"
#include "views/ViewPages.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::int64_t Page = PagedByteStore::PageBytes;

// The views and the bar are made without parents. Adding them to the tabs and to the layout of
// host hands them over, so they are destroyed with host and need no delete here.
class FindBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Read-only views still take AppendBytes, which is how fill puts data into them.
        for (TMPHexEditorEx *editor : {normal, protocol}) {
            ApplyWindowEditorSettings(*editor);
            editor->SetReadOnlyView(true);
        }
        // The order of the tabs matters: the tests pick the String View as index 1 and the
        // Protocol View as index 2, while the Normal View is on top at the start.
        pages->addTab(normal, QStringLiteral("Normal View"));
        pages->addTab(strings, QStringLiteral("String View"));
        pages->addTab(protocol, QStringLiteral("Protocol View"));
        auto *column = new QVBoxLayout(&host);
        column->addWidget(pages, 1);
        column->addWidget(bar);
        // The tests compare rectangles with the viewports, so the window gets a fixed size and is
        // shown before anything is measured.
        host.resize(700, 400);
        host.show();
        bar->Open();
    }

    // size filler bytes with the pattern at each place, appended as received blocks are.
    static void fill(TMPHexEditorEx &editor, std::int64_t size, const std::string &pattern,
                     std::initializer_list<std::int64_t> places)
    {
        std::string bytes(static_cast<std::size_t>(size), '.');
        for (const std::int64_t place : places)
            bytes.replace(static_cast<std::size_t>(place), pattern.size(), pattern);
        // Blocks of 4096 bytes go in one after another, the last one shorter if need be, so the
        // view grows in steps instead of receiving all its data at once.
        for (std::size_t done = 0; done < bytes.size(); done += 4096)
            editor.AppendBytes(bytes.data() + done,
                               static_cast<int>(std::min<std::size_t>(4096, bytes.size() - done)));
    }

    // The selection's first byte is drawn inside the view.
    static bool inSight(const TMPHexEditorEx &editor)
    {
        // contains asks for the whole rectangle, so a cell cut by the edge of the view does not
        // count as in sight.
        return editor.viewport()->rect().contains(editor.CellRect(editor.SelectionStart(), false));
    }
    bool lineInSight(std::int64_t line) const
    {
        return strings->viewport()->rect().contains(strings->LineRect(line));
    }

    // Both boxes are set each time, so no search inherits an option from the one before it in the
    // same test.
    void look(const char *text, bool hex, bool matchCase = false)
    {
        bar->chkFindHex->setChecked(hex);
        bar->chkMatchCase->setChecked(matchCase);
        bar->edtFind->setText(QString::fromUtf8(text));
    }

    QWidget host;
    QTabWidget *pages = new QTabWidget;
    TMPHexEditorEx *normal = new TMPHexEditorEx;
    StringLineView *strings = new StringLineView;
    TMPHexEditorEx *protocol = new TMPHexEditorEx;
    // Members are initialised in the order they are declared, and this one dereferences the four
    // pointers above, so it has to stay below them.
    FindBar *bar = new FindBar(*pages, *normal, *strings, *protocol);
};

TEST_F(FindBarTest, NextAndPreviousWalkTheBytesOfTheNormalView)
{
    // The second match has its CR in the last byte of the first page and its LF in the next page;
    // the third ends with the data.
    fill(*normal, 3 * Page, "\r\n", {10, Page - 1, 3 * Page - 2});
    look("0d 0A", true);
    // The 10 is spelled as int64_t because every element of the braced list must have the same
    // type.
    for (const std::int64_t expected : {std::int64_t{10}, Page - 1, 3 * Page - 2}) {
        ASSERT_TRUE(bar->Find(true)) << expected;
        EXPECT_EQ(normal->SelectionStart(), expected);
        EXPECT_EQ(normal->SelectionCount(), 2);
        EXPECT_TRUE(inSight(*normal)) << expected;
        EXPECT_EQ(bar->lblFindResult->text(), QString());
    }
    // The search does not wrap: past the last match it fails, even though two matches lie before
    // it.
    EXPECT_FALSE(bar->Find(true));
    EXPECT_EQ(bar->lblFindResult->text(), QString::fromLatin1(FindNotFoundText));
    EXPECT_EQ(normal->SelectionStart(), 3 * Page - 2); // what was found stays selected

    for (const std::int64_t expected : {Page - 1, std::int64_t{10}}) {
        ASSERT_TRUE(bar->Find(false)) << expected;
        EXPECT_EQ(normal->SelectionStart(), expected);
        EXPECT_TRUE(inSight(*normal)) << expected;
    }
    // The hits going backward have removed the message left by the failed search.
    EXPECT_EQ(bar->lblFindResult->text(), QString());
    EXPECT_FALSE(bar->Find(false));
    EXPECT_EQ(bar->lblFindResult->text(), QString::fromLatin1(FindNotFoundText));
}

TEST_F(FindBarTest, PreviousWithoutSelectionFindsTheLatest)
{
    fill(*normal, 2 * Page, "OK", {5, Page + 3});
    look("ok", false);
    // With no selection to start from, a backward search covers all the data, so the match at Page
    // + 3 wins over the one at 5.
    ASSERT_TRUE(bar->Find(false));
    EXPECT_EQ(normal->SelectionStart(), Page + 3);
}

TEST_F(FindBarTest, MatchCaseAndHexDecideWhatMatches)
{
    fill(*normal, 100, "Hello", {40, 70});
    look("hello", false, true);
    EXPECT_FALSE(bar->Find(true));
    look("hello", false, false);
    EXPECT_TRUE(bar->Find(true));
    EXPECT_EQ(normal->SelectionStart(), 40);
    EXPECT_EQ(normal->SelectionCount(), 5);
    // The selection at 40 is where the search goes on from, so the same letters given as hex are
    // found at 70, and three digit pairs select three bytes.
    look("48 65 6C", true);
    EXPECT_TRUE(bar->Find(true));
    EXPECT_EQ(normal->SelectionStart(), 70);
    EXPECT_EQ(normal->SelectionCount(), 3);
    look("68", true); // "h": hex digits name the byte exactly
    // Match case is off here, so if hex were folded like text, 68 would match the 'H' (48) at 40.
    EXPECT_FALSE(bar->Find(false));
}

TEST_F(FindBarTest, TextThatIsNoHexIsSaidInTheBar)
{
    fill(*normal, 100, "x", {3});
    look("0D 0G", true);
    EXPECT_FALSE(bar->Find(true));
    EXPECT_TRUE(bar->lblFindResult->text().contains(QStringLiteral("\"G\"")))
        << bar->lblFindResult->text().toStdString();
    // A pattern that cannot be read starts no search, so nothing gets selected.
    EXPECT_EQ(normal->SelectionCount(), 0);
}

TEST_F(FindBarTest, ThePageOnTopIsSearched)
{
    fill(*normal, 100, "ab", {7});
    fill(*protocol, 100, "ab", {60});
    pages->setCurrentIndex(2);
    look("ab", false);
    ASSERT_TRUE(bar->Find(true));
    EXPECT_EQ(protocol->SelectionStart(), 60);
    // The Normal View holds the same pattern at 7, so a search that went to the wrong page would
    // leave a selection there.
    EXPECT_EQ(normal->SelectionCount(), 0);
}

TEST_F(FindBarTest, APageWithoutAViewHasNothingToFind)
{
    fill(*normal, 100, "ab", {7});
    // addTab returns the new tab's index, which brings a plain widget to the top.
    pages->setCurrentIndex(pages->addTab(new QWidget, QStringLiteral("Other")));
    look("ab", false);
    EXPECT_FALSE(bar->Find(true));
    EXPECT_EQ(bar->lblFindResult->text(), QString::fromLatin1(FindNoViewText));
    EXPECT_EQ(normal->SelectionCount(), 0);
}

TEST_F(FindBarTest, TextInTheStringViewSelectsItsLine)
{
    strings->AddLine("x gamma gamma", 13);
    for (int i = 0; i < 300; ++i)
        strings->AddLine("filler", 6);
    strings->AddLine("GAMMA ray", 9);
    strings->AddLine("last", 4);
    strings->SelectLine(0);
    pages->setCurrentIndex(1);
    look("gamma", false);
    // Both matches in the first line, then the far one, scrolled into sight.
    for (const std::int64_t expected : {0, 0, 301}) {
        ASSERT_TRUE(bar->Find(true)) << expected;
        EXPECT_EQ(strings->SelectionFirst(), expected);
        EXPECT_EQ(strings->SelectionLast(), expected);
        EXPECT_TRUE(lineInSight(expected)) << expected;
    }
    EXPECT_FALSE(bar->Find(true));
    EXPECT_EQ(bar->lblFindResult->text(), QString::fromLatin1(FindNotFoundText));
    ASSERT_TRUE(bar->Find(false));
    EXPECT_EQ(strings->SelectionFirst(), 0);
    EXPECT_TRUE(lineInSight(0));
}

} // namespace
