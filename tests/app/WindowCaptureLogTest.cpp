// SPDX-License-Identifier: MIT
#include "WindowFixture.h"

#include "input/OptionPage.h"
#include "serial/widgets/ComComboBox.h"
#include "serial/widgets/ComPage.h"
#include "serial/ComPort.h"
#include "serial/widgets/NormalViewStrip.h"
#include "support/PtyPair.h"
#include "support/TempDir.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <numeric>
#include <string>

namespace {

// Runs the window with its port open on one end of a pty pair while the test writes into the other
// end, and checks what the capture log keeps. Each send waits for the received-byte counter, which
// the receive path raises after handing the block to the log. A test can therefore switch logging
// right after a send and know on which side of the switch those bytes fall.
class WindowCaptureLogTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(pair.isValid()) << pair.error().toStdString();
        // The name must be in the box before the action runs, as the action opens the port named
        // there.
        window->tabCOMsetting->cmbPort->SetText(pair.first());
        window->actActive->trigger();
        ASSERT_TRUE(window->ComPort1->Connected());
        peer = ::open(pair.second().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        ASSERT_GE(peer, 0);
    }
    void TearDown() override
    {
        ::close(peer);
        WindowTest::TearDown();
    }
    // Sends bytes from the peer and waits until the window has counted them all.
    void Receive(const QByteArray &bytes)
    {
        // Counted from the present value, as the counter runs on through the whole test and is not
        // reset between sends.
        const std::int32_t before = window->normalViewStrip->ReceivedBytes.Value();
        ASSERT_EQ(::write(peer, bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window->normalViewStrip->ReceivedBytes.Value() == before + bytes.size(); }, 10000));
    }

    PtyPair pair;
    int peer = -1;
};

TEST_F(WindowCaptureLogTest, ReceivedBytesWhileTheBoxIsCheckedAreLoggedExactly)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("capture.bin"));
    OptionPage *option = window->tabOption;
    EXPECT_FALSE(option->chkLogToFile->isChecked()) << "off at start";
    Receive("before ");

    // The file name is set first, so that it is there when checking the box starts the log.
    option->edtLogFile->setText(path);
    option->chkLogToFile->setChecked(true);
    // Every byte value from 0 to 255 once. That includes NUL, CR, LF and the XON and XOFF
    // characters, which text handling or a terminal not in raw mode would drop or change.
    QByteArray values(256, '\0');
    std::iota(values.begin(), values.end(), 0);
    Receive(values);
    Receive("\r\nmore");
    option->chkLogToFile->setChecked(false);
    Receive(" after");

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // 262 bytes: the 256 values and the six of the second send. Neither "before " nor " after" may
    // be in it.
    EXPECT_EQ(file.readAll(), values + "\r\nmore");
    EXPECT_TRUE(sink.errors.empty());
}

TEST_F(WindowCaptureLogTest, AWriteErrorShowsOneErrorBoxAndTurnsLoggingOff)
{
    OptionPage *option = window->tabOption;
    // This Linux device can be opened for writing, but each write fails with ENOSPC, as on a full
    // disk.
    option->edtLogFile->setText(QStringLiteral("/dev/full"));
    option->chkLogToFile->setChecked(true);
    Receive("abc");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !option->chkLogToFile->isChecked(); }, 10000));
    // Sent after logging went off: it must still be received and counted, and must not bring a
    // second error box.
    Receive("def");
    EXPECT_EQ(sink.errors, (std::vector<std::string>{"Cannot write the capture log /dev/full: "
                                                     + std::string(std::strerror(ENOSPC))}));
    EXPECT_TRUE(window->ComPort1->Connected()) << "reception goes on";
}

} // namespace
