// SPDX-License-Identifier: MIT
#include "input/FileTransferPage.h"

#include "input/ScriptedEngine.h"
#include "input/TransferLine.h"
#include "support/RecordingSink.h"
#include "views/FileNameChooser.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Answers every question with the same name and notes which was asked.
class AskedChooser : public FileNameChooser {
public:
    // Each override passes its own label to answer, so a test can tell which kind of question the
    // page asked, and in which order.
    std::optional<QString> ChooseSaveFileName() override { return answer("save"); }
    std::optional<QString> ChooseFileToWrite() override { return answer("write"); }
    std::optional<QString> ChooseOpenFileName() override { return answer("open"); }
    std::optional<QString> ChooseFolder() override { return answer("folder"); }
    QString name = QStringLiteral("/tmp/chosen");
    std::vector<std::string> asked;

private:
    // Notes the label before answering, and always returns a name, never an empty optional.
    std::optional<QString> answer(const char *what)
    {
        asked.emplace_back(what);
        return name;
    }
};

// The page on a port open on one end of a pair, with engines that follow a
// script; the test plays the device on the other end.
class FileTransferPageTest : public TransferLineTest {
protected:
    // The base set-up runs first because the page is built on the port it prepares. Both factories
    // write their arguments to made as one line of text, so a test can compare a whole request
    // with a single string.
    void SetUp() override
    {
        TransferLineTest::SetUp();
        FileTransferEngines engines;
        engines.MakeSender = [this](TransferProtocol protocol, const std::string &path, RawPacing pacing) {
            // The fields are path, protocol number, block size and pause: a Raw send of
            // /tmp/some.bin with 64 and 5 gives "send /tmp/some.bin 0 64 5".
            made.push_back("send " + path + " " + std::to_string(static_cast<int>(protocol)) + " "
                           + std::to_string(pacing.blockSize) + " " + std::to_string(pacing.pauseMs));
            return makeEngine();
        };
        engines.MakeReceiver = [this](TransferProtocol protocol, const std::string &path) {
            made.push_back("receive " + path + " " + std::to_string(static_cast<int>(protocol)));
            return makeEngine();
        };
        page = std::make_unique<FileTransferPage>(port, traffic, chooser, sink, engines);
    }
    // Takes things down in the reverse order of SetUp: the page uses the port and must be gone
    // before the base cleans up.
    void TearDown() override
    {
        page.reset();
        TransferLineTest::TearDown();
    }

    // The script sends "hi" and finishes once the other end has answered "END". The raw pointer is
    // taken before ownership passes to the caller, and is valid only as long as the new owner
    // keeps the engine.
    std::unique_ptr<TransferEngine> makeEngine()
    {
        auto owned = std::make_unique<ScriptedEngine>();
        owned->toSend = {'h', 'i'};
        owned->endMark = "END";
        engine = owned.get();
        return owned;
    }

    void chooseProtocol(const char *caption)
    {
        // In a combo box that is not editable, a text that matches no item leaves the selection as
        // it was, so the caption must be spelled exactly as in the list.
        page->cmbTransferProtocol->setCurrentText(QString::fromLatin1(caption));
    }

    AskedChooser chooser;
    RecordingSink sink;
    std::unique_ptr<FileTransferPage> page;
    std::vector<std::string> made;
    ScriptedEngine *engine = nullptr;
};

TEST_F(FileTransferPageTest, ControlsCarryTheirAccessibleNames)
{
    std::vector<QString> names;
    // The list type is written out because the controls have different classes, from which no
    // common element type could be deduced.
    for (QWidget *control :
         std::initializer_list<QWidget *>{page->edtFile, page->cmbTransferProtocol, page->edtBlockSize,
                                          page->edtPause, page->prgTransfer, page->edtTransferStatus})
        names.push_back(control->accessibleName());
    EXPECT_EQ(names, (std::vector<QString>{"File", "Transfer protocol", "Block size", "Pause (ms)",
                                           "Transfer progress", "Transfer status"}));
    EXPECT_TRUE(page->edtTransferStatus->isReadOnly());
    QStringList protocols;
    for (int i = 0; i < page->cmbTransferProtocol->count(); ++i)
        protocols << page->cmbTransferProtocol->itemText(i);
    // The order matters as well as the names: the expected texts in made use the protocol numbers
    // 0 to 3 in this same order.
    EXPECT_EQ(protocols, (QStringList{"Raw", "XMODEM", "XMODEM-1K", "YMODEM"}));
}

// One row of the table: a protocol caption and which controls should be enabled once it is chosen.
struct ProtocolControls {
    const char *protocol;
    bool pacing;  // block size and pause
    bool receive; // Receive file
};

class FileTransferPageControls : public FileTransferPageTest,
                                 public testing::WithParamInterface<ProtocolControls> {};

TEST_P(FileTransferPageControls, PacingIsForRawOnlyAndRawReceivesNothing)
{
    // Choosing the item that is already current emits no change signal. Going through YMODEM makes
    // the Raw row a real change, so the page has to update its controls.
    chooseProtocol("YMODEM"); // a change, also for the first row
    chooseProtocol(GetParam().protocol);
    EXPECT_EQ(page->edtBlockSize->isEnabled(), GetParam().pacing);
    EXPECT_EQ(page->edtPause->isEnabled(), GetParam().pacing);
    EXPECT_EQ(page->btnReceiveFile->isEnabled(), GetParam().receive);
    EXPECT_TRUE(page->btnSendFile->isEnabled());
    // Cancel stays disabled for every protocol as long as no transfer runs.
    EXPECT_FALSE(page->btnCancel->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Protocols, FileTransferPageControls,
                         testing::Values(ProtocolControls{"Raw", true, false},
                                         ProtocolControls{"XMODEM", false, true},
                                         ProtocolControls{"XMODEM-1K", false, true},
                                         ProtocolControls{"YMODEM", false, true}));

TEST_F(FileTransferPageTest, ASendWithThePortClosedSaysSoAndStartsNothing)
{
    port.Close();
    // With a name filled in, the closed port is the only thing that can stop the send.
    page->edtFile->setText(QStringLiteral("/tmp/some.bin"));
    page->btnSendFile->click();
    EXPECT_EQ(sink.messages, std::vector<std::string>{"Open the port to send or receive a file."});
    // An empty list shows that the page gave up before asking for an engine.
    EXPECT_TRUE(made.empty());
}

// While it runs only Cancel is offered; after success the bar stays full.
TEST_F(FileTransferPageTest, ASendRunsToTheEndAndTheBarStaysFull)
{
    // The spies count only signals emitted after they are connected, so they must exist before the
    // click.
    QSignalSpy started(page.get(), &FileTransferPage::TransferStarted);
    QSignalSpy ended(page.get(), &FileTransferPage::TransferEnded);
    chooseProtocol("Raw");
    page->edtFile->setText(QStringLiteral("/tmp/some.bin"));
    page->edtBlockSize->setValue(64);
    page->edtPause->setValue(5);
    page->btnSendFile->click();
    EXPECT_EQ(made, std::vector<std::string>{"send /tmp/some.bin 0 64 5"});
    EXPECT_EQ(started.count(), 1);
    EXPECT_TRUE(page->btnCancel->isEnabled());
    EXPECT_FALSE(page->btnSendFile->isEnabled());
    EXPECT_FALSE(page->cmbTransferProtocol->isEnabled());
    // Reading the two bytes at the device end shows that the engine's data went through the port;
    // only then does the device send the end mark.
    EXPECT_EQ(peerReads(2), (Bytes{'h', 'i'}));
    peerWrites("END");
    // The end arrives through the event loop, so the test waits for the signal before it looks at
    // the final state.
    ASSERT_TRUE(WaitFor([&] { return ended.count() == 1; }));
    EXPECT_EQ(page->prgTransfer->value(), 100);
    // Only the first 18 characters are compared, exactly the length of the expected text; whatever
    // follows in the bar is left open.
    EXPECT_EQ(page->prgTransfer->text().toStdString().substr(0, 18), "2/2 bytes, 0 block");
    EXPECT_EQ(page->edtTransferStatus->text(), QStringLiteral("Done"));
    EXPECT_FALSE(page->btnCancel->isEnabled());
    EXPECT_TRUE(page->btnSendFile->isEnabled());
    EXPECT_TRUE(chooser.asked.empty());
}

TEST_F(FileTransferPageTest, CancelTellsTheDeviceAndSaysCancelled)
{
    chooseProtocol("XMODEM");
    page->edtFile->setText(QStringLiteral("/tmp/some.bin"));
    page->btnSendFile->click();
    EXPECT_EQ(peerReads(2), (Bytes{'h', 'i'}));
    page->btnCancel->click();
    // 0x18 is the ASCII control character CAN, with which XMODEM calls off a transfer; it is sent
    // twice.
    EXPECT_EQ(peerReads(2), (Bytes{0x18, 0x18}));
    // The transfer need not be over when the click returns, so the status is read only after the
    // page reports that it has stopped.
    ASSERT_TRUE(WaitFor([&] { return !page->Transferring(); }));
    EXPECT_EQ(page->edtTransferStatus->text(), QStringLiteral("Cancelled"));
}

// One receive request: the protocol and the content of the file line, then the questions expected
// from the page and the line expected in made.
struct ReceiveCase {
    const char *protocol;
    const char *fileLine;
    std::vector<std::string> asked;
    std::string made;
};

class FileTransferPageReceive : public FileTransferPageTest,
                                public testing::WithParamInterface<ReceiveCase> {};

// A named place is used as it is; an empty line asks: a file for XMODEM, a folder for YMODEM.
TEST_P(FileTransferPageReceive, ReceivesIntoTheFileLineAndAsksOnlyWhenItIsEmpty)
{
    chooseProtocol(GetParam().protocol);
    page->edtFile->setText(QString::fromLatin1(GetParam().fileLine));
    page->btnReceiveFile->click();
    // For a filled line the expected list is empty, so a needless question fails the test just as
    // a missing or wrong one does.
    EXPECT_EQ(chooser.asked, GetParam().asked);
    EXPECT_EQ(made, std::vector<std::string>{GetParam().made});
}

// In the second row, for example, the empty line leads to the question "write", the chooser
// answers /tmp/chosen, and the engine is requested for that path with protocol number 2.
INSTANTIATE_TEST_SUITE_P(Places, FileTransferPageReceive,
                         testing::Values(ReceiveCase{"XMODEM", "/tmp/in.bin", {}, "receive /tmp/in.bin 1"},
                                         ReceiveCase{"XMODEM-1K", "", {"write"}, "receive /tmp/chosen 2"},
                                         ReceiveCase{"YMODEM", "/tmp/folder", {}, "receive /tmp/folder 3"},
                                         ReceiveCase{"YMODEM", "", {"folder"}, "receive /tmp/chosen 3"}));

TEST_F(FileTransferPageTest, SendingWithAnEmptyFileLineAsksForAFileToRead)
{
    page->btnSendFile->click();
    EXPECT_EQ(chooser.asked, std::vector<std::string>{"open"});
    // The chosen name is also written into the file line, where the user can see it.
    EXPECT_EQ(page->edtFile->text(), chooser.name);
    // Only the number of requests is checked, so the test does not depend on which protocol and
    // pacing the page starts with.
    EXPECT_EQ(made.size(), 1u);
}

} // namespace
