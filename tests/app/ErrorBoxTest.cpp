// SPDX-License-Identifier: MIT
#include "app/ErrorBox.h"
#include "common/HandlerGuard.h"
#include "support/RecordingSink.h"

#include "common/AppError.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

#include <utility>

namespace {

// Covers the path of an error from a throwing handler to the box on the screen. The text rule is
// checked alone as a table, the guard with a recording sink in place of a box, and the real sink
// by opening its modal box and reading it from a timer. The recording sink holds the raw text; the
// full stop is added only on the way into the real error box.
class ErrorBoxText : public ::testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(ErrorBoxText, AddsAFullStopUnlessTheTextEndsAtOrBelowIt)
{
    EXPECT_EQ(errorBoxText(GetParam().first), GetParam().second);
}

// The rule compares the last character's code with that of the full stop, 46. A closing bracket
// (41) and a dash (45) lie below it and get nothing added, a slash (47) and the digit 7 (55) lie
// above and do. An empty text becomes a lone full stop.
INSTANTIATE_TEST_SUITE_P(
    Texts, ErrorBoxText,
    ::testing::Values(std::pair<std::string, std::string>{"Please choose command", "Please choose command."},
                      std::pair<std::string, std::string>{"Unable to open com port (win error code: 16)",
                                                          "Unable to open com port (win error code: 16)"},
                      std::pair<std::string, std::string>{"Already ends.", "Already ends."},
                      std::pair<std::string, std::string>{"ends in a dash-", "ends in a dash-"},
                      std::pair<std::string, std::string>{"ends in a slash/", "ends in a slash/."},
                      std::pair<std::string, std::string>{"ends in a digit 7", "ends in a digit 7."},
                      std::pair<std::string, std::string>{"", "."}));

TEST(HandlerGuard, AnErrorRaisedByAHandlerEndsInTheErrorBox)
{
    RecordingSink sink;
    bool after = false;
    runGuarded(sink, [] { throw AppError("Ini file:x.ini not found."); });
    // The second call shows that the first returned normally: an exception leaving the guard would
    // have ended the test before it.
    runGuarded(sink, [&after] { after = true; });
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0], "Ini file:x.ini not found.");
    EXPECT_TRUE(after);
}

} // namespace

namespace {

struct ShownBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Shows one box through the sink, notes what it shows and closes it with OK.
ShownBox showThrough(const std::function<void(MessageBoxSink &)> &show)
{
    ShownBox shown;
    // Set up before the box is shown, because showing it blocks. The timer fires inside the box's
    // own event loop, when the box is the active modal widget.
    QTimer::singleShot(0, [&shown] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = {box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
        // The click ends that loop, and only then does the call that showed the box return. The
        // fields were copied before it, while the box still existed.
        box->button(QMessageBox::Ok)->click();
    });
    MessageBoxSink sink;
    show(sink);
    return shown;
}

TEST(MessageBoxSink, TheErrorBoxShowsTheTextWithTheTitleAnErrorIconAndOk)
{
    const ShownBox shown = showThrough([](MessageBoxSink &sink) { sink.ShowError("Please choose command"); });
    EXPECT_EQ(shown.title, QStringLiteral("OXA port v1.0"));
    EXPECT_EQ(shown.text, QStringLiteral("Please choose command."));
    EXPECT_EQ(shown.icon, QMessageBox::Critical);
    EXPECT_EQ(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST(MessageBoxSink, APlainMessageCarriesTheTitleAndItsTextAsItIs)
{
    const ShownBox shown = showThrough([](MessageBoxSink &sink) { sink.ShowMessage("Setting Port Error"); });
    EXPECT_EQ(shown.title, QStringLiteral("OXA port v1.0"));
    EXPECT_EQ(shown.text, QStringLiteral("Setting Port Error"));
    // The same as the struct's initial value, so it is the title and text above that prove a box
    // was read.
    EXPECT_EQ(shown.icon, QMessageBox::NoIcon);
    EXPECT_EQ(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

} // namespace
