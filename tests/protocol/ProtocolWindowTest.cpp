// SPDX-License-Identifier: MIT
#include "LibraryFixture.h"
#include "TestLibraries.h"

#include "app/OXAport_form.h"
#include "input/NormalInputPage.h"
#include "input/OptionPage.h"
#include "protocol/ProtocolInputPage.h"
#include "protocol/ProtocolPage.h"
#include "serial/widgets/ComComboBox.h"
#include "serial/widgets/ComPage.h"
#include "serial/ComPort.h"
#include "serial/widgets/NormalViewStrip.h"
#include "support/PtyPair.h"
#include "support/TimedSendingBoxes.h"
#include "views/TMPHexEditorEx.h"
#include "views/ViewPages.h"
#include "support/ShownText.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using Bytes = std::string;

Bytes Data(const TMPHexEditorEx *editor)
{
    return editor->DataAsText();
}

QStringList Items(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

// How often the library was called by that name.
int Calls(const LibraryLog &log, const std::string &name)
{
    const auto lines = log.Lines();
    // The trailing space keeps one name from matching a longer one that begins with it, and it
    // means that a call logged without arguments, such as "ClearDecodeBuffer", counts as zero
    // here.
    return int(std::count_if(lines.begin(), lines.end(),
                             [&name](const std::string &line) { return line.rfind(name + " ", 0) == 0; }));
}

// The other end of a pseudo-terminal pair, read without blocking.
class Peer {
public:
    // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
    // O_NONBLOCK makes a read with nothing waiting return at once, which is what ends the drain
    // loop in Read.
    explicit Peer(const QString &path)
        : fd_(::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
    }
    ~Peer()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would hold the same descriptor, and both destructors would close it.
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // One write call has to take the whole block; a short write counts as failure just like an
    // error.
    bool Write(const Bytes &bytes) const
    {
        return ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // Collects what arrives until `count` bytes are there or the time is up.
    Bytes Read(std::size_t count)
    {
        (void)QTest::qWaitFor(
            [&] {
                char buffer[256];
                // Drains whatever is waiting on each poll. The loop ends when read returns -1 for
                // "nothing there yet" or 0 for end of file, and the wait then polls again.
                for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
                    received_.append(buffer, static_cast<std::size_t>(n));
                // The count is compared with everything received since the Peer was made, not
                // since this call. After a timeout the caller gets what did arrive, so the
                // comparison in the test shows the difference.
                return received_.size() >= count;
            },
            5000);
        return received_;
    }

private:
    // Negative when the path could not be opened; isOpen has to be checked before Write or Read.
    int fd_;
    Bytes received_;
};

// The main window with the test libraries at hand; its boxes are recorded.
class ProtocolWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(log.isValid());
        window = std::make_unique<TfrmOXAport>(&sink);
        // These pointers are shortcuts to pages that belong to the window, so they dangle once
        // TearDown has reset it.
        settings = window->tabProtocolSetting;
        input = window->tabProtocolInput;
        view = window->tabProtocolView;
        normalInput = window->tabNormalInput;
    }

    void TearDown() override
    {
        // The window goes first, so nothing can call into the library while it is unloaded. The
        // loaded library is state of the process, not of the fixture, and has to be gone before
        // the next test starts.
        window.reset();
        EXPECT_TRUE(host::UnloadProtocolLibrary());
    }

    // The library box as the settings file fills it.
    void OfferLibraries(const QStringList &paths)
    {
        // The box and LibraryPaths are parallel lists: the entry at index i of one belongs to
        // index i of the other. The box shows only the file name up to its first dot.
        for (const QString &path : paths) {
            settings->cmbProtocolLibrary->addItem(QFileInfo(path).baseName());
            settings->LibraryPaths.append(path);
        }
    }

    void Start(const QString &path)
    {
        OfferLibraries({path});
        settings->btnStartProtocol->click();
        // A failed ASSERT in a helper leaves the helper, not the test. The info text is printed
        // along with it because that is where a load error is written.
        ASSERT_TRUE(host::ProtocolLibraryLoaded()) << settings->edtProtocolInfo->toPlainText().toStdString();
    }

    void TypeParams(const Bytes &bytes)
    {
        // Adds to what the input already holds. A literal passed as Bytes ends at its first zero
        // byte, so parameters containing 0x00 need an explicit length.
        input->mpeProtocolInput->AppendBytes(bytes.data(), int(bytes.size()));
    }

    // What the library was asked after it was listed by Start.
    std::vector<std::string> CallsAfterStart() const
    {
        const std::vector<std::string> lines = log.Lines();
        // Searching from the back finds the last listing, and base() of that reverse iterator is
        // the element just after it. A log ending in "GetCommandList buffer", "ClearDecodeBuffer"
        // therefore yields only "ClearDecodeBuffer". Without any listing the whole log is
        // returned.
        const auto listed = std::find(lines.rbegin(), lines.rend(), "GetCommandList buffer");
        return {listed.base(), lines.end()};
    }

    void OpenPort(const QString &path)
    {
        // The pseudo-terminal is chosen by its path, as if the user had typed it, before the
        // action opens the port. If opening fails, the last recorded error is printed with the
        // assertion.
        window->tabCOMsetting->cmbPort->SetText(path);
        window->actActive->trigger();
        ASSERT_TRUE(window->ComPort1->Connected()) << (sink.errors.empty() ? "" : sink.errors.back());
    }

    // The log and sink are declared before the window so that they outlive it; the window keeps
    // using the sink it was given.
    LibraryLog log;
    RecordingSink sink;
    std::unique_ptr<TfrmOXAport> window;
    ProtocolPage *settings = nullptr;
    ProtocolInputPage *input = nullptr;
    ProtocolViewPage *view = nullptr;
    NormalInputPage *normalInput = nullptr;
};

TEST_F(ProtocolWindowTest, StartWithAnEmptyLibraryBoxDoesNothing)
{
    settings->btnStartProtocol->click();

    EXPECT_FALSE(host::ProtocolLibraryLoaded());
    EXPECT_EQ(settings->edtProtocolInfo->toPlainText(), QString());
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(ProtocolWindowTest, StartWithoutAChoiceTakesTheFirstLibraryAndListsIt)
{
    OfferLibraries({CompleteLibrary, ExampleLibrary});
    // A combo box selects its first item by itself when it is filled from empty, so the choice has
    // to be removed explicitly to reach this case.
    settings->cmbProtocolLibrary->setCurrentIndex(-1);

    settings->btnStartProtocol->click();

    EXPECT_EQ(settings->cmbProtocolLibrary->currentIndex(), 0);
    EXPECT_EQ(settings->edtProtocolInfo->toPlainText(), "Test protocol library\nRecords every call");
    EXPECT_EQ(Items(input->cmbCommand),
              QStringList({"Echo", "Report CRC error", "Silenced report", "Empty frame"}));
    EXPECT_EQ(input->cmbCommand->currentIndex(), 0);
}

TEST_F(ProtocolWindowTest, AMissingFileIsNamedInTheInfoAndStopEmptiesIt)
{
    // A path inside the log's own folder that no one creates, so loading must fail. The error goes
    // to the info text, and no message box appears.
    const QString gone = log.dir().file("gone.so");
    OfferLibraries({gone});

    settings->btnStartProtocol->click();

    EXPECT_EQ(settings->edtProtocolInfo->toPlainText(), "Load " + gone + " Error");
    EXPECT_EQ(input->cmbCommand->count(), 0);
    EXPECT_TRUE(sink.messages.empty());

    settings->btnStopProtocol->click();

    EXPECT_EQ(settings->edtProtocolInfo->toPlainText(), QString());
}

TEST_F(ProtocolWindowTest, BlankLinesShowInTheInfoButAreNoCommands)
{
    // Both texts separate lines with a carriage return. They are set before Start because the
    // listing done there is what reads them into the two boxes.
    log.SetEnv("OXA_TEST_INFO", "Line one\r\r  \rLine four\r");
    log.SetEnv("OXA_TEST_COMMANDS", "Read\r  \rWrite\rPing\r");

    Start(CompleteLibrary);

    EXPECT_EQ(settings->edtProtocolInfo->toPlainText(), "Line one\n\n  \nLine four");
    EXPECT_EQ(Items(input->cmbCommand), QStringList({"Read", "Write", "Ping"}));
    input->cmbCommand->setCurrentIndex(1);
    input->btnSendProtocol->click();
    // Entry 0 is "ClearDecodeBuffer". "Write" sits at box index 1 and is sent as 2, the index plus
    // one: the dropped blank line is not counted, or the number would be 3.
    EXPECT_EQ(CallsAfterStart()[1], "GetCommandIndex 2");
}

TEST_F(ProtocolWindowTest, StartTwiceListsTheLibraryOnceAndStopEmptiesBoth)
{
    Start(CompleteLibrary);
    settings->btnStartProtocol->click();

    EXPECT_EQ(settings->edtProtocolInfo->toPlainText(), "Test protocol library\nRecords every call");
    // Four commands, not eight: the second click must not append the list again.
    EXPECT_EQ(input->cmbCommand->count(), 4);

    settings->btnStopProtocol->click();

    EXPECT_FALSE(host::ProtocolLibraryLoaded());
    EXPECT_EQ(settings->edtProtocolInfo->toPlainText(), QString());
    EXPECT_EQ(input->cmbCommand->count(), 0);
}

TEST_F(ProtocolWindowTest, ConfigWithoutALibraryAndWithOne)
{
    // The first click comes before any library is started and the second after, with the library
    // told to answer -1, so each of the two messages appears once and in this order.
    settings->btnConfigProtocol->click();
    log.SetEnv("OXA_TEST_CONFIG_RESULT", "-1");
    Start(CompleteLibrary);
    settings->btnConfigProtocol->click();

    EXPECT_EQ(sink.messages,
              (std::vector<std::string>{"Protocol Library not start", "Config Protocol library error"}));
}

TEST_F(ProtocolWindowTest, SendAndWizardWithoutALibraryOrCommandSayWhy)
{
    input->btnSendProtocol->click();
    input->Button1->click();
    Start(CompleteLibrary);
    // With a library loaded, the missing command is the only thing left to refuse. The order of
    // the messages shows that the library is checked before the command.
    input->cmbCommand->setCurrentIndex(-1);
    input->btnSendProtocol->click();
    input->Button1->click();

    EXPECT_EQ(sink.messages,
              (std::vector<std::string>{"Protocol Library not start", "Protocol Library not start",
                                        "Please choose command", "Please choose command"}));
    // Both buttons refuse before the library is touched; not even the decode buffer is cleared.
    EXPECT_TRUE(CallsAfterStart().empty());
}

TEST_F(ProtocolWindowTest, SendOnAClosedPortEchoesAndCountsTheFrameButWritesNothing)
{
    Start(CompleteLibrary);
    // The "x" is there to show that the echo is appended to the normal input rather than replacing
    // it.
    normalInput->mpeNormalInput->AppendBytes("x", 1);
    TypeParams("\x10\x20");

    input->btnSendProtocol->click();

    // This library frames the parameters between 0x02 and 0x03. The frame counts as a sent packet
    // although the port is closed, while the count of transmitted bytes stays empty.
    EXPECT_EQ(Data(normalInput->mpeNormalInput), "x\x02\x10\x20\x03");
    EXPECT_EQ(view->edtTXPack->text(), "1");
    EXPECT_EQ(window->normalViewStrip->edtTX->text(), QString());
    EXPECT_EQ(Data(input->mpeProtocolInput), "\x10\x20");
    // The decode buffer is cleared before the command is looked up and the frame encoded. The last
    // number is the parameter length, two bytes here.
    EXPECT_EQ(CallsAfterStart(),
              (std::vector<std::string>{"ClearDecodeBuffer", "GetCommandIndex 1", "ProtocolEncode 10 2"}));
}

TEST_F(ProtocolWindowTest, ClearAfterSendOfTheNormalInputClearsItBeforeTheEcho)
{
    Start(CompleteLibrary);
    normalInput->mpeNormalInput->AppendBytes("old", 3);
    normalInput->chkClearAfterSend->setChecked(true);

    input->btnSendProtocol->click();
    input->btnSendProtocol->click();

    // The clearing happens on each send before its echo: the first send removes "old", the second
    // removes the first frame, so a single empty frame is left while the packet count goes on to
    // 2.
    EXPECT_EQ(Data(normalInput->mpeNormalInput), "\x02\x03");
    EXPECT_EQ(view->edtTXPack->text(), "2");
}

TEST_F(ProtocolWindowTest, EmptyInputIsSentWithLengthZero)
{
    Start(CompleteLibrary);

    input->btnSendProtocol->click();

    EXPECT_EQ(CallsAfterStart().back(), "ProtocolEncode 10 0");
    EXPECT_EQ(Data(normalInput->mpeNormalInput), "\x02\x03");
}

TEST_F(ProtocolWindowTest, AFailedEncodeChangesNothingAndTheLibrarysMessageIsShown)
{
    Start(CompleteLibrary);
    input->cmbCommand->setCurrentIndex(1); // reports "CRC error" with code 12 and returns 1
    input->chkClearAfterSend3->setChecked(true);
    TypeParams("\x10");

    input->btnSendProtocol->click();

    EXPECT_EQ(sink.messages, std::vector<std::string>{"ERROR(12):CRC error"});
    EXPECT_EQ(Data(normalInput->mpeNormalInput), "");
    // Clearing after a send is ticked, yet the bytes stay because the encode failed, so the user
    // can correct them and try again.
    EXPECT_EQ(Data(input->mpeProtocolInput), "\x10");
    EXPECT_EQ(view->edtTXPack->text(), QString());
    // The decode buffer is cleared before encoding, so a failed send has still reset the decoder.
    EXPECT_EQ(CallsAfterStart().front(), "ClearDecodeBuffer");
}

TEST_F(ProtocolWindowTest, ClearAfterSendOfTheProtocolInputEmptiesItAfterASend)
{
    Start(CompleteLibrary);
    input->chkClearAfterSend3->setChecked(true);
    TypeParams("\x10\x20");

    input->btnSendProtocol->click();

    EXPECT_EQ(Data(input->mpeProtocolInput), "");
    // The frame still carries both parameters, so the input is emptied only after they were
    // encoded.
    EXPECT_EQ(Data(normalInput->mpeNormalInput), "\x02\x10\x20\x03");
}

TEST_F(ProtocolWindowTest, WizardReplacesTheInputAndEmptiesTxPack)
{
    Start(CompleteLibrary);
    input->btnSendProtocol->click();
    ASSERT_EQ(view->edtTXPack->text(), "1");
    // Four bytes against the wizard's three: if the wizard only overwrote from the start, 0x04
    // would be left at the end.
    TypeParams("\x01\x02\x03\x04");

    input->Button1->click();

    EXPECT_EQ(Data(input->mpeProtocolInput), "\xA1\xB2\xC3");
    EXPECT_EQ(view->edtTXPack->text(), QString());
    // The window's native handle is passed to the library, which can use it as the parent of its
    // dialog.
    EXPECT_EQ(CallsAfterStart().back(), "GetWizareInput " + std::to_string(window->winId()) + " 10");
}

TEST_F(ProtocolWindowTest, AWizardBuiltWithQtFindsTheWindowToParentItsDialog)
{
    Start(QtLibrary);

    input->Button1->click();

    EXPECT_EQ(log.Lines().back(), "wizard dialog parent frmOXAport");
    EXPECT_EQ(Data(input->mpeProtocolInput), "\xA1\xB2\xC3");
}

TEST_F(ProtocolWindowTest, ClearOfTheInputEmptiesItAndTxPack)
{
    Start(CompleteLibrary);
    input->btnSendProtocol->click();
    TypeParams("\x01");

    input->btnClearProtocol->click();

    EXPECT_EQ(Data(input->mpeProtocolInput), "");
    EXPECT_EQ(view->edtTXPack->text(), QString());
}

TEST_F(ProtocolWindowTest, EnterSendsOnlyWhenChosen)
{
    Start(CompleteLibrary);
    input->mpeProtocolInput->setFocus();

    QTest::keyClick(input->mpeProtocolInput, Qt::Key_Return);
    EXPECT_EQ(view->edtTXPack->text(), QString());

    input->chkSendWhenEnterKey3->setChecked(true);
    QTest::keyClick(input->mpeProtocolInput, Qt::Key_Return);
    EXPECT_EQ(view->edtTXPack->text(), "1");
    // Length 0 after two presses of Return shows that the key put no byte into the input, whether
    // it sent or not.
    EXPECT_EQ(CallsAfterStart().back(), "ProtocolEncode 10 0");
}

TEST_F(ProtocolWindowTest, TicksSendTheProtocolInputWhenItIsTheSource)
{
    Start(CompleteLibrary);
    TypeParams("\x42");
    window->tabOption->opnProtocolInput->setChecked(true);

    // The action is triggered by hand in place of the running timer, so the number of ticks is
    // exactly two.
    window->actTimeInput->trigger();
    window->actTimeInput->trigger();

    EXPECT_EQ(view->edtTXPack->text(), "2");
    EXPECT_EQ(Data(normalInput->mpeNormalInput), "\x02\x42\x03\x02\x42\x03");
}

TEST(ProtocolTimedSending, TicksWhileABoxOfTheLibraryIsOpenDoNothing)
{
    LibraryLog log;
    ModalBoxSink sink;
    // The fixture is not used because this test needs a sink that opens real modal boxes, so
    // loading and unloading the library is done by hand here.
    TfrmOXAport window(&sink);
    ProtocolPage &settings = *window.tabProtocolSetting;
    settings.cmbProtocolLibrary->addItem(QStringLiteral("test"));
    settings.LibraryPaths.append(CompleteLibrary);
    settings.btnStartProtocol->click();
    window.tabProtocolInput->cmbCommand->setCurrentIndex(1); // reports "CRC error" in a box

    // Counts encode calls, the point at which a tick has got through to the library. Each of them
    // fails with this command and opens a box.
    auto sends = [&log] { return Calls(log, "ProtocolEncode"); };
    window.tabOption->opnProtocolInput->setChecked(true);
    const SendsAroundBoxes run =
        RunTimedSendingIntoTwoBoxes(window, sink, sends, [&sink] { return sink.messages.size(); });

    // Must hold before messages[1] is read below.
    ASSERT_TRUE(run.twoBoxes);
    // No send while a box was open; the first tick after it closed sent again.
    EXPECT_EQ(run.atOpen, (std::vector<int>{1, 2}));
    // Equal counts at opening and closing mean that the ticks during a box never reached the
    // encoder.
    EXPECT_EQ(run.atClose, run.atOpen);
    EXPECT_EQ(sink.messages[1], "ERROR(12):CRC error");
    EXPECT_FALSE(window.Timer1->isActive());
    // Here the window outlives the library, unlike in the fixture, so the timer must be stopped
    // before unloading even if the check above failed.
    window.Timer1->stop();
    EXPECT_TRUE(host::UnloadProtocolLibrary());
}

// Received bytes reach the decoder through the port, as they do for a user.
class ProtocolReceiveTest : public ProtocolWindowTest {
protected:
    void SetUp() override
    {
        ProtocolWindowTest::SetUp();
        ASSERT_TRUE(pair.isValid()) << pair.error().toStdString();
        // The window takes one end of the pair and the peer the other, so what one writes the
        // other receives.
        OpenPort(pair.first());
        peer = std::make_unique<Peer>(pair.second());
        ASSERT_TRUE(peer->isOpen());
    }

    // Sends a block from the other end and waits until the window counted it.
    void Receive(const Bytes &bytes)
    {
        // Counting from the value before the write lets a test call this several times. Waiting
        // for each block also keeps the next one from merging with it in the terminal's buffer, on
        // which the decode counts rely.
        const std::int32_t before = window->normalViewStrip->ReceivedBytes.Value();
        ASSERT_TRUE(peer->Write(bytes));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return window->normalViewStrip->ReceivedBytes.Value() >= before + std::int32_t(bytes.size());
            },
            5000));
    }

    int Decodes() const { return Calls(log, "ProtocolDecode"); }

    PtyPair pair;
    // Declared after the pair, so its descriptor is closed before the pair is torn down.
    std::unique_ptr<Peer> peer;
};

TEST_F(ProtocolReceiveTest, WithoutSyncNoByteReachesTheLibrary)
{
    Start(CompleteLibrary);
    view->chkSyncProtocolView->setChecked(false);

    // Receive returns only once the bytes were counted, so the empty results below mean that they
    // were ignored, not that they are late.
    Receive("\x01\x02\x03");

    EXPECT_EQ(Decodes(), 0);
    EXPECT_EQ(Data(view->mpeProtocol), "");
    EXPECT_EQ(view->edtRXPack->text(), QString());
}

TEST_F(ProtocolReceiveTest, WithSyncEachPacketIsAppendedAndCounted)
{
    Start(CompleteLibrary);
    view->chkSyncProtocolView->setChecked(true);

    Receive("\x01\x02\x03");
    EXPECT_TRUE(Shows(view->edtRXPack, QStringLiteral("1")));
    Receive("\xFF\x01"); // no packet
    Receive("\x04\x05");

    // The test library answers a block with its bytes reversed, 01 02 03 becoming 03 02 01. The
    // block starting with 0xFF went through the decoder but added nothing, hence three decodes,
    // two packets and 3 + 2 + 2 = 7 bytes.
    EXPECT_EQ(Data(view->mpeProtocol), "\x03\x02\x01\x05\x04");
    EXPECT_TRUE(Shows(view->edtRXPack, QStringLiteral("2")));
    EXPECT_EQ(Decodes(), 3);
    EXPECT_EQ(window->normalViewStrip->ReceivedBytes.Value(), 7);
}

TEST_F(ProtocolReceiveTest, AutoClearKeepsOnlyTheLatestPacket)
{
    Start(CompleteLibrary);
    view->chkSyncProtocolView->setChecked(true);
    view->chkAutoClearOldProtocolView->setChecked(true);

    Receive("\x01\x02\x03");
    Receive("\x04\x05");

    EXPECT_EQ(Data(view->mpeProtocol), "\x05\x04");
    // Clearing the old packet from the view does not restart the packet count.
    EXPECT_TRUE(Shows(view->edtRXPack, QStringLiteral("2")));
}

TEST_F(ProtocolReceiveTest, ClearOfTheViewEmptiesItAndRxPack)
{
    Start(CompleteLibrary);
    view->chkSyncProtocolView->setChecked(true);
    Receive("\x01\x02");

    view->btnClearProtocolView->click();

    EXPECT_EQ(Data(view->mpeProtocol), "");
    EXPECT_EQ(view->edtRXPack->text(), QString());
}

TEST_F(ProtocolReceiveTest, AnErrorOfTheDecoderIsShownAndTheNextBlockIsDecoded)
{
    Start(ThrowingCallsLibrary);
    view->chkSyncProtocolView->setChecked(true);

    // This block makes the library's decoder throw. The error must end up in the sink and leave
    // the receive path working, so that the next block is decoded and all four bytes are counted.
    Receive("\xEE\x01");
    EXPECT_EQ(sink.errors, std::vector<std::string>{"Library call failed"});
    Receive("\x01\x02");

    EXPECT_EQ(Data(view->mpeProtocol), "\x02\x01");
    EXPECT_TRUE(Shows(view->edtRXPack, QStringLiteral("1")));
    EXPECT_EQ(window->normalViewStrip->ReceivedBytes.Value(), 4);
}

TEST_F(ProtocolReceiveTest, TheExampleLibrarysFrameCrossesTheLineAndItsAnswerIsDecoded)
{
    Start(ExampleLibrary);
    view->chkSyncProtocolView->setChecked(true);
    input->cmbCommand->setCurrentIndex(1); // Write register
    TypeParams("\x12\x34");

    input->btnSendProtocol->click();

    // The byte before the closing 0x03 is the XOR of everything between the start byte and itself:
    // 02 ^ 02 ^ 12 ^ 34 = 26. The frame is seven bytes long, which is the transmit count expected
    // below.
    const Bytes frame = {0x02, 0x02, 0x02, 0x12, 0x34, 0x02 ^ 0x02 ^ 0x12 ^ 0x34, 0x03};
    EXPECT_EQ(peer->Read(frame.size()), frame);
    EXPECT_TRUE(Shows(window->normalViewStrip->edtTX, QStringLiteral("7")));
    EXPECT_EQ(view->edtTXPack->text(), "1");

    // The answer arrives in two pieces after a stray byte.
    const Bytes answer = {0x02, 0x01, 0x01, 0x55, 0x01 ^ 0x01 ^ 0x55, 0x03};
    // Sends 7F 02 01 01: the decoder has to skip the stray byte and keep the unfinished frame
    // until the remaining 55 55 03 arrives. No packet may be counted in between.
    Receive("\x7F" + answer.substr(0, 3));
    EXPECT_EQ(view->edtRXPack->text(), QString());
    Receive(answer.substr(3));

    EXPECT_EQ(Data(view->mpeProtocol), "CMD=01 DATA=55");
    EXPECT_TRUE(Shows(view->edtRXPack, QStringLiteral("1")));
    EXPECT_TRUE(sink.messages.empty());
}

} // namespace
