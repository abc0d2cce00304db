// SPDX-License-Identifier: MIT
#include "app/WindowFixture.h"

#include "input/NormalInputPage.h"
#include "input/OptionPage.h"
#include "input/StringInputPage.h"
#include "protocol/ProtocolInputPage.h"
#include "serial/widgets/ComComboBox.h"
#include "serial/widgets/ComPage.h"
#include "serial/ComPort.h"
#include "serial/widgets/NormalViewStrip.h"
#include "serial/widgets/SerialTraffic.h"
#include "support/PtyPair.h"
#include "support/StalledLine.h"
#include "support/TimedSendingBoxes.h"
#include "views/StringLineView.h"
#include "views/TMPHexEditorEx.h"
#include "views/ViewPages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The window with its port open on one end of a pair; the test reads the other.
class SendingTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(pair.isValid()) << pair.error().toStdString();
        normal = window->tabNormalInput;
        strings = window->tabStringInput;
        option = window->tabOption;
        editor = normal->mpeNormalInput;
        // Each entry is the running total, not the size of the write: "A" and "B" sent singly give
        // "1", "2", while "AB" in one write gives "2". The list therefore shows both how many
        // writes there were and where they were cut.
        window->Traffic().OnSent = [this] {
            writes.push_back(std::to_string(window->normalViewStrip->SentBytes.Value()));
        };
        window->tabCOMsetting->cmbPort->SetText(pair.first());
        window->actActive->trigger();
        ASSERT_TRUE(window->ComPort1->Connected()) << (sink.errors.empty() ? "" : sink.errors.back());
        // Non-blocking, so that the read loop in receivedAtLeast stops when the line is empty
        // instead of hanging. O_NOCTTY keeps the terminal from becoming the test process's
        // controlling one.
        peer_ = ::open(pair.second().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(peer_, 0);
    }

    void TearDown() override
    {
        // SetUp can stop at a failed assertion before the peer is opened, and TearDown still runs
        // then.
        if (peer_ >= 0)
            ::close(peer_);
        WindowTest::TearDown();
    }

    // Characters as a keyboard delivers them to the focused editor (Latin-1 codes).
    void type(const std::string &characters)
    {
        for (const char c : characters) {
            // Plain char may be signed; without the cast 0xE9 would become a negative number and
            // then a wrong character.
            const auto code = static_cast<unsigned char>(c);
            // Letters carry the key code of their upper case form, as Qt has it, while the event's
            // text keeps the case typed. Codes from 0x80 have only their text to go by.
            const int key = code < 0x80 ? int(QChar(code).toUpper().unicode()) : int(Qt::Key_unknown);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(code)));
            QApplication::sendEvent(editor, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(QChar(code)));
            QApplication::sendEvent(editor, &release);
        }
    }

    // Everything the peer has received, once it holds at least `count` bytes.
    std::string receivedAtLeast(std::size_t count)
    {
        // The result is dropped on purpose: after 5 seconds without enough bytes the caller gets
        // what did arrive, and its comparison shows the difference. The bytes add up over the
        // whole test, so both the count and the returned text cover everything since SetUp, not
        // just the latest send.
        static_cast<void>(QTest::qWaitFor(
            [&] {
                char buffer[256];
                ssize_t n;
                // Reads until the line is empty, so bytes beyond the count that have already
                // arrived are returned as well and an unwanted extra send can show up.
                while ((n = ::read(peer_, buffer, sizeof buffer)) > 0)
                    received_.append(buffer, static_cast<std::size_t>(n));
                return received_.size() >= count;
            },
            5000));
        return received_;
    }

    void sendFromPeer(const std::string &bytes) const
    {
        ASSERT_EQ(::write(peer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    void setStringInput(const QString &text, bool prefix, bool suffix)
    {
        strings->edtStringInput->setText(text);
        strings->chkPrefixChar->setChecked(prefix);
        strings->chkSuffixChar->setChecked(suffix);
    }

    // The controls that timed sending disables while its timer runs. The tests go through this
    // list in both states, so a control that stays locked after the timer stops is noticed too.
    std::vector<QWidget *> lockedControls() const
    {
        return {editor,
                strings->edtStringInput,
                window->tabProtocolInput->mpeProtocolInput,
                option->edtTime,
                option->opnNormalInput,
                option->opnProtocolInput,
                option->opnStringInput};
    }

    PtyPair pair;
    NormalInputPage *normal = nullptr;
    StringInputPage *strings = nullptr;
    OptionPage *option = nullptr;
    TMPHexEditorEx *editor = nullptr;
    std::vector<std::string> writes; // the TX count after each write
    // Context object for a connection made inside a test; Qt cuts the connection when this object
    // is destroyed.
    QObject watching;

private:
    int peer_ = -1;
    std::string received_;
};

using Writes = std::vector<std::string>;

TEST_F(SendingTest, TheAutomaticModeSendsEachPrintableCharacterAsItIsTyped)
{
    type("Ab ");
    EXPECT_EQ(receivedAtLeast(3), "Ab ");
    // Three writes of one byte each, made as the keys arrive and not gathered.
    EXPECT_EQ(writes, (Writes{"1", "2", "3"}));
    EXPECT_EQ(editor->DataAsText(), "Ab ");
}

TEST_F(SendingTest, TheAutomaticModeSendsDeleteButKeepsCodesFrom0x80Unsent)
{
    type("\x7F\x80\xE9\xFFZ");
    EXPECT_EQ(receivedAtLeast(2), "\x7FZ");
    // Only 0x7F and "Z" were written. The three codes between them are in the editor but neither
    // reach the peer nor add to the count.
    EXPECT_EQ(writes, (Writes{"1", "2"}));
    EXPECT_EQ(editor->DataAsText(), "\x7F\x80\xE9\xFFZ");
}

TEST_F(SendingTest, EnterInTheAutomaticModeSendsAndAddsNothing)
{
    normal->chkSendWhenEnterKey->setChecked(true);
    type("A");
    // The box is on, yet Enter puts no byte between "A" and "B", neither on the line nor in the
    // editor.
    QTest::keyClick(editor, Qt::Key_Return);
    type("B");
    EXPECT_EQ(receivedAtLeast(2), "AB");
    EXPECT_EQ(editor->DataAsText(), "AB");
}

// Only a key sends: undo, redo, a drop and a change after a switch of mode
// find no typed character waiting.
TEST_F(SendingTest, TheAutomaticModeSendsEachTypedCharacterOnceAndEditsThatAreNoKeyNothing)
{
    type("AB");
    // Two undos empty the editor and one redo brings back "A". None of these edits may send,
    // although the redo inserts a character that was typed before.
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(editor->DataAsText(), "A");

    QMimeData dropped;
    dropped.setText(QStringLiteral("xy"));
    const QPoint at = editor->CellRect(0, true).center();
    // A drop follows a drag enter, as it would in a real drag. The position is that of cell 0, so
    // the text lands in front of the "A".
    QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &drop);
    EXPECT_EQ(editor->DataAsText(), "xyA");

    normal->opnInputasCharManual->setChecked(true);
    // "M" is typed in the manual mode and stays unsent. Going back to the automatic mode and then
    // changing the text by an undo must not release it.
    type("M");
    normal->opnInputasCharAuto->setChecked(true);
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);

    type("C");
    EXPECT_EQ(receivedAtLeast(3), "ABC");
    // Only "A", "B" and "C" were written; an edit that sent something would add an entry or raise
    // a total.
    EXPECT_EQ(writes, (Writes{"1", "2", "3"}));
}

// Ctrl+V (and Shift+Insert) puts the clipboard's text at the caret: as bytes
// in the char field, as hex digits in the hex field; in the automatic mode the
// pasted characters go out as typed ones would, once, in order.
TEST_F(SendingTest, PasteInsertsTheClipboardAsTheFieldReadsIt)
{
    // Each row gives the expected editor content, the bytes expected at the peer and the error,
    // with nullptr for none. In the automatic row the line break is left out, the euro sign
    // becomes "?" and the accented letter stays in the editor as 0xE9 but is not sent, which
    // leaves the 4 bytes "hi?!". The manual row keeps its carriage return, and neither it nor the
    // hex rows send on a paste.
    const struct {
        const char *name;
        QRadioButton *mode;
        QString clipboard;
        Qt::KeyboardModifiers modifiers;
        std::string editor;
        std::string sent;
        const char *error;
    } cases[] = {
        {"automatic", normal->opnInputasCharAuto, QStringLiteral("hi\r\n\u00E9\u20AC!"), Qt::ControlModifier,
         "hi\xE9?!", "hi?!", nullptr},
        {"manual characters", normal->opnInputasCharManual, QStringLiteral("A\rB"), Qt::ControlModifier,
         "A\rB", "", nullptr},
        {"hex with spaces and 0x", normal->opnInputAsHex, QStringLiteral("0x1B 0d0A\n 7f"),
         Qt::ControlModifier, "\x1B\x0D\x0A\x7F", "", nullptr},
        {"hex by Shift+Insert", normal->opnInputAsHex, QStringLiteral("41 42"), Qt::ShiftModifier, "AB", "",
         nullptr},
        {"hex refuses other text", normal->opnInputAsHex, QStringLiteral("1B,0D"), Qt::ControlModifier, "",
         "",
         "Cannot paste: the hex field takes hex digits only (spaces and 0x are left out), and the text holds "
         "\",\"."},
        {"hex refuses an odd digit", normal->opnInputAsHex, QStringLiteral("1B 0"), Qt::ControlModifier, "",
         "", "Cannot paste: the text holds 3 hex digits, an odd number; each byte takes two."},
    };
    std::string sent;
    for (const auto &step : cases) {
        SCOPED_TRACE(step.name);
        // The editor and the error list are emptied so that each row is judged by itself; the
        // refused pastes must leave the editor empty.
        normal->btnClear->click();
        sink.errors.clear();
        step.mode->setChecked(true);
        QApplication::clipboard()->setText(step.clipboard);
        QTest::keyClick(editor, step.modifiers == Qt::ShiftModifier ? Qt::Key_Insert : Qt::Key_V,
                        step.modifiers);
        EXPECT_EQ(editor->DataAsText(), step.editor);
        EXPECT_EQ(sink.errors,
                  step.error ? std::vector<std::string>{step.error} : std::vector<std::string>{});
        // Added up over the rows, because the peer's bytes are never reset between them.
        sent += step.sent;
    }
    // The "Z" is a probe: if a paste had left characters waiting, they would go out with it or
    // before it.
    normal->opnInputasCharAuto->setChecked(true);
    type("Z");
    EXPECT_EQ(receivedAtLeast(sent.size() + 1), sent + "Z");
    EXPECT_EQ(writes, (Writes{"4", "5"})) << "the paste in one write, then the typed Z";
}

TEST_F(SendingTest, ClearEmptiesTheEditorAndSendsNothing)
{
    type("A");
    normal->btnClear->click();
    EXPECT_EQ(editor->ByteCount(), 0);
    // "B" goes out alone, so the "A" that was cleared is not sent a second time.
    type("B");
    EXPECT_EQ(receivedAtLeast(2), "AB");
    EXPECT_EQ(writes, (Writes{"1", "2"}));
}

TEST_F(SendingTest, ManualCharactersGoOutInOneWriteOnEnterWithoutTheEnter)
{
    for (const bool clearAfterSend : {false, true}) {
        SCOPED_TRACE(clearAfterSend ? "clear after send" : "keep after send");
        // The first pass keeps "AB" in the editor. Without this the second pass would send "ABAB"
        // in one go.
        normal->btnClear->click();
        writes.clear();
        normal->opnInputasCharManual->setChecked(true);
        normal->chkSendWhenEnterKey->setChecked(true);
        normal->chkClearAfterSend->setChecked(clearAfterSend);
        type("AB");
        EXPECT_TRUE(writes.empty());
        QTest::keyClick(editor, Qt::Key_Return);
        // One write for both characters. The final count of four bytes over the two passes shows
        // that Enter itself is not sent.
        EXPECT_EQ(writes.size(), 1u);
        EXPECT_EQ(editor->DataAsText(), clearAfterSend ? "" : "AB");
    }
    EXPECT_EQ(receivedAtLeast(4), "ABAB");
}

TEST_F(SendingTest, HexDigitsMakeBytesThatSendSendsInOneWrite)
{
    normal->opnInputAsHex->setChecked(true);
    // Two digits make one byte, so four keys give 0x1B and 0x0D. The editor holds the bytes, not
    // the digits typed.
    type("1B0D");
    EXPECT_EQ(editor->DataAsText(), "\x1B\x0D");
    EXPECT_TRUE(writes.empty());
    normal->btnSend->click();
    EXPECT_EQ(receivedAtLeast(2), "\x1B\x0D");
    EXPECT_EQ(writes, (Writes{"2"}));
    EXPECT_EQ(editor->DataAsText(), "\x1B\x0D"); // kept: "Clear after send" is off
}

TEST_F(SendingTest, SendWithAnEmptyEditorDoesNothing)
{
    normal->opnInputasCharManual->setChecked(true);
    // Clearing is switched on as well, so that an empty editor is also met by the step that would
    // follow a send.
    normal->chkClearAfterSend->setChecked(true);
    normal->btnSend->click();
    EXPECT_TRUE(writes.empty());
    EXPECT_TRUE(sink.errors.empty());
}

TEST_F(SendingTest, SendIsEnabledOnlyInTheManualModes)
{
    const struct {
        QRadioButton *mode;
        bool sendEnabled;
    } steps[] = {{normal->opnInputasCharManual, true},
                 {normal->opnInputasCharAuto, false},
                 {normal->opnInputAsHex, true},
                 {normal->opnInputasCharAuto, false}};
    // The page starts in the automatic mode, where there is nothing left to send by hand.
    EXPECT_FALSE(normal->btnSend->isEnabled());
    for (const auto &step : steps) {
        // The button on the page and the window's action have to change together, since either one
        // can start a send.
        step.mode->click();
        EXPECT_EQ(normal->btnSend->isEnabled(), step.sendEnabled) << step.mode->objectName().toStdString();
        EXPECT_EQ(window->actSendNormal->isEnabled(), step.sendEnabled);
    }
}

TEST_F(SendingTest, AStringGoesOutAsPrefixTextAndSuffixAndIsEchoedAndListed)
{
    type("x"); // the echo follows what is already there
    setStringInput(QStringLiteral("AT"), true, true);
    strings->btnSendString->click();
    EXPECT_EQ(strings->edtStringInputList->toPlainText(), QStringLiteral("->[1B]AT[0A]"));
    // The literal is split because a hex escape takes in every hex digit that follows: "\x1BA"
    // would be read as one longer escape.
    EXPECT_EQ(receivedAtLeast(5), "x\x1B"
                                  "AT\x0A");
    // After the "x" the string takes three writes: the prefix brings the total to 2, the text to 4
    // and the suffix to 5.
    EXPECT_EQ(writes, (Writes{"1", "2", "4", "5"}));
    EXPECT_EQ(editor->DataAsText(), "x\x1B"
                                    "AT\x0A");
    EXPECT_EQ(strings->edtStringInput->text(), QStringLiteral("AT"));
}

TEST_F(SendingTest, APrefixIsSentAsTheBytesOfItsHexText)
{
    // Digits are taken in pairs and a single last digit becomes the high half of a byte: "ABC"
    // gives 0xAB 0xC0 and "1" gives 0x10. Text without hex digits gives no bytes, just like an
    // empty field.
    const struct {
        const char *prefix;
        std::string bytes;
    } rows[] = {{"1B 5B", "\x1B\x5B"}, {"ABC", "\xAB\xC0"}, {"1", "\x10"}, {"", ""}, {"xyz", ""}};
    std::string expected;
    QStringList history;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.prefix);
        strings->edtPrefixChar->setText(QString::fromLatin1(row.prefix));
        setStringInput(QStringLiteral("T"), true, false);
        // Cleared for each row because only the number of writes counts here; the peer's bytes and
        // the history go on growing.
        writes.clear();
        strings->btnSendString->click();
        expected += row.bytes + "T";
        // The field shows letters upper case, and the history shows the field.
        history << QStringLiteral("->[%1]T").arg(QString::fromLatin1(row.prefix).toUpper());
        // A prefix that gives bytes is a write of its own before the text. One that gives none is
        // left out altogether and makes no empty write.
        EXPECT_EQ(writes.size(), row.bytes.empty() ? 1u : 2u);
    }
    EXPECT_EQ(strings->edtStringInputList->toPlainText(), history.join(QLatin1Char('\n')));
    EXPECT_EQ(receivedAtLeast(expected.size()), expected);
    EXPECT_EQ(editor->DataAsText(), expected);
}

TEST_F(SendingTest, TextBeyondLatinOneIsSentAsAQuestionMarkAndListedAsTyped)
{
    setStringInput(QString::fromUtf8("5\xE2\x82\xAC\xC3\xA9"), false, false);
    strings->btnSendString->click();
    // The text arrives as three bytes: the euro sign as "?" and the accented letter as 0xE9. The
    // history keeps the characters as they were entered.
    EXPECT_EQ(receivedAtLeast(3), "5?\xE9");
    EXPECT_EQ(strings->edtStringInputList->toPlainText(), QString::fromUtf8("->5\xE2\x82\xAC\xC3\xA9"));
}

// With UTF-8 chosen on the Option page, what is typed, pasted or sent as a
// string goes out as UTF-8, and received UTF-8 shows as its characters in
// the String View while the Normal View and the lines keep every byte.
TEST_F(SendingTest, Utf8IsSentAndShownAsCharacters)
{
    const std::string smiles = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"; // é€😀
    option->cmbTextEncoding->setCurrentIndex(1);
    ASSERT_EQ(option->cmbTextEncoding->currentText(), QStringLiteral("UTF-8"));

    setStringInput(QString::fromStdString(smiles), false, false);
    strings->btnSendString->click();
    // Nine bytes for three characters: 2 for the accented letter, 3 for the euro sign and 4 for
    // the smiley.
    EXPECT_EQ(receivedAtLeast(9), smiles);
    EXPECT_EQ(editor->DataAsText(), smiles);

    normal->btnClear->click();
    for (const char *character : {"\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
        // Sent by hand because type() makes one event for each byte. Here one event carries a
        // whole character, and the smiley is two UTF-16 units in a single text.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(character));
        QApplication::sendEvent(editor, &press);
    }
    QApplication::clipboard()->setText(QString::fromUtf8("\xC3\xA9"));
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    const std::string typed = "\xE2\x82\xAC\xF0\x9F\x98\x80\xC3\xA9";
    EXPECT_EQ(editor->DataAsText(), typed);
    // The two keys and the paste add 3, 4 and 2 bytes, so the peer holds 18 in all.
    EXPECT_EQ(receivedAtLeast(9 + typed.size()), smiles + typed);

    StringViewPage &view = *window->tabStringView;
    view.chkSyncStringView->setChecked(true);
    // Cut inside the euro sign: the line still holds it whole.
    sendFromPeer(smiles.substr(0, 3));
    // The third byte is the first of the euro sign's three. The Normal View counts it at once,
    // which tells the test that it has arrived before it looks at the String View.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->tabNormalView->mpeNormal->ByteCount() == 3; }, 5000));
    EXPECT_EQ(view.edtStringView->VisibleText(), QString::fromUtf8("\xC3\xA9")) << "the euro sign waits";
    sendFromPeer(smiles.substr(3) + "\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.edtStringView->LineCount() == 1; }, 5000));
    // The 9 bytes of the text plus the CR and LF, which the Normal View keeps and the finished
    // line below does not.
    EXPECT_EQ(window->tabNormalView->mpeNormal->ByteCount(), 11);
    // The line is whole although its bytes came in two parts cut inside a character.
    EXPECT_EQ(view.edtStringView->Lines().Line(0), smiles);
    EXPECT_EQ(view.edtStringView->VisibleText(), QString::fromStdString(smiles));
}

TEST_F(SendingTest, WithThePortClosedAStringIsListedAndEchoedButNotCounted)
{
    // The same action that opened the port in SetUp closes it here.
    window->actActive->trigger();
    ASSERT_FALSE(window->ComPort1->Connected());
    writes.clear();
    setStringInput(QStringLiteral("AT"), true, true);
    strings->btnSendString->click();
    EXPECT_EQ(strings->edtStringInputList->toPlainText(), QStringLiteral("->[1B]AT[0A]"));
    EXPECT_EQ(editor->DataAsText(), "\x1B"
                                    "AT\x0A");
    EXPECT_TRUE(writes.empty());
    // The TX field is still blank, not "0", because nothing was sent in this test before the port
    // closed.
    EXPECT_EQ(window->normalViewStrip->edtTX->text(), QString());
}

TEST_F(SendingTest, AnEmptyLineSendsAndListsNothing)
{
    // Prefix and suffix are on, so this also shows that they are not sent on their own when the
    // text is empty.
    setStringInput(QString(), true, true);
    strings->btnSendString->click();
    EXPECT_TRUE(strings->edtStringInputList->toPlainText().isEmpty());
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(editor->ByteCount(), 0);
}

TEST_F(SendingTest, ClearAfterSendOfBothPagesLeavesOnlyTheLastStringInTheEditor)
{
    type("typed");
    normal->chkClearAfterSend->setChecked(true);
    strings->chkClearAfterSend2->setChecked(true);
    setStringInput(QStringLiteral("AT"), false, true);
    strings->btnSendString->click();
    // The typed text is cleared before the echo is added; otherwise the editor would read
    // "typedAT" and the suffix.
    EXPECT_EQ(editor->DataAsText(), "AT\x0A");
    EXPECT_EQ(strings->edtStringInput->text(), QString());
    // The echo sent no typed character again.
    EXPECT_EQ(receivedAtLeast(8), "typedAT\x0A");
    // Five writes for the typed letters, one for "AT" and one for the suffix.
    EXPECT_EQ(writes.size(), 7u);
}

TEST_F(SendingTest, EnterSendsTheLineWhenChosen)
{
    setStringInput(QStringLiteral("AB"), false, false);
    QTest::keyClick(strings->edtStringInput, Qt::Key_Return);
    // With the box off, Enter in the line does nothing; the same key sends after it is ticked.
    EXPECT_TRUE(strings->edtStringInputList->toPlainText().isEmpty());
    strings->chkSendWhenEnterKey2->setChecked(true);
    QTest::keyClick(strings->edtStringInput, Qt::Key_Return);
    EXPECT_EQ(strings->edtStringInputList->toPlainText(), QStringLiteral("->AB"));
    EXPECT_EQ(receivedAtLeast(2), "AB");
}

TEST_F(SendingTest, TxLineCountsTheHistoryAndClearEmptiesIt)
{
    auto *txLine = window->tabStringView->edtTXLine;
    setStringInput(QStringLiteral("L"), false, false);
    for (int i = 0; i < 3; ++i)
        strings->btnSendString->click();
    EXPECT_EQ(txLine->text(), QStringLiteral("3"));
    strings->btnClearString->click();
    // After a clear the count is blank, not "0".
    EXPECT_EQ(txLine->text(), QString());
    EXPECT_TRUE(strings->edtStringInputList->toPlainText().isEmpty());
    EXPECT_TRUE(strings->edtStringInput->text().isEmpty());
}

TEST_F(SendingTest, TheIntervalFieldTakesDigitsAndTheEditingKeysOnly)
{
    option->edtTime->clear();
    // Of these keys only 2, 5 and 0 are taken; the letters, the space and the minus sign are
    // dropped.
    QTest::keyClicks(option->edtTime, QStringLiteral("2a5 -x0"));
    EXPECT_EQ(option->edtTime->text(), QStringLiteral("250"));
    QTest::keyClick(option->edtTime, Qt::Key_Backspace);
    EXPECT_EQ(option->edtTime->text(), QStringLiteral("25"));
    // Delete as X11 delivers it: the key with the text 0x7F.
    option->edtTime->setCursorPosition(0);
    // The text 0x7F is no digit, so a filter that looked at the text alone would swallow the key.
    // With the cursor at the start, Delete turns "25" into "5".
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f"));
    QApplication::sendEvent(option->edtTime, &press);
    EXPECT_EQ(option->edtTime->text(), QStringLiteral("5"));
}

TEST_F(SendingTest, EnablingTimeAppliesTheIntervalRule)
{
    // Zero is raised to 1, and the field shows the corrected value. Empty text, letters and
    // 2147483648, one more than a 32-bit int can hold, are refused: the box goes back to off and
    // the text stays as it was. The interval of a refused row is not checked.
    const struct {
        const char *text;
        bool on;
        const char *textAfter;
        int interval;
    } rows[] = {{"250", true, "250", 250},
                {"0", true, "1", 1},
                {"", false, "", 0},
                {"abc", false, "abc", 0},
                {"2147483648", false, "2147483648", 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        // Switched off first, so that the click below is always an attempt to switch on, also
        // after a row that left the timer running.
        option->chkEnabledTime->setChecked(false);
        // Setting the text directly goes round the key filter, which is how "abc" can get into the
        // field at all.
        option->edtTime->setText(QString::fromLatin1(row.text));
        option->chkEnabledTime->click();
        EXPECT_EQ(option->chkEnabledTime->isChecked(), row.on);
        EXPECT_EQ(window->Timer1->isActive(), row.on);
        EXPECT_EQ(option->edtTime->text(), QString::fromLatin1(row.textAfter));
        if (row.on) {
            EXPECT_EQ(window->Timer1->interval(), row.interval);
        }
        for (QWidget *control : lockedControls())
            EXPECT_EQ(control->isEnabled(), !row.on) << control->objectName().toStdString();
    }
    // A refused interval is silent: the box going back to off is the only sign of it.
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_TRUE(sink.errors.empty());
}

TEST_F(SendingTest, TimedSendingLocksOnlyTheInputsItReads)
{
    option->chkEnabledTime->click();
    ASSERT_TRUE(window->Timer1->isActive());
    for (QWidget *control : lockedControls())
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    // These must stay usable while the timer runs: above all the box itself, the only control here
    // that is clicked to stop it.
    for (QWidget *control : std::initializer_list<QWidget *>{option->chkEnabledTime, strings->btnSendString,
                                                             strings->btnClearString, normal->btnClear,
                                                             normal->opnInputAsHex, strings->chkPrefixChar})
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    option->chkEnabledTime->click();
    EXPECT_FALSE(window->Timer1->isActive());
    for (QWidget *control : lockedControls())
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
}

TEST_F(SendingTest, ATickInTheAutomaticModeSendsNothing)
{
    type("A");
    window->actTimeInput->trigger(); // a tick with "Normal Input" as the source
    type("B");
    EXPECT_EQ(receivedAtLeast(2), "AB");
    // The tick found "A" in the editor and did not write it again; the only writes are those of
    // the two keys.
    EXPECT_EQ(writes, (Writes{"1", "2"}));
}

TEST_F(SendingTest, ATickWithNoProtocolLibrarySendsAndShowsNothing)
{
    option->opnProtocolInput->setChecked(true);
    int protocolSends = 0;
    // The send action itself is watched, so a tick that triggered it would be noticed even if
    // nothing reached the line.
    QObject::connect(window->actSendProtocol, &QAction::triggered, &watching, [&] { ++protocolSends; });
    window->actTimeInput->trigger();
    EXPECT_EQ(protocolSends, 0);
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_TRUE(sink.errors.empty());
}

TEST_F(SendingTest, AfterClearAfterSendLaterTicksFindTheInputEmpty)
{
    // The String Input as the source.
    option->opnStringInput->setChecked(true);
    strings->chkClearAfterSend2->setChecked(true);
    setStringInput(QStringLiteral("S"), false, false);
    // The first tick sends and clears the line, so the second finds it empty and adds no entry to
    // the history.
    window->actTimeInput->trigger();
    window->actTimeInput->trigger();
    EXPECT_EQ(strings->edtStringInputList->toPlainText(), QStringLiteral("->S"));

    // The Normal Input in a manual mode as the source.
    option->opnNormalInput->setChecked(true);
    normal->opnInputasCharManual->setChecked(true);
    normal->chkClearAfterSend->setChecked(true);
    // The string sent above was echoed into this editor. Without the clear the next tick would
    // send "SN" instead of "N".
    normal->btnClear->click();
    type("N");
    window->actTimeInput->trigger();
    window->actTimeInput->trigger();
    EXPECT_EQ(editor->ByteCount(), 0);

    EXPECT_EQ(receivedAtLeast(2), "SN");
    // Four ticks made two writes, one for each source.
    EXPECT_EQ(writes, (Writes{"1", "2"}));
}

// Stands outside the fixture because it needs a line that takes no more bytes and a sink whose
// errors open modal boxes.
TEST(TimedSendingBox, TicksWhileABoxFromATimedSendIsOpenDoNothing)
{
    // Declared before the window, so it is destroyed after it and the line outlives the port that
    // uses it.
    StalledLine line;
    ASSERT_TRUE(line.isValid());
    ModalBoxSink sink;
    TfrmOXAport window(&sink);
    window.tabCOMsetting->cmbPort->SetText(line.path());
    window.actActive->trigger();
    ASSERT_TRUE(window.ComPort1->Connected()) << (sink.errors.empty() ? "" : sink.errors.back());
    ASSERT_TRUE(line.fill()); // every send now fails after the write time-out

    // Each send lists its line before it writes.
    auto sends = [&window] { return window.tabStringView->TXLines.Value(); };
    window.tabOption->opnStringInput->setChecked(true);
    window.tabStringInput->edtStringInput->setText(QStringLiteral("S"));
    // The helper gets two counters to sample around each box: the lines listed, which grow with
    // every attempted send, and the errors, which grow with every failed one.
    const SendsAroundBoxes run =
        RunTimedSendingIntoTwoBoxes(window, sink, sends, [&sink] { return sink.errors.size(); });

    // An assertion, because the checks below read a second error, which exists only if two boxes
    // came up.
    ASSERT_TRUE(run.twoBoxes);
    // No send while a box was open; the first tick after it closed sent again.
    EXPECT_EQ(run.atOpen, (std::vector<int>{1, 2}));
    // The count at closing equals the one at opening for both boxes, so ticks that fell in between
    // listed nothing.
    EXPECT_EQ(run.atClose, run.atOpen);
    // On Linux 110 is ETIMEDOUT, which fits a write that ran into its time-out on the full line.
    EXPECT_EQ(sink.errors[1], "WriteFile function failed (win error code: 110)");
    EXPECT_FALSE(window.Timer1->isActive());
}

} // namespace
