// SPDX-License-Identifier: MIT
#include "app/WindowFixture.h"

#include "input/FileTransferPage.h"
#include "input/NormalInputPage.h"
#include "input/OptionPage.h"
#include "input/StringInputPage.h"
#include "protocol/ProtocolInputPage.h"
#include "serial/ComPort.h"
#include "serial/widgets/ComComboBox.h"
#include "serial/widgets/ComPage.h"
#include "support/FileBytes.h"
#include "support/PacedLine.h"
#include "support/PtyPair.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "serial/widgets/NormalViewStrip.h"
#include "views/TMPHexEditorEx.h"
#include "views/ViewPages.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The window with its port open on one end of a pair; the test plays a
// device on the other end that never answers, so a transfer waits until it
// is cancelled.
class WindowFileTransferTest : public WindowTest {
protected:
    // Opens the port the way a user does, through the port box and the action, and only then the
    // device's end. The file to send is made last, as the single tests start their transfer
    // themselves.
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(pair.isValid()) << pair.error().toStdString();
        ASSERT_TRUE(dir.isValid());
        window->tabCOMsetting->cmbPort->SetText(pair.first());
        window->actActive->trigger();
        ASSERT_TRUE(window->ComPort1->Connected());
        // Nonblocking, because the test and the window share one thread: a read waiting for bytes
        // would keep the window from ever sending them.
        peer = ::open(pair.second().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(peer, 0);
        page = window->tabFileTransfer;
        QFile file(dir.file(QStringLiteral("firmware.bin")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The content is one repeated letter, so a pair of CAN bytes found later cannot come from
        // the file's data. The file is closed when this function ends, which puts the bytes on
        // disk before a transfer reads them.
        file.write(QByteArray(3000, 'f'));
    }
    void TearDown() override
    {
        // The base fixture is taken down while the device's end is still open, so the line does
        // not break under the window.
        WindowTest::TearDown();
        if (peer >= 0)
            ::close(peer);
    }

    void startYmodemSend()
    {
        page->cmbTransferProtocol->setCurrentText(QStringLiteral("YMODEM"));
        page->edtFile->setText(dir.file(QStringLiteral("firmware.bin")));
        page->btnSendFile->click();
        ASSERT_TRUE(page->Transferring());
    }

    // What the device has read so far, once it holds `mark`.
    std::string peerReadsUpTo(const std::string &mark)
    {
        // The bytes gathered are kept between calls and searched as a whole, since a mark may be
        // split over two reads. The inner loop drains what is there and stops on the -1 of an
        // empty line; then the wait goes on. After a time-out the text is returned without the
        // mark, so a caller that needs it must look for it.
        WaitFor([&] {
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(peer, buffer, sizeof buffer)) > 0)
                fromWindow.append(buffer, static_cast<std::size_t>(n));
            return fromWindow.find(mark) != std::string::npos;
        });
        return fromWindow;
    }

    // Whether each other way of sending can be used now.
    std::vector<bool> sendPaths() const
    {
        // Four actions and then four widgets, in a fixed order, so two results can be compared as
        // a whole. All false means that a transfer is the only way left to send.
        std::vector<bool> states;
        for (QAction *action :
             {window->actSendNormal, window->actSendString, window->actSendProtocol, window->actTimeInput})
            states.push_back(action->isEnabled());
        for (QWidget *control :
             std::initializer_list<QWidget *>{window->tabNormalInput, window->tabStringInput,
                                              window->tabProtocolInput, window->tabOption->chkEnabledTime})
            states.push_back(control->isEnabled());
        return states;
    }

    PtyPair pair;
    TempDir dir;
    // Belongs to the window, so it must not be used after window.reset().
    FileTransferPage *page = nullptr;
    int peer = -1;
    std::string fromWindow;
};

// Two CAN bytes in a row are how the XMODEM family of protocols calls off a transfer.
const std::string CanCan("\x18\x18");

// Its controls fit the input pages' fixed height.
TEST_F(WindowFileTransferTest, IsTheFourthInputPageAndFitsItsHeight)
{
    EXPECT_EQ(window->pgcInput->indexOf(page), 3);
    EXPECT_EQ(window->pgcInput->tabText(3), QStringLiteral("File Transfer"));
    window->show();
    window->pgcInput->setCurrentWidget(page);
    ASSERT_TRUE(WaitFor([&] { return page->isVisible(); }));
    // The height is the layout's only once the page is shown, hence the wait above. Below the
    // minimum, controls would be cut off or overlap.
    EXPECT_LE(page->minimumSizeHint().height(), page->height());
    EXPECT_GE(page->height(), page->sizeHint().height());
}

// Each other way of sending is locked while the transfer has the line, and
// gets back the state it had (Send of the Normal Input starts disabled).
TEST_F(WindowFileTransferTest, OtherSendPathsAreLockedDuringATransferAndGetTheirStateBack)
{
    // One action on and one off, so that restoring differs from simply enabling everything
    // afterwards: the string action must come back disabled.
    window->actSendNormal->setEnabled(true);
    window->actSendString->setEnabled(false);
    const std::vector<bool> before = sendPaths();
    startYmodemSend();
    EXPECT_EQ(sendPaths(), std::vector<bool>(before.size(), false));
    page->btnCancel->click();
    peerReadsUpTo(CanCan);
    // Cancelling ends in the event loop and not within the click, so the states are compared only
    // after the transfer has let go of the line.
    ASSERT_TRUE(WaitFor([&] { return !page->Transferring(); }));
    EXPECT_EQ(sendPaths(), before);
    EXPECT_EQ(page->edtTransferStatus->text(), QStringLiteral("Cancelled"));
}

TEST_F(WindowFileTransferTest, ClosingThePortCancelsTheTransferAndTheDeviceHearsOfIt)
{
    const std::vector<bool> before = sendPaths();
    startYmodemSend();
    window->actActive->trigger(); // the COM page's Close
    // Checked with no wait in between: when the action returns, the port is closed, the transfer
    // is over and the other ways of sending are free.
    EXPECT_FALSE(window->ComPort1->Connected());
    EXPECT_FALSE(page->Transferring());
    // Read after the port was closed, so the cancel must have been written out before the close
    // and not thrown away with it.
    EXPECT_NE(peerReadsUpTo(CanCan).find(CanCan), std::string::npos);
    EXPECT_EQ(page->edtTransferStatus->text(), QStringLiteral("Cancelled"));
    EXPECT_EQ(sendPaths(), before);
}

TEST_F(WindowFileTransferTest, ClosingTheWindowCancelsTheTransferAndTheDeviceHearsOfIt)
{
    startYmodemSend();
    // Destroys the window in the middle of the transfer. What is left to check is what the device
    // got, since the page is gone too.
    window.reset();
    EXPECT_NE(peerReadsUpTo(CanCan).find(CanCan), std::string::npos);
}

// The device is lrzsz's `rb` behind socat (it needs a socket, not a
// terminal), started once the window opens the terminal.
class WindowYmodemTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(dir.isValid() && into.isValid());
        link = dir.file(QStringLiteral("device"));
        // rb stores what it receives in its working directory. A folder apart from the source
        // keeps it from meeting the file being sent, which has the same name.
        rb.setWorkingDirectory(into.path());
        rb.start(QStringLiteral("socat"),
                 {QStringLiteral("PTY,link=%1,rawer,wait-slave").arg(link), QStringLiteral("EXEC:'rb -q'")});
        // socat makes the link once its terminal exists, so the port can be opened only from then
        // on. With wait-slave it starts rb after that open.
        ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(link); }));
        window->tabCOMsetting->cmbPort->SetText(link);
        window->actActive->trigger();
        ASSERT_TRUE(window->ComPort1->Connected());
    }
    void TearDown() override
    {
        // The window goes first, so it does not see its terminal vanish. If the process has
        // already ended, the kill does nothing.
        WindowTest::TearDown();
        rb.kill();
        rb.waitForFinished();
    }

    TempDir dir;
    TempDir into;
    QString link;
    QProcess rb;
};

TEST_F(WindowYmodemTest, AFileSentWithYmodemArrivesWholeAndTheViewsShowNoneOfIt)
{
    QByteArray content;
    // Seven is odd, so each run of 256 bytes holds every value once, and i / 256 shifts each run
    // by one more: byte 0 is 0, byte 256 is 1793, which is 1 in a byte. A lost, doubled or swapped
    // block would show. 5000 is four blocks of 1024 and 904 bytes more, so the end falls inside a
    // block and padding must not reach the received file.
    for (int i = 0; i < 5000; ++i)
        content.append(static_cast<char>(i * 7 + i / 256));
    QFile file(dir.file(QStringLiteral("firmware.bin")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    FileTransferPage *page = window->tabFileTransfer;
    page->cmbTransferProtocol->setCurrentText(QStringLiteral("YMODEM"));
    page->edtFile->setText(file.fileName());
    page->btnSendFile->click();
    ASSERT_TRUE(WaitFor([&] { return !page->Transferring(); }, 60000));
    EXPECT_EQ(page->edtTransferStatus->text(), QStringLiteral("Sent firmware.bin (5000 bytes)"));
    EXPECT_EQ(page->prgTransfer->value(), 100);
    // The file is read only after the receiver has ended by itself, which also shows that the
    // session was closed properly.
    ASSERT_TRUE(rb.waitForFinished(10000));
    QFile received(into.file(QStringLiteral("firmware.bin")));
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    EXPECT_EQ(received.readAll(), content);
    // More than the file's size, because block headers, check values and the block with the file's
    // name are sent as well.
    EXPECT_GT(window->normalViewStrip->SentBytes.Value(), 5000);
    EXPECT_GT(window->normalViewStrip->ReceivedBytes.Value(), 0) << "rb's answers are counted";
    // During a transfer received blocks go to the transfer in place of the views, but still into
    // the counter.
    EXPECT_EQ(window->tabNormalView->mpeNormal->ByteCount(), 0) << "but not shown";
}

// On a line as slow as a real serial line, lrzsz behind it: a Close or the
// window's close in the middle of a block must still reach the device, which
// reads CAN only where a block starts or an answer is due.
struct SlowCloseCase {
    const char *name;
    // Seen from the window: true sends to rb, false receives from sb.
    bool sending;
    bool closeWindow; // else the COM page's Close
};

class WindowSlowLineTest : public WindowTest, public ::testing::WithParamInterface<SlowCloseCase> {
protected:
    // A block of 1024 bytes with its five bytes of frame takes about a quarter of a second at this
    // rate, so a close is likely to fall inside one. The 48 KiB file needs more than 12 seconds,
    // which leaves time to close before its end.
    static constexpr int LineBytesPerSecond = 4000;

    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // Kept apart from the source file, as it is the receiving folder in both directions: rb's
        // working directory or the folder the window saves into.
        std::filesystem::create_directory(dir.fileStd(QStringLiteral("in")));
        writeBytes(dir.fileStd(QStringLiteral("src.bin")), randomBytes(48 * 1024, 9));
    }

    QString log() const
    {
        return QString::fromStdString(readBytes(dir.fileStd(QStringLiteral("lrzsz.log"))));
    }

    TempDir dir;
};

TEST_P(WindowSlowLineTest, ClosingInTheMiddleOfABlockStillEndsTheDevice)
{
    const SlowCloseCase &c = GetParam();
    const QString in = dir.file(QStringLiteral("in"));
    // sb is given a bare file name, so it must run in the folder that holds the file. The
    // program's output goes to a log, as its terminal is the line itself.
    PtyPair device(PtyProgram{c.sending ? QStringLiteral("rb") : QStringLiteral("sb -k src.bin"),
                              c.sending ? in : dir.path(), dir.file(QStringLiteral("lrzsz.log"))});
    ASSERT_TRUE(device.isValid()) << device.error().toStdString();
    // Sits between the device and the window: it takes the device's terminal and offers one of its
    // own, which the window opens. Without it a pty would pass the file on almost at once.
    PacedLine line(device.first().toStdString(), LineBytesPerSecond);
    ASSERT_TRUE(line.isValid()) << line.error();
    window->tabCOMsetting->cmbPort->SetText(QString::fromStdString(line.path()));
    window->actActive->trigger();
    ASSERT_TRUE(window->ComPort1->Connected());

    FileTransferPage *page = window->tabFileTransfer;
    page->cmbTransferProtocol->setCurrentText(QStringLiteral("YMODEM"));
    // The same field holds a file when sending and a folder when receiving.
    page->edtFile->setText(c.sending ? dir.file(QStringLiteral("src.bin")) : in);
    (c.sending ? page->btnSendFile : page->btnReceiveFile)->click();
    ASSERT_TRUE(page->Transferring());
    // A few blocks through, the next on its way.
    ASSERT_TRUE(WaitFor([&] { return page->prgTransfer->value() >= 10 || !page->Transferring(); }, 60000));
    // The wait above also ends when the transfer stops early, which would leave nothing to close;
    // this tells the two apart and prints the reason. Ten percent of 48 KiB is about 4900 bytes,
    // nearly five blocks.
    ASSERT_TRUE(page->Transferring()) << page->edtTransferStatus->text().toStdString();

    // The page can be asked for its state only in the other branch; here it goes with the window.
    if (c.closeWindow) {
        window.reset();
    } else {
        window->actActive->trigger();
        EXPECT_FALSE(window->ComPort1->Connected());
        EXPECT_FALSE(page->Transferring());
        EXPECT_EQ(page->edtTransferStatus->text(), QStringLiteral("Cancelled"));
    }
    // lrzsz gives up on a silent line only after ten tries of ten seconds.
    EXPECT_TRUE(device.waitForProgramEnd(30000)) << "lrzsz is still waiting: " << log().toStdString();
    // Ending is not enough: the program must say that it was cancelled, and not that it gave up
    // for another reason.
    EXPECT_TRUE(log().contains(QStringLiteral("Cancelled"))) << log().toStdString();
}

// The four rows are the two directions times the two ways of closing.
INSTANTIATE_TEST_SUITE_P(SlowLine, WindowSlowLineTest,
                         ::testing::Values(SlowCloseCase{"ClosePortWhileSending", true, false},
                                           SlowCloseCase{"ClosePortWhileReceiving", false, false},
                                           SlowCloseCase{"CloseWindowWhileSending", true, true},
                                           SlowCloseCase{"CloseWindowWhileReceiving", false, true}),
                         [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
