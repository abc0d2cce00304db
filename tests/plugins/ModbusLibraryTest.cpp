// SPDX-License-Identifier: MIT
#include "ModbusFixture.h"
#include "ModbusRtuCrc.h"
#include "config/dkIniTools.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <map>
#include <random>

namespace {

// Drives the Modbus RTU library through the host's calls, as the fixture loads it: texts,
// encoding, decoding, the wizard and settings dialogs, and unloading; the last tests run the
// script that writes the default settings file. Decoding keeps unfinished bytes from one call to
// the next, so the result of a block depends on what came before it, and ClearDecodeBuffer or an
// encode gives a fresh start. A dialog call returns only when its dialog closes, so a DialogDriver
// has to exist before the call. Messages gather in the sink until a test clears them.
TEST_F(ModbusLibrary, TellsWhatItIsAndListsTheEightCommandsByFunctionCode)
{
    const std::optional<std::string> info = TextOf(host::GetLibraryInfo);
    ASSERT_TRUE(info);
    // Lines end with a carriage return alone, so the text up to the first one is the title.
    EXPECT_EQ(info->substr(0, info->find('\r')), "Modbus RTU master 1.0");
    EXPECT_NE(info->find("\rDefault slave address: 1\r"), std::string::npos);
    EXPECT_EQ(info->back(), '\r');

    EXPECT_EQ(TextOf(host::GetCommandList),
              std::string("01 Read Coils\r02 Read Discrete Inputs\r03 Read Holding Registers\r"
                          "04 Read Input Registers\r05 Write Single Coil\r"
                          "06 Write Single Register\r0F Write Multiple Coils\r"
                          "10 Write Multiple Registers\r"));
    // Positions start at 1 and match the code only up to 6: position 7 is code 0x0F and position 8
    // is 0x10.
    const int32_t codes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0F, 0x10};
    for (int32_t position = 1; position <= 8; ++position)
        EXPECT_EQ(host::GetCommandIndex(position), codes[position - 1]) << position;
    // The positions just outside the list on both sides give -1 instead of a code.
    EXPECT_EQ(host::GetCommandIndex(0), -1);
    EXPECT_EQ(host::GetCommandIndex(9), -1);
}

// The parameters start with the slave address and leave out the function code, which the encoder
// puts in second place. A null frame means that only the length is checked.
struct EncodeCase {
    uint8_t functionCode;
    const char *params;
    const char *frame;
};

TEST_F(ModbusLibrary, EncodesEachCommandWithItsFunctionCodeAndCrc)
{
    // In the first row code 03 goes in after the slave 11, and the CRC 0x8776 follows low byte
    // first as 76 87.
    const EncodeCase cases[] = {
        {0x03, "11 00 6B 00 03", "11 03 00 6B 00 03 76 87"},
        {0x03, "01 00 00 00 0A", "01 03 00 00 00 0A C5 CD"},
        {0x01, "11 00 13 00 0A", "11 01 00 13 00 0A 4F 58"},
        {0x02, "11 00 00 00 08", "11 02 00 00 00 08 7B 5C"},
        {0x04, "11 00 08 00 02", "11 04 00 08 00 02 F2 99"},
        {0x05, "01 00 00 FF 00", "01 05 00 00 FF 00 8C 3A"},
        {0x05, "11 00 AC FF 00", "11 05 00 AC FF 00 4E 8B"},
        {0x06, "01 00 01 00 03", "01 06 00 01 00 03 98 0B"},
        {0x0F, "11 00 13 00 0A 02 CD 01", "11 0F 00 13 00 0A 02 CD 01 BF 0B"},
        {0x10, "11 00 01 00 02 04 00 0A 01 02", "11 10 00 01 00 02 04 00 0A 01 02 C6 F0"},
        // The limits themselves, and a write to every slave at once.
        {0x03, "F7 FF 83 00 7D", nullptr},
        {0x01, "01 00 00 07 D0", nullptr},
        {0x06, "00 00 01 00 03", nullptr},
    };
    for (const EncodeCase &c : cases) {
        const Outcome sent = EncodeCommand(c.functionCode, Hex(c.params));
        ASSERT_EQ(sent.result, 0) << c.params;
        // The rows without a frame are fixed-length requests: slave, code, four more parameter
        // bytes and two CRC bytes make 8.
        if (c.frame)
            EXPECT_EQ(sent.bytes, Hex(c.frame)) << c.params;
        else
            EXPECT_EQ(sent.bytes.size(), 8u) << c.params;
    }
    EXPECT_TRUE(sink.messages.empty());
}

// Rows may give just the beginning of a long message, since the test compares no more than the
// length of this text.
struct RefusalCase {
    uint8_t functionCode;
    const char *params;
    const char *message; // the start of the message shown
};

TEST_F(ModbusLibrary, RefusesAMalformedRequestWithAMessageNamingTheFault)
{
    // Each row has one fault to name. The rows with too many coils or registers carry the byte
    // count that fits their quantity, F7 = 247 for 1969 coils and F8 = 248 for 124 registers, but
    // no data: the quantity must be reported before the missing bytes. The row with byte count 3
    // does bring 3 data bytes, so only the quantity contradicts it.
    const RefusalCase cases[] = {
        {0x03, "",
         "ERROR(2):Read Holding Registers takes 5 parameter bytes (slave, start address (2), quantity (2)), "
         "not 0"},
        {0x03, "11 00 6B 00", "ERROR(2):Read Holding Registers takes 5 parameter bytes"},
        {0x06, "11 00 01 00 03 00", "ERROR(2):Write Single Register takes 5 parameter bytes"},
        {0x10, "11 00 01 00", "ERROR(2):Write Multiple Registers takes 6 parameter bytes"},
        {0x03, "F8 00 00 00 01", "ERROR(3):Slave address 248 is reserved"},
        {0x01, "00 00 00 00 01", "ERROR(3):Slave address 0 is the broadcast, which no slave answers"},
        {0x03, "11 00 00 00 00", "ERROR(4):Quantity 0 (0x00) is outside 1 to 125 registers"},
        {0x04, "11 00 00 00 7E", "ERROR(4):Quantity 126 (0x7E) is outside 1 to 125 registers"},
        {0x01, "11 00 00 07 D1", "ERROR(4):Quantity 2001 (0x07D1) is outside 1 to 2000 coils"},
        {0x02, "11 00 00 07 D1", "ERROR(4):Quantity 2001 (0x07D1) is outside 1 to 2000 inputs"},
        {0x0F, "11 00 00 07 B1 F7", "ERROR(4):Quantity 1969 (0x07B1) is outside 1 to 1968 coils"},
        {0x10, "11 00 00 00 7C F8", "ERROR(4):Quantity 124 (0x7C) is outside 1 to 123 registers"},
        {0x03, "11 FF FF 00 02",
         "ERROR(5):Start address 65535 (0xFFFF) with quantity 2 runs past the last address"},
        {0x05, "11 00 AC 12 34", "ERROR(6):Coil value 4660 (0x1234) must be FF 00 (on) or 00 00 (off)"},
        {0x05, "11 00 AC 00 FF", "ERROR(6):Coil value 255 (0xFF) must be FF 00 (on) or 00 00 (off)"},
        {0x0F, "11 00 13 00 0A 01 CD", "ERROR(7):Byte count 1 does not match quantity 10, which needs 2"},
        {0x10, "11 00 01 00 02 03 00 0A 01",
         "ERROR(7):Byte count 3 does not match quantity 2, which needs 4"},
        {0x10, "11 00 01 00 02 04 00 0A 01",
         "ERROR(2):Write Multiple Registers with byte count 4 takes 10 parameter bytes, not 9"},
    };
    for (const RefusalCase &c : cases) {
        // Cleared for each row, so that exactly one message can be asked for below.
        sink.messages.clear();
        const Outcome sent = EncodeCommand(c.functionCode, Hex(c.params));
        EXPECT_NE(sent.result, 0) << c.params;
        ASSERT_EQ(sink.messages.size(), 1u) << c.params;
        EXPECT_EQ(sink.messages[0].substr(0, strlen(c.message)), c.message);
    }

    sink.messages.clear();
    // Goes in by position, because EncodeCommand would fail the test while looking up a code that
    // is not in the list.
    EXPECT_NE(EncodeAt(9, Hex("11 00 00 00 01")).result, 0); // beyond the list: code -1
    EXPECT_EQ(sink.messages, std::vector<std::string>{"ERROR(1):Unknown command code -1"});
}

// Answers as a slave 17 sends them, worked out by hand.
const Bytes ReadAnswer = Hex("11 03 06 02 2B 00 00 00 64 C8 BA");
// The third byte counts the data, here 2, so the frame has 3 + 2 + 2 = 7 bytes.
const Bytes CoilsAnswer = Hex("11 01 02 24 01 A2 FF");
// The answer to a multiple write has no data: it repeats start address 19 and quantity 10 and is 8
// bytes long.
const Bytes WriteAnswer = Hex("11 0F 00 13 00 0A 26 99");
// An exception answer has the high bit of the function code set, 03 becoming 83, then one
// exception code: 5 bytes with the CRC.
const Bytes ExceptionAnswer = Hex("11 83 02 C1 34");

TEST_F(ModbusLibrary, ShowsTheCompleteAnswersOfEachBlockAsOnePacket)
{
    EXPECT_EQ(Decode(ReadAnswer).bytes, ReadAnswer);
    EXPECT_EQ(Decode(Join({CoilsAnswer, WriteAnswer, ExceptionAnswer})).bytes,
              Join({CoilsAnswer, WriteAnswer, ExceptionAnswer}));

    // Two answers and the start of a third: the third waits for its end.
    const Bytes block = Join({ReadAnswer, CoilsAnswer, Bytes(WriteAnswer.begin(), WriteAnswer.begin() + 3)});
    EXPECT_EQ(Decode(block).bytes, Join({ReadAnswer, CoilsAnswer}));
    // The missing 5 bytes arrive alone, yet the packet holds all 8: the decoder returns the 3 it
    // kept as well.
    const Outcome rest = Decode(Bytes(WriteAnswer.begin() + 3, WriteAnswer.end()));
    EXPECT_EQ(rest.result, 0);
    EXPECT_EQ(rest.bytes, WriteAnswer);

    // One byte short is not an error. The call gives a nonzero result because there is nothing to
    // show yet, but no message.
    const Outcome partial = Decode(Bytes(ReadAnswer.begin(), ReadAnswer.end() - 1));
    EXPECT_NE(partial.result, 0);
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(ModbusLibrary, SkipsNoiseAndBadFramesUpToTheNextGoodAnswer)
{
    struct Case {
        const char *name;
        Bytes block;
        const char *message;
    };
    Bytes corrupted = ReadAnswer;
    // Changes a data byte and leaves the length alone, so the frame still has its full size and
    // fails by its CRC only.
    corrupted[5] ^= 0x01;
    const Case cases[] = {
        {"noise before", Join({Hex("00 FF 42 11"), ReadAnswer}),
         "ERROR(13):Received bytes that begin no Modbus RTU answer: skipped up to the next good answer"},
        {"a bad CRC", Join({corrupted, ReadAnswer}),
         "ERROR(12):CRC error: bytes skipped up to the next good answer"},
        // Looks like the start of a 245-byte answer: the good one after it is
        // shown at once, not after 245 more bytes.
        {"a false start", Join({Hex("11 03 F0"), ReadAnswer}),
         "ERROR(13):Received bytes that begin no Modbus RTU answer: skipped up to the next good answer"},
    };
    for (const Case &c : cases) {
        // The false start needs this. With a cleared buffer the good answer behind it is shown at
        // once, while straight after an answer the same three bytes hold back what follows, as a
        // later test shows.
        host::ClearDecodeBuffer();
        sink.messages.clear();
        const Outcome decoded = Decode(c.block);
        EXPECT_EQ(decoded.result, 0) << c.name;
        EXPECT_EQ(decoded.bytes, ReadAnswer) << c.name;
        EXPECT_EQ(sink.messages, std::vector<std::string>{c.message}) << c.name;
    }
}

// Appends the CRC low byte first, as it travels on the line: 0x0B98 becomes 98 0B.
Bytes WithCrc(Bytes frame)
{
    const uint16_t crc = modbus_rtu::Crc16(frame.data(), frame.size());
    frame.push_back(uint8_t(crc & 0xFF));
    frame.push_back(uint8_t(crc >> 8));
    return frame;
}

// Frames with a good CRC that a slave's register data can hold by chance.
const Bytes RegisterEcho = Hex("01 06 00 01 00 03 98 0B");
const Bytes ExceptionShaped = WithCrc(Hex("01 83 02"));

// Slave 1's answer to Read Holding Registers 0..124: 255 bytes whose data
// holds both frames.
Bytes LongAnswerWithFramesInside()
{
    // 125 registers need 250 data bytes; with 3 bytes in front and 2 of CRC the frame has 255.
    Bytes frame{0x01, 0x03, 250};
    for (int i = 0; i < 250; ++i)
        frame.push_back(uint8_t(i * 37 + 11));
    // The 3 skips the header, so the frames lie at data bytes 40 to 47 and 180 to 184. They must
    // not overlap or reach past byte 249, and they go in before WithCrc so that the outer CRC
    // covers them.
    std::copy(RegisterEcho.begin(), RegisterEcho.end(), frame.begin() + 3 + 40);
    std::copy(ExceptionShaped.begin(), ExceptionShaped.end(), frame.begin() + 3 + 180);
    return WithCrc(frame);
}

// Cuts are ascending offsets inside the bytes, and the end is added as the last one, so n cuts
// give n + 1 pieces. Cuts at 100 and 110 split 255 bytes into 100, 10 and 145.
std::vector<Bytes> Pieces(const Bytes &bytes, std::vector<size_t> cuts)
{
    cuts.push_back(bytes.size());
    std::vector<Bytes> pieces;
    size_t from = 0;
    for (const size_t cut : cuts) {
        pieces.emplace_back(bytes.begin() + ptrdiff_t(from), bytes.begin() + ptrdiff_t(cut));
        from = cut;
    }
    return pieces;
}

TEST_F(ModbusLibrary, ALongAnswerWithFramesInItsDataComesOutWholeAndOnceHoweverTheLineCutsIt)
{
    const Bytes answer = LongAnswerWithFramesInside();
    ASSERT_EQ(answer.size(), 255u);
    // On their own the runs inside are answers.
    EXPECT_EQ(Decode(Join({RegisterEcho, ExceptionShaped})).bytes, Join({RegisterEcho, ExceptionShaped}));

    std::vector<std::vector<size_t>> splits;
    // Takes each single cut and each pair up to 16 bytes apart. Some pairs deliver an inner frame
    // as a block of its own: cuts at 43 and 51 isolate the 8 bytes of RegisterEcho, which must
    // still count as data.
    for (size_t first = 1; first < answer.size(); ++first) {
        splits.push_back({first});
        for (size_t second = first + 1; second < std::min(answer.size(), first + 17); ++second)
            splits.push_back({first, second});
    }
    // Equal blocks, down to one byte at a time. The last may be shorter, and a cut at the very end
    // is left out because Pieces adds it.
    for (const size_t size : {1, 2, 3, 7, 16, 64}) {
        std::vector<size_t> cuts;
        for (size_t at = size; at < answer.size(); at += size)
            cuts.push_back(at);
        splits.push_back(cuts);
    }

    // The answer's start is known to be one: the master has just asked for
    // it, or the answer before it has just ended.
    struct Context {
        const char *name;
        // Runs again before each split, since the split before it has moved the decoder on. An
        // ASSERT inside it leaves only the lambda, not the test.
        std::function<void()> begin;
    };
    const Context contexts[] = {
        {"after its request", [this] { ASSERT_EQ(EncodeCommand(0x03, Hex("01 00 00 00 7D")).result, 0); }},
        {"after another answer",
         [this] {
             // Starts from nothing, then decodes one whole answer, so the long one begins exactly
             // where a frame has just ended.
             host::ClearDecodeBuffer();
             ASSERT_EQ(Decode(ReadAnswer).bytes, ReadAnswer);
         }},
    };
    for (const Context &context : contexts) {
        for (const std::vector<size_t> &cuts : splits) {
            context.begin();
            // ASSERT, because one fault in the decoder could fail thousands of splits.
            ASSERT_EQ(DecodeBlocks(Pieces(answer, cuts)), answer)
                << context.name << ", " << cuts.size() << " cuts from " << cuts.front();
        }
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(ModbusLibrary, NoiseRightAfterAnAnswerHoldsTheNextOnesUntilItCannotBeOneThenShowsThemAll)
{
    // "11 03 F0" claims 245 bytes: the answers behind it wait until that many
    // have come and its CRC is seen to fail, then every one comes out.
    ASSERT_EQ(Decode(ReadAnswer).bytes, ReadAnswer);
    // F0 is 240 data bytes, so the claimed frame is 3 + 240 + 2 = 245 long. Each answer has 11
    // bytes and 3 + 22 * 11 = 245, so the 22nd completes it; 25 answers also show that those after
    // it come out in order.
    std::vector<Bytes> blocks{Hex("11 03 F0")};
    blocks.insert(blocks.end(), 25, ReadAnswer);
    EXPECT_EQ(DecodeBlocks(blocks), Join(std::vector<Bytes>(25, ReadAnswer)));
    EXPECT_EQ(sink.messages,
              std::vector<std::string>{"ERROR(12):CRC error: bytes skipped up to the next good answer"});
}

TEST_F(ModbusLibrary, AFloodOfGarbageOpensOneMessageUntilAGoodAnswerHasCome)
{
    // The fixed seed repeats the same garbage on each run with the same standard library. Random
    // bytes could by chance form a frame with a good CRC, and the test expects that none does.
    std::mt19937 random(14);
    std::uniform_int_distribution<int> byte(0, 255);
    const auto garbage = [&](size_t count) {
        Bytes block(count);
        for (uint8_t &b : block)
            b = uint8_t(byte(random));
        return block;
    };

    std::vector<Bytes> flood;
    // Blocks of 1 to 17 bytes, so the garbage is cut at many different places.
    for (int i = 0; i < 2000; ++i)
        flood.push_back(garbage(size_t(1 + i % 17)));
    EXPECT_TRUE(DecodeBlocks(flood).empty());
    EXPECT_EQ(sink.messages.size(), 1u);

    // A good answer ends the run; the next garbage is a new run.
    EXPECT_EQ(DecodeBlocks({Hex("FF FF"), ReadAnswer}), ReadAnswer);
    // Still one: FF FF belongs to the run already reported. The messages are not cleared in this
    // test, so the counts add up.
    EXPECT_EQ(sink.messages.size(), 1u);
    EXPECT_TRUE(DecodeBlocks(flood).empty());
    // The good answer in between allows the next run a message of its own.
    EXPECT_EQ(sink.messages.size(), 2u);
    // Whatever the flood left half-read, a good answer comes through.
    EXPECT_EQ(DecodeBlocks({ReadAnswer, ReadAnswer}), Join({ReadAnswer, ReadAnswer}));
}

TEST_F(ModbusLibrary, ClearingTheDecodeBufferForgetsAPartialAnswer)
{
    // The head ends inside the data, after 11 03 06 02, so the length is already known when the
    // buffer is cleared.
    const Bytes head(ReadAnswer.begin(), ReadAnswer.begin() + 4);
    const Bytes tail(ReadAnswer.begin() + 4, ReadAnswer.end());

    EXPECT_NE(Decode(head).result, 0);
    host::ClearDecodeBuffer();
    // Without its head the tail starts with 2B and makes no answer. The good answer below must
    // come through even though these bytes went in before it.
    EXPECT_NE(Decode(tail).result, 0);
    EXPECT_EQ(Decode(ReadAnswer).bytes, ReadAnswer);

    // Without the clear the same pieces make the answer.
    EXPECT_NE(Decode(head).result, 0);
    // The second call returns the whole frame, not just the bytes it was given.
    EXPECT_EQ(Decode(tail).bytes, ReadAnswer);
}

// Both the box named "buttons" and the wanted button must exist in the dialog, as neither is
// checked.
QPushButton *Button(QDialog *dialog, QDialogButtonBox::StandardButton which)
{
    return dialog->findChild<QDialogButtonBox *>("buttons")->button(which);
}

// A missing field ends only this helper, so the caller goes on. setText emits textChanged but not
// textEdited, so the dialog has to follow the former to notice the text.
void Type(QDialog *dialog, const char *field, const char *text)
{
    auto *edit = dialog->findChild<QLineEdit *>(field);
    ASSERT_TRUE(edit) << field;
    edit->setText(text);
}

// Each pair is the object name of a field and its text. A field that is not listed keeps what the
// wizard proposed.
struct WizardCase {
    uint8_t functionCode;
    std::vector<std::pair<const char *, const char *>> typed;
    bool coilOff;
    const char *params;
};

TEST_F(ModbusLibrary, TheWizardGivesTheParameterBytesOfWhatTheUserTyped)
{
    const WizardCase cases[] = {
        {0x03, {{"edtSlave", "17"}, {"edtAddress", "0x6B"}, {"edtQuantity", "3"}}, false, "11 00 6B 00 03"},
        {0x02, {{"edtSlave", "11h"}, {"edtAddress", "196"}, {"edtQuantity", "22"}}, false, "11 00 C4 00 16"},
        {0x05, {{"edtSlave", "17"}, {"edtAddress", "172"}}, true, "11 00 AC 00 00"},
        {0x06, {{"edtSlave", "1"}, {"edtAddress", "1"}, {"edtValue", "0x0003"}}, false, "01 00 01 00 03"},
        {0x0F,
         {{"edtSlave", "17"}, {"edtAddress", "19"}, {"edtValues", "1 0 1 1 0 0 1 1 1 0"}},
         false,
         "11 00 13 00 0A 02 CD 01"},
        {0x10,
         {{"edtSlave", "17"}, {"edtAddress", "1"}, {"edtValues", "10, 258"}},
         false,
         "11 00 01 00 02 04 00 0A 01 02"},
    };
    for (const WizardCase &c : cases) {
        // Made before WizardFor, which blocks until the dialog closes; the driver's timer fires in
        // the dialog's own event loop. The lambda refers to c, which lives until the call is over.
        DialogDriver driver("ModbusRtuWizard", [&](QDialog *dialog) {
            for (const auto &[field, text] : c.typed)
                Type(dialog, field, text);
            // Index 1 is the off state, which has to come out as 00 00.
            if (c.coilOff)
                dialog->findChild<QComboBox *>("cmbCoilState")->setCurrentIndex(1);
            Button(dialog, QDialogButtonBox::Ok)->click();
        });
        const Outcome outcome = WizardFor(0, c.functionCode);
        EXPECT_EQ(outcome.result, 0) << c.params;
        EXPECT_EQ(outcome.bytes, Hex(c.params));
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(ModbusLibrary, TheWizardStaysOpenOnAWrongFieldAndShowsTheFrameOfARightOne)
{
    // Filled while the dialog is open and compared after WizardFor, when its widgets can no longer
    // be relied on.
    QString shownWhileWrong, shownWhenRight;
    bool stayedOpen = false;
    DialogDriver driver("ModbusRtuWizard", [&](QDialog *dialog) {
        Type(dialog, "edtSlave", "17");
        Type(dialog, "edtAddress", "0x6B");
        Type(dialog, "edtQuantity", "300");
        Button(dialog, QDialogButtonBox::Ok)->click();
        // click() runs the handlers before it returns, so this already shows whether Ok was
        // refused.
        stayedOpen = dialog->isVisible();
        shownWhileWrong = dialog->findChild<QLabel *>("lblFrame")->text();
        Type(dialog, "edtQuantity", "3");
        // Read before Ok is clicked again: typing alone must replace the error with the frame.
        shownWhenRight = dialog->findChild<QLabel *>("lblFrame")->text();
        Button(dialog, QDialogButtonBox::Ok)->click();
    });

    const Outcome outcome = WizardFor(0, 0x03);

    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(shownWhileWrong,
              "Quantity 300 (0x012C) is outside 1 to 125 registers for Read Holding Registers");
    // The preview is the full frame with code 03 and the CRC, whereas the bytes handed back below
    // are the parameters alone.
    EXPECT_EQ(shownWhenRight, "Frame: 11 03 00 6B 00 03 76 87");
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.bytes, Hex("11 00 6B 00 03"));
}

TEST_F(ModbusLibrary, CancellingTheWizardChangesNothing)
{
    DialogDriver driver("ModbusRtuWizard", [](QDialog *dialog) {
        Type(dialog, "edtAddress", "5");
        Button(dialog, QDialogButtonBox::Cancel)->click();
    });
    const Outcome outcome = WizardFor(0, 0x03);
    // The fixture copies bytes only when the result is 0, so the empty bytes follow from this
    // line. The empty sink adds that a cancel is not reported as an error.
    EXPECT_NE(outcome.result, 0);
    EXPECT_TRUE(outcome.bytes.empty());
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(ModbusLibrary, TheWizardSitsOnTheWindowItIsGiven)
{
    QWidget window;
    window.show();
    QWidget *parent = nullptr;
    DialogDriver driver("ModbusRtuWizard", [&](QDialog *dialog) {
        // The parent can be asked for only while the dialog is open, so it is kept for the check
        // after the call.
        parent = dialog->parentWidget();
        dialog->reject();
    });
    // Only the native window id is passed, and the library has to find the same QWidget from it.
    WizardFor(uintptr_t(window.winId()), 0x01);
    EXPECT_EQ(parent, &window);
}

// What the wizard proposes when it opens for the command.
std::map<std::string, std::string> Proposed(uint8_t functionCode)
{
    std::map<std::string, std::string> shown;
    DialogDriver driver("ModbusRtuWizard", [&](QDialog *dialog) {
        // findChildren also returns hidden fields, so the exact maps compared below mean that the
        // wizard has no line edit for a value the command does not use.
        for (QLineEdit *edit : dialog->findChildren<QLineEdit *>())
            shown[edit->objectName().toStdString()] = edit->text().toStdString();
        dialog->reject();
    });
    // Builds the packet itself because WizardFor is a protected member of the fixture and this is
    // a free function.
    TProtocolPacket packet;
    host::InitPacket(&packet, OXA_BUFFER_ALL);
    packet.Command = functionCode;
    packet.OnMessage = &host::ShowProtocolMessage;
    host::GetWizareInput(0, &packet);
    host::FreePacketBuffer(&packet, OXA_BUFFER_ALL);
    return shown;
}

TEST_F(ModbusLibrary, TheWizardProposesTheConfiguredSlaveAndWhatWasTypedLast)
{
    using Fields = std::map<std::string, std::string>;
    // With nothing typed yet the slave comes from the settings, and address 0 and quantity 1 are
    // the starting values.
    EXPECT_EQ(Proposed(0x03), (Fields{{"edtSlave", "1"}, {"edtAddress", "0"}, {"edtQuantity", "1"}}));

    // A driver acts once and then stops looking. That lets this one and the one below stay alive
    // while Proposed opens further wizards with a driver of its own.
    DialogDriver settings("ModbusRtuConfig", [](QDialog *dialog) {
        EXPECT_EQ(dialog->findChild<QSpinBox *>("edtDefaultSlave")->value(), 1);
        dialog->findChild<QSpinBox *>("edtDefaultSlave")->setValue(5);
        Button(dialog, QDialogButtonBox::Ok)->click();
    });
    const int32_t result = host::ConfigLibrary();
    EXPECT_NE(result, -1);
    EXPECT_NE(result, -2);
    // The new default counts at once, without loading the library again.
    EXPECT_EQ(Proposed(0x03)["edtSlave"], "5");
    EXPECT_NE(TextOf(host::GetLibraryInfo)->find("\rDefault slave address: 5\r"), std::string::npos);

    DialogDriver typing("ModbusRtuWizard", [](QDialog *dialog) {
        Type(dialog, "edtAddress", "0x6B");
        Type(dialog, "edtQuantity", "3");
        Button(dialog, QDialogButtonBox::Ok)->click();
    });
    WizardFor(0, 0x03);
    EXPECT_EQ(Proposed(0x03), (Fields{{"edtSlave", "5"}, {"edtAddress", "0x6B"}, {"edtQuantity", "3"}}));
    // What was typed is remembered for each command: 0x6B entered for code 03 does not turn up for
    // code 04.
    EXPECT_EQ(Proposed(0x04)["edtAddress"], "0");
}

TEST_F(ModbusLibrary, CancellingItsSettingsKeepsTheDefaultSlave)
{
    DialogDriver settings("ModbusRtuConfig", [](QDialog *dialog) {
        dialog->findChild<QSpinBox *>("edtDefaultSlave")->setValue(9);
        Button(dialog, QDialogButtonBox::Cancel)->click();
    });
    const int32_t result = host::ConfigLibrary();
    EXPECT_NE(result, -1);
    EXPECT_NE(result, -2);
    // The 9 is dropped. The 1 also means that the 5 set in the test above must not outlive the
    // unloading between tests.
    EXPECT_EQ(Proposed(0x03)["edtSlave"], "1");
}

bool StillMapped(const char *path)
{
    // RTLD_NOLOAD loads nothing and gives a handle only if the library is already there. Such a
    // handle still counts as a reference, so without the dlclose this check would itself keep the
    // library mapped.
    void *handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

TEST_F(ModbusLibrary, StopUnloadsItEvenAfterItsDialogsHaveRun)
{
    // Runs a dialog, an encode and a decode first, so that anything they leave behind that would
    // hold the library in memory shows up below.
    Proposed(0x10);
    EXPECT_EQ(EncodeCommand(0x03, Hex("11 00 6B 00 03")).result, 0);
    EXPECT_EQ(Decode(ReadAnswer).result, 0);
    ASSERT_TRUE(StillMapped(ModbusLibraryPath));

    // TearDown unloads once more and expects success, so unloading with nothing loaded has to
    // return true as well.
    ASSERT_TRUE(host::UnloadProtocolLibrary());
    EXPECT_FALSE(StillMapped(ModbusLibraryPath));
}

// The settings file the build puts beside the program when there is none.
class DefaultSettings : public ::testing::Test {
protected:
    bool Write(const QString &settings)
    {
        QProcess cmake;
        // Puts CMake's error output into what readAll returns, so a failed run explains itself.
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        // With -P CMake runs the script without configuring a project. The -D definitions have to
        // stand before it, or the script would not see them.
        cmake.start(CMakeCommand, {"-DSETTINGS=" + settings, QString("-DMODBUS=") + ModbusLibraryPath,
                                   QString("-DEXAMPLE=") + ExampleLibrary, "-P", SettingsScript});
        // False when CMake did not start or took more than 60 s. The exit code means something
        // only after a normal finish, so the return value needs both.
        const bool finished = cmake.waitForFinished(60000);
        EXPECT_EQ(cmake.exitCode(), 0) << cmake.readAll().toStdString();
        return finished && cmake.exitCode() == 0;
    }

    TempDir dir;
};

TEST_F(DefaultSettings, ListsTheModbusLibraryAsDefaultByAPathRelativeToTheFile)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath("bin"));
    // One level below the temporary directory, so a path relative to some other directory would
    // not resolve to the library.
    const QString settings = dir.file("bin/oxaport.ini");
    ASSERT_TRUE(Write(settings));

    TDKIniFile ini;
    ini.LoadFromFile(settings.toStdString());
    ini.OpenRootKey("Protocol");
    // Resolves the entry from the directory of the settings file. canonicalFilePath removes ".."
    // and symbolic links, so two spellings of one file compare equal; it is empty for a file that
    // does not exist.
    const auto resolved = [&](const std::string &library) {
        EXPECT_FALSE(QDir::isAbsolutePath(QString::fromStdString(library))) << library;
        return QFileInfo(QDir(dir.file("bin")).filePath(QString::fromStdString(library))).canonicalFilePath();
    };
    // The order matters: the Modbus library comes first and is the default, the example second and
    // is not.
    ini.FirstItem();
    ASSERT_TRUE(ini.ItemOpen());
    EXPECT_EQ(ini.ReadString("Caption"), "Modbus RTU");
    EXPECT_EQ(resolved(ini.ReadString("Library")), QFileInfo(ModbusLibraryPath).canonicalFilePath());
    EXPECT_TRUE(ini.ReadBool("Default"));
    ini.NextItem();
    ASSERT_TRUE(ini.ItemOpen());
    EXPECT_EQ(ini.ReadString("Caption"), "XOR frame (example)");
    EXPECT_EQ(resolved(ini.ReadString("Library")), QFileInfo(ExampleLibrary).canonicalFilePath());
    EXPECT_FALSE(ini.ReadBool("Default"));
    ini.NextItem();
    // No third item can be opened, so the file lists exactly these two libraries.
    EXPECT_FALSE(ini.ItemOpen());
}

TEST_F(DefaultSettings, NeverOverwritesAnExistingFile)
{
    const QString settings = dir.file("oxaport.ini");
    {
        // The inner scope closes the file, so its content is on disk before CMake runs.
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("View:[%RootKey%]\r\n");
    }
    // Leaving an existing file alone counts as success, so the script must still exit with 0.
    ASSERT_TRUE(Write(settings));
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("View:[%RootKey%]\r\n"));
}

} // namespace
