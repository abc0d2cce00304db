// SPDX-License-Identifier: MIT
// Finding in the views with the keys a user presses.
#include "WindowFixture.h"

#include "views/FindBar.h"
#include "views/StringLineView.h"
#include "views/TMPHexEditorEx.h"
#include "views/ViewPages.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <string>

namespace {

// Drives the find bar of a shown, active main window with simulated key presses and checks which
// bytes or lines end up selected. SetUp takes the bar and the normal view from the window that the
// base fixture builds, and press sends each key to the widget that has the focus. Focus is
// therefore state that the steps share, and their order matters: Ctrl+F moves it into the bar's
// field, typing and Return act there, and Escape hands it back to the view.
class WindowFindTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        window->show();
        window->activateWindow();
        // QApplication::focusWidget() is null while the window is inactive, so the focus checks in
        // the tests need this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        bar = window->findBar;
        normal = window->tabNormalView->mpeNormal;
    }

    // A key as the user presses it, wherever the focus is.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window.get(), static_cast<Qt::Key>(key), modifiers);
    }

    FindBar *bar = nullptr;
    TMPHexEditorEx *normal = nullptr;
};

TEST_F(WindowFindTest, KeysOpenFindAndCloseTheBarUnderTheViews)
{
    const std::string received = "boot\r\nlogin: root\r\nPassword: \r\nroot@dev:~# ";
    normal->AppendBytes(received.data(), static_cast<int>(received.size()));
    normal->setFocus();
    ASSERT_FALSE(bar->isVisible());

    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->accessibleName(), QStringLiteral("Find"));
    EXPECT_EQ(QApplication::focusWidget(), bar->edtFind);
    // Under the view pages, as wide as they are.
    EXPECT_GE(bar->geometry().top(), window->pgcView->geometry().bottom());
    EXPECT_EQ(bar->width(), window->pgcView->width());

    QTest::keyClicks(bar->edtFind, QStringLiteral("ROOT"));
    press(Qt::Key_Return);
    // "boot", its line end and "login: " take 4 + 2 + 7 bytes, so the first hit is at 13; the
    // capitals match because case does not count yet.
    EXPECT_EQ(normal->SelectionStart(), 13);
    EXPECT_EQ(normal->SelectionCount(), 4);
    press(Qt::Key_F3);
    EXPECT_EQ(normal->SelectionStart(), static_cast<int>(received.find("root@")));
    press(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(normal->SelectionStart(), 13);
    // No "root" lies before 13, so the search reports that, does not wrap round to the later hit
    // and leaves the selection alone.
    press(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(bar->lblFindResult->text(), QString::fromLatin1(FindNotFoundText));
    EXPECT_EQ(normal->SelectionStart(), 13);

    // Match case makes "ROOT" a stranger; hex digits find the line ends.
    QTest::mouseClick(bar->chkMatchCase, Qt::LeftButton);
    press(Qt::Key_Return);
    EXPECT_EQ(bar->lblFindResult->text(), QString::fromLatin1(FindNotFoundText));
    QTest::mouseClick(bar->chkFindHex, Qt::LeftButton);
    press(Qt::Key_A, Qt::ControlModifier); // the clicks left the keys in the field
    QTest::keyClicks(bar->edtFind, QStringLiteral("0d0a"));
    press(Qt::Key_Enter);
    // The search goes on from the selection at 13, so it finds the line end at 17 and not the
    // earlier one at 4.
    EXPECT_EQ(normal->SelectionStart(), static_cast<int>(received.find("\r\n", 14)));
    EXPECT_EQ(bar->lblFindResult->text(), QString());

    press(Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), normal);
}

TEST_F(WindowFindTest, TheStringViewOnTopFindsItsLines)
{
    window->pgcView->setCurrentWidget(window->tabStringView);
    StringLineView &view = *window->tabStringView->edtStringView;
    for (const char *line : {"ok", "error: disk", "ok", "ERROR: net"})
        view.AddLine(line, std::strlen(line));
    press(Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(bar->edtFind, QStringLiteral("error"));
    press(Qt::Key_Return, Qt::ShiftModifier); // the latest first
    EXPECT_EQ(view.SelectionFirst(), 3);
    press(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(view.SelectionFirst(), 1);
    EXPECT_EQ(normal->SelectionCount(), 0);
}

} // namespace
