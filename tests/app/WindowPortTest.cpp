// SPDX-License-Identifier: MIT
#include "WindowFixture.h"

#include "serial/widgets/ComComboBox.h"
#include "serial/widgets/ComLed.h"
#include "serial/widgets/ComPage.h"
#include "serial/ComPort.h"
#include "serial/ComReconnect.h"
#include "common/HandlerGuard.h"
#include "serial/widgets/NormalViewStrip.h"
#include "support/LinePollWitness.h"
#include "support/PtyPair.h"
#include "support/ShownText.h"
#include "support/StalledLine.h"
#include "views/StringLineView.h"
#include "views/TMPHexEditorEx.h"
#include "views/ViewPages.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

// One end of a pseudo-terminal opened by the test itself.
class Fd {
public:
    // A failed open leaves -1 in fd_, which a test can check through get() before it uses the
    // object.
    explicit Fd(const QString &path, int flags = O_RDWR | O_NOCTTY)
        : fd_(::open(path.toLocal8Bit().constData(), flags))
    {
    }
    // Takes over a descriptor that is already open; the destructor closes it.
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor a second time, perhaps after the number had been
    // given to another file.
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    bool write(const std::string &bytes) const
    {
        // False for an error and also for a partial write, so a test does not wait for bytes that
        // were not sent.
        return ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

private:
    int fd_;
};

// Leaves the port closed after SetUp, so each test chooses its settings first and opens the port
// itself. The pair stands in for the device: the window opens the first end, the test uses the
// second, and stopping the pair acts as unplugging.
class WindowPortTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(pair.isValid()) << pair.error().toStdString();
        com = window->tabCOMsetting;
        strip = window->normalViewStrip;
    }

    void choosePort(const QString &path)
    {
        com->cmbPort->SetText(path);
        // Reading the name back shows that the box took it, so a later failure to open is not
        // caused by a wrong name.
        ASSERT_EQ(com->cmbPort->Text(), path);
    }

    void openOn(const QString &path)
    {
        choosePort(path);
        // The same action closes an open port, so this may be called only while the port is
        // closed.
        window->actActive->trigger();
        ASSERT_TRUE(window->ComPort1->Connected()) << (sink.errors.empty() ? "" : sink.errors.back());
    }

    // The open state as the user sees it.
    void expectOpenState(bool open)
    {
        EXPECT_EQ(window->ComPort1->Connected(), open);
        EXPECT_EQ(com->btnActive->text(), open ? QStringLiteral("Close") : QStringLiteral("Open"));
        for (QRadioButton *line : {com->opnOpenDTR, com->opnCloseDTR, com->opnOpenRTS, com->opnCloseRTS})
            EXPECT_EQ(line->isEnabled(), open) << line->objectName().toStdString();
        // Expected in both states: opening does not raise DTR or RTS, and closing puts the buttons
        // back. Calling this after a test has chosen opnOpenDTR therefore also checks that the
        // line was dropped.
        EXPECT_TRUE(com->opnCloseDTR->isChecked());
        EXPECT_TRUE(com->opnCloseRTS->isChecked());
        EXPECT_EQ(strip->ComLed4->IsOn(), open);
        // The window is not shown in these tests, so isVisible() would be false either way;
        // isHidden() tells whether the label itself was hidden.
        EXPECT_TRUE(com->lblWaiting->isHidden());
        EXPECT_FALSE(com->Reconnect().Waiting());
    }

    // Unplugs the peer with "Reconnect" checked and waits until the window waits for it.
    void loseTheDeviceAndWait()
    {
        pair.stop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !com->lblWaiting->isHidden(); }, 5000));
        EXPECT_EQ(com->lblWaiting->text(), QStringLiteral("waiting for ") + pair.first());
        EXPECT_FALSE(window->ComPort1->Connected());
        // The button still reads "Close" although nothing is connected, because pressing it now
        // ends the waiting.
        EXPECT_EQ(com->btnActive->text(), QStringLiteral("Close"));
        for (TComLed *lamp : {strip->ComLed4, strip->ComLed5, strip->ComLed6, strip->ComLed7, strip->ComLed9,
                              strip->ComLed10})
            EXPECT_FALSE(lamp->IsOn()) << lamp->objectName().toStdString();
        // With waiting in force the loss of the device is not reported as an error.
        EXPECT_TRUE(sink.errors.empty()) << sink.errors.front();
    }

    PtyPair pair;
    ComPage *com = nullptr;
    NormalViewStrip *strip = nullptr;
};

TEST_F(WindowPortTest, OpenAndCloseSwitchTheCaptionAndTheLineButtons)
{
    expectOpenState(false);
    openOn(pair.first());
    expectOpenState(true);
    EXPECT_EQ(window->ComPort1->Port(), pair.first());

    // Closes through the button, while openOn uses the action, so both ways are covered.
    com->btnActive->click();
    expectOpenState(false);
    EXPECT_TRUE(sink.errors.empty());
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(WindowPortTest, OpenAppliesTheChosenSettingsFirst)
{
    // Chosen while the port is closed, so the values can reach the port only when it is opened.
    com->cmbRate->SetText(QStringLiteral("115200"));
    com->cmbParity->SetText(QStringLiteral("even"));
    openOn(pair.first());
    EXPECT_EQ(window->ComPort1->BaudRate(), TBaudRate::br115200);
    EXPECT_EQ(window->ComPort1->Parity(), TParityBits::prEven);
}

TEST_F(WindowPortTest, AnOpenFailureShowsTheErrorAndLeavesThePortClosed)
{
    TComPort other;
    other.SetPort(pair.first());
    // Holds the port for the length of the test, so that the window cannot open it.
    other.Open();
    choosePort(pair.first());

    window->actActive->trigger();

    ASSERT_EQ(sink.errors.size(), 1u);
    // rfind with position 0 looks only at the start, so a result of 0 means the message begins
    // with this text. The number that follows is left open.
    EXPECT_EQ(sink.errors[0].rfind("Unable to open com port (win error code: ", 0), 0u) << sink.errors[0];
    EXPECT_EQ(sink.errors[0].back(), ')');
    expectOpenState(false);
}

TEST_F(WindowPortTest, UpdateWhileOpenMovesToTheOtherPort)
{
    PtyPair other;
    ASSERT_TRUE(other.isValid());
    openOn(pair.first());
    com->opnOpenDTR->setChecked(true);
    int lampChanges = 0;
    // Serves as the connection's context. It is destroyed before lampChanges, so when TearDown
    // closes the port the lambda no longer runs on a variable that is gone.
    QObject watching;
    QObject::connect(
        window->ComPort1.get(), &TComPort::LedChanged, &watching,
        [&lampChanges](TComLedSignal signal, bool) { lampChanges += signal == TComLedSignal::lsConn; });

    choosePort(other.first());
    com->btnUpdate->click();

    EXPECT_EQ(window->ComPort1->Port(), other.first());
    // DTR was raised before the move, so this also shows that the new port starts with both lines
    // dropped.
    expectOpenState(true);
    EXPECT_EQ(lampChanges, 2); // off and on again
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(WindowPortTest, UpdateToAPortThatCannotOpenShowsSettingPortErrorAndEndsClosed)
{
    PtyPair held;
    ASSERT_TRUE(held.isValid());
    TComPort holder;
    holder.SetPort(held.first());
    // Occupies the second port, so the move fails only after the window has a working port open.
    holder.Open();
    openOn(pair.first());

    choosePort(held.first());
    window->actUpdate->trigger();

    // A failed update is reported as a message and not through errors, unlike a failed open.
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], "Setting Port Error");
    EXPECT_TRUE(sink.errors.empty());
    expectOpenState(false);

    // A good port and Open work again.
    openOn(pair.first());
    expectOpenState(true);
}

// The lines are dropped through the buttons while the port is still there,
// whether the user closes the port or the window.
TEST_F(WindowPortTest, ClosingWithTheLinesOpenDropsThemBeforeTheRelease)
{
    // Closing the window has to be the second pass, as nothing is left to open the port on
    // afterwards.
    for (const bool closeWindow : {false, true}) {
        SCOPED_TRACE(closeWindow ? "closing the window" : "closing the port");
        openOn(pair.first());
        com->opnOpenDTR->setChecked(true);
        com->opnOpenRTS->setChecked(true);
        TComPort *port = window->ComPort1.get();
        std::vector<std::string> dropped;
        // Created anew in each pass, so it ends its connections before the list they write to is
        // destroyed.
        QObject watching;
        for (QRadioButton *button : {com->opnCloseDTR, com->opnCloseRTS})
            QObject::connect(button, &QRadioButton::toggled, &watching, [&, button](bool checked) {
                // Records a button only while the port is still connected, so a line dropped after
                // the release would be missing from the list.
                if (checked && port->Connected())
                    dropped.push_back(button->objectName().toStdString());
            });

        if (closeWindow)
            window.reset();
        else
            window->actActive->trigger();

        // The order counts as well: DTR is dropped before RTS.
        EXPECT_EQ(dropped, (std::vector<std::string>{"opnCloseDTR", "opnCloseRTS"}));
        EXPECT_TRUE(sink.errors.empty());
        if (!closeWindow)
            expectOpenState(false);
    }
}

TEST_F(WindowPortTest, ReceivedBytesAreAppendedAndCounted)
{
    auto *view = window->tabNormalView->mpeNormal;
    // Bytes that were not received: they must stay in front of the new ones and must not be
    // counted, so the counter shows 5 and not 8.
    view->AppendBytes("old", 3);
    openOn(pair.first());
    Fd peer(pair.second());
    ASSERT_GE(peer.get(), 0);

    // The length is given because the second byte is zero, at which a plain C string would end
    // after one byte. The others cover the edges of the 7-bit and 8-bit ranges.
    const std::string bytes("\x41\x00\x7F\x80\xFF", 5);
    ASSERT_TRUE(peer.write(bytes));

    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->edtRX->text() == QStringLiteral("5"); }, 5000))
        << strip->edtRX->text().toStdString();
    EXPECT_EQ(view->DataAsText(), "old" + bytes);
    EXPECT_EQ(strip->ReceivedBytes.Value(), 5);
    EXPECT_EQ(strip->edtTX->text(), QString());
}

TEST_F(WindowPortTest, SentBytesReachThePeerAndAreCounted)
{
    openOn(pair.first());
    Fd peer(pair.second());
    window->Traffic().SendBytes("abc", 3);
    window->Traffic().SendByte('d');
    // The counter is right at once, 3 + 1 = 4, while the field that shows it may follow later and
    // is waited for.
    EXPECT_EQ(strip->SentBytes.Value(), 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->edtTX->text() == QStringLiteral("4"); }, 5000));

    std::string received;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            char buffer[16];
            const ssize_t n = ::read(peer.get(), buffer, sizeof buffer);
            // The bytes may come in pieces, such as "abc" and then "d", so they are gathered until
            // there are four.
            if (n > 0)
                received.append(buffer, static_cast<std::size_t>(n));
            return received.size() >= 4;
        },
        5000));
    EXPECT_EQ(received, "abcd");
}

TEST_F(WindowPortTest, ClearEmptiesTheViewAndBothCounters)
{
    openOn(pair.first());
    Fd peer(pair.second());
    window->Traffic().SendBytes("xy", 2);
    ASSERT_TRUE(peer.write("hello"));
    // All five bytes must be in before the click, or late ones would be counted after clearing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->ReceivedBytes.Value() == 5; }, 5000));

    strip->Button2->click();

    EXPECT_EQ(window->tabNormalView->mpeNormal->ByteCount(), 0);
    EXPECT_EQ(strip->edtRX->text(), QString());
    EXPECT_EQ(strip->edtTX->text(), QString());

    ASSERT_TRUE(peer.write("!"));
    // Shows 1 and not 6, so the count itself was reset and not just the field.
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->edtRX->text() == QStringLiteral("1"); }, 5000));
}

TEST_F(WindowPortTest, OpeningAndClosingKeepTheCounters)
{
    openOn(pair.first());
    window->Traffic().SendBytes("xyz", 3);
    // The port is open here, so the action closes it.
    window->actActive->trigger();
    openOn(pair.first());
    EXPECT_TRUE(Shows(strip->edtTX, QStringLiteral("3")));
}

TEST_F(WindowPortTest, ASendOnAClosedPortChangesNothing)
{
    // With no port open both calls must return quietly: nothing is counted and nothing reported.
    window->Traffic().SendBytes("abc", 3);
    window->Traffic().SendByte('x');
    EXPECT_EQ(strip->SentBytes.Value(), 0);
    EXPECT_EQ(strip->edtTX->text(), QString());
    EXPECT_TRUE(sink.errors.empty());
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(WindowPortTest, AnUnpluggedPeerShowsOneErrorAndTheClosedState)
{
    openOn(pair.first());
    com->opnOpenDTR->setChecked(true);

    pair.stop();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !sink.errors.empty(); }, 5000));
    LinePollWitness witness; // a second report would come before two of its polls
    ASSERT_TRUE(witness.WaitForTwoPolls());
    // Must be an ASSERT, as the next line reads the first entry.
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0].rfind("ReadFile function failed (win error code: ", 0), 0u) << sink.errors[0];
    // DTR was raised before the loss, so this also checks that its button went back to Close.
    expectOpenState(false);
    EXPECT_FALSE(com->chkReconnect->isChecked());
}

// With "Reconnect" checked an unplugged peer is waited for, and once it is back
// the port is the same as before and reception goes on into the views.
TEST_F(WindowPortTest, WithReconnectAnUnpluggedPeerIsWaitedForAndReceptionGoesOn)
{
    com->chkReconnect->setChecked(true);
    com->cmbRate->SetText(QStringLiteral("115200"));
    com->cmbParity->SetText(QStringLiteral("mark"));
    window->tabStringView->chkSyncStringView->setChecked(true);
    openOn(pair.first());
    com->opnOpenDTR->setChecked(true);
    com->opnOpenRTS->setChecked(true);

    loseTheDeviceAndWait();
    // The buttons keep the user's choice while the device is away, and the choice is applied again
    // when it returns.
    EXPECT_TRUE(com->opnOpenDTR->isChecked());
    EXPECT_TRUE(com->opnOpenRTS->isChecked());

    ASSERT_TRUE(pair.restart()) << pair.error().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->ComPort1->Connected(); }, 5000));
    TComPort &port = *window->ComPort1;
    EXPECT_TRUE(com->lblWaiting->isHidden());
    EXPECT_EQ(com->btnActive->text(), QStringLiteral("Close"));
    EXPECT_TRUE(strip->ComLed4->IsOn());
    EXPECT_EQ(port.Port(), pair.first());
    EXPECT_EQ(port.BaudRate(), TBaudRate::br115200);
    EXPECT_EQ(port.Parity(), TParityBits::prMark);
    EXPECT_TRUE(com->opnOpenDTR->isChecked() && com->opnOpenDTR->isEnabled());
    EXPECT_TRUE(com->opnOpenRTS->isChecked() && com->opnOpenRTS->isEnabled());
    // Asks the port as well as the buttons, since a button could be right while the line was not
    // raised again.
    EXPECT_TRUE(port.DTR());
    EXPECT_TRUE(port.RTS());

    Fd peer(pair.second());
    ASSERT_GE(peer.get(), 0);
    ASSERT_TRUE(peer.write("back\r\n"));
    // "back" and its line end make 6 bytes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->ReceivedBytes.Value() == 6; }, 5000))
        << strip->ReceivedBytes.Value();
    EXPECT_EQ(window->tabNormalView->mpeNormal->DataAsText(), "back\r\n");
    // The hex view keeps the line end and the string view takes it as the end of the line, so that
    // view holds "back" alone.
    ASSERT_EQ(window->tabStringView->edtStringView->LineCount(), 1);
    EXPECT_EQ(window->tabStringView->edtStringView->Lines().Line(0), "back");
    EXPECT_TRUE(sink.errors.empty());
    EXPECT_TRUE(sink.messages.empty());
}

// Close, or unchecking "Reconnect", gives up waiting: the port is closed as
// after any Close, and the device is free for the user's next Open.
TEST_F(WindowPortTest, CloseWhileWaitingForTheDeviceEndsTheWaiting)
{
    for (const bool uncheck : {false, true}) {
        SCOPED_TRACE(uncheck ? "unchecking Reconnect" : "pressing Close");
        com->chkReconnect->setChecked(true);
        openOn(pair.first());
        com->opnOpenDTR->setChecked(true);
        loseTheDeviceAndWait();

        if (uncheck)
            com->chkReconnect->setChecked(false);
        else
            com->btnActive->click();

        // The full closed state is expected, so both raised choices and the "waiting for" label
        // must be gone.
        expectOpenState(false);
        // The device has to be back before the next open, because loseTheDeviceAndWait stopped the
        // pair.
        ASSERT_TRUE(pair.restart()) << pair.error().toStdString();
        openOn(pair.first());
        expectOpenState(true);
        // Closes the port, because the next pass calls openOn, which needs it closed.
        window->actActive->trigger();
    }
    EXPECT_TRUE(sink.errors.empty());
}

// A line that takes nothing (its reader stalled): the write time-out cuts the
// block short, only what was written is counted, and the user is told.
TEST(WindowSend, AWriteCutShortByTheTimeOutCountsWhatWasWrittenAndFails)
{
    StalledLine line;
    ASSERT_TRUE(line.isValid());
    // Declared before the window, which gets its address, so it outlives it. This case does not
    // use the fixture and builds both itself.
    RecordingSink sink;
    TfrmOXAport window(&sink);
    window.tabCOMsetting->cmbPort->SetText(line.path());
    window.actActive->trigger();
    ASSERT_TRUE(window.ComPort1->Connected()) << (sink.errors.empty() ? "" : sink.errors.back());
    // Done after the port is open, so that nothing more fits when the two bytes are sent.
    ASSERT_TRUE(line.fill());

    // runGuarded gets the same sink, so the failed send ends up there as one error that can be
    // checked.
    runGuarded(sink, [&window] { window.Traffic().SendBytes("ab", 2); });

    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0], "WriteFile function failed (win error code: 110)");
    // Two bytes were asked for and none went out, so the counter stays at 0 and the field stays
    // empty.
    EXPECT_EQ(window.normalViewStrip->SentBytes.Value(), 0);
    EXPECT_EQ(window.normalViewStrip->edtTX->text(), QString());
}

} // namespace
