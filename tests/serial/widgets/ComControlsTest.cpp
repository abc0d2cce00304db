// SPDX-License-Identifier: MIT
#include "serial/widgets/ComComboBox.h"
#include "serial/widgets/ComLed.h"
#include "common/widgets/RepaintPacer.h"
#include "serial/ComPort.h"
#include "serial/widgets/NormalViewStrip.h"
#include "support/PtyPair.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Keeps the box's own order, so comparing with a list checks the order as well as the texts.
QStringList Items(const QComboBox &box)
{
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

struct BoxCase {
    const char *name;
    TComProperty property;
    QStringList items;
    // What a newly made port has set, since the test links the box to one it has not changed.
    QString chosenAtStart;
};

// googletest finds this through the argument's namespace and prints the case's name in its
// messages, so it has to stay in the same namespace as BoxCase.
void PrintTo(const BoxCase &c, std::ostream *out)
{
    *out << c.name;
}

class SettingsBoxes : public testing::TestWithParam<BoxCase> {};

TEST_P(SettingsBoxes, ListTheirItemsAndChooseThePortsValueWhenLinked)
{
    TComPort port;
    TComComboBox box;
    // The property comes first, so that the box already knows which of the port's values to show
    // when it is linked.
    box.SetComProperty(GetParam().property);
    box.SetComPort(&port);
    EXPECT_EQ(Items(box), GetParam().items);
    EXPECT_EQ(box.Text(), GetParam().chosenAtStart);
    // Holds for these five properties; the box for the port's name is editable, as a later test
    // checks.
    EXPECT_FALSE(box.isEditable());
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsBoxes,
    testing::Values(
        BoxCase{"Rate",
                TComProperty::cpBaudRate,
                {"Custom", "110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400",
                 "56000", "57600", "115200", "128000", "256000"},
                "9600"},
        BoxCase{"Data", TComProperty::cpDataBits, {"5", "6", "7", "8"}, "8"},
        BoxCase{"Flow", TComProperty::cpFlowControl, {"Hardware", "Software", "None", "Custom"}, "None"},
        BoxCase{"Parity", TComProperty::cpParity, {"None", "Odd", "Even", "Mark", "Space"}, "None"},
        BoxCase{"Stop", TComProperty::cpStopBits, {"1", "1.5", "2"}, "1"}),
    [](const testing::TestParamInfo<BoxCase> &test) { return std::string(test.param.name); });

class SettingsBox : public testing::Test {
protected:
    TComComboBox *Box(TComProperty property)
    {
        // The parent owns the box and deletes it, so the tests only borrow the pointer.
        auto *box = new TComComboBox(&parent);
        box->SetComProperty(property);
        box->SetComPort(&port);
        return box;
    }

    QWidget parent;
    TComPort port;
};

TEST_F(SettingsBox, SetTextChoosesAnItemIgnoringCaseAndIgnoresOtherTexts)
{
    TComComboBox *parity = Box(TComProperty::cpParity);
    parity->SetText("even");
    EXPECT_EQ(parity->Text(), "Even");
    // "Evenly" begins with the item "Even", so this shows that the whole text has to match and not
    // just its start.
    parity->SetText("Evenly");
    EXPECT_EQ(parity->Text(), "Even") << "no item: the choice stays";
    parity->SetText("");
    EXPECT_EQ(parity->Text(), "Even");
}

TEST_F(SettingsBox, ChoosingChangesThePortOnlyWhenApplied)
{
    TComComboBox *rate = Box(TComProperty::cpBaudRate);
    TComComboBox *stop = Box(TComProperty::cpStopBits);
    rate->SetText("115200");
    stop->SetText("1.5");
    // SetText changes only what the box shows; the port keeps its old rate until ApplySettings.
    EXPECT_EQ(port.BaudRate(), TBaudRate::br9600);
    rate->ApplySettings();
    stop->ApplySettings();
    EXPECT_EQ(port.BaudRate(), TBaudRate::br115200);
    EXPECT_EQ(port.StopBits(), TStopBits::sbOne5StopBits);

    // Choosing Custom does not carry over the 115200 applied before: the rate then comes from the
    // port's own custom value, which is still 9600.
    rate->SetText("Custom");
    rate->ApplySettings();
    EXPECT_EQ(port.BaudRate(), TBaudRate::brCustom);
    EXPECT_EQ(BaudRateValue(port.BaudRate(), port.CustomBaudRate()), 9600u);
}

TEST_F(SettingsBox, CustomFlowKeepsTheFlagsOfTheLastChoice)
{
    TComComboBox *flow = Box(TComProperty::cpFlowControl);
    flow->SetText("Hardware");
    flow->ApplySettings();
    flow->SetText("Custom");
    flow->ApplySettings();
    // Custom has no flags of its own, so applying it leaves those that Hardware set.
    EXPECT_EQ(port.FlowFlags(), (ComFlowFlags{true, true, false, false}));
    flow->UpdateSettings();
    // The port stores the flags and not the name of the choice. Flags equal to those of Hardware
    // are therefore shown as Hardware, even though Custom was applied last.
    EXPECT_EQ(flow->Text(), "Hardware") << "re-chosen from the flags";

    // Only the second flag is set, which fits none of the named choices, so the box falls back to
    // Custom.
    port.SetFlowFlags({false, true, false, false});
    flow->UpdateSettings();
    EXPECT_EQ(flow->Text(), "Custom");
}

TEST_F(SettingsBox, ReChooseFollowsThePort)
{
    TComComboBox *data = Box(TComProperty::cpDataBits);
    port.SetDataBits(TDataBits::dbFive);
    // Changing the port does not notify the box, so code that changes a setting has to call
    // UpdateSettings afterwards.
    EXPECT_EQ(data->Text(), "8") << "only re-choosing reads the port";
    data->UpdateSettings();
    EXPECT_EQ(data->Text(), "5");
}

TEST_F(SettingsBox, PortBoxWithoutTheStartPortHasNoChoice)
{
    TComComboBox *box = Box(TComProperty::cpPort);
    // Given out of order on purpose: the box sorts the list, with ttyS1 before ttyS10.
    box->SetPortList({"/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyS10", "/dev/ttyS1"});
    EXPECT_EQ(Items(*box), (QStringList{"/dev/ttyACM0", "/dev/ttyS1", "/dev/ttyS10", "/dev/ttyUSB1"}));
    EXPECT_TRUE(box->isEditable());
    EXPECT_EQ(box->Text(), "") << "/dev/ttyS0 is not in the list";

    // With nothing chosen, applying leaves the port without a name, and the Open below has to
    // throw instead of picking some port.
    box->ApplySettings();
    EXPECT_EQ(port.Port(), "");
    try {
        port.Open();
        FAIL() << "opened a port with no name";
    } catch (const EComPort &error) {
        // rfind with position 0 finds the text only at the very start, so this is a prefix test;
        // the error code after it is left open.
        EXPECT_EQ(std::string(error.what()).rfind("Unable to open com port (win error code: ", 0), 0u);
    }
}

TEST_F(SettingsBox, PortBoxChoosesListedPortsAndTypedDevicePaths)
{
    // A pty gives a device path that exists on any machine, needs no hardware and is in no list.
    PtyPair pair;
    ASSERT_TRUE(pair.isValid()) << pair.error().toStdString();
    TComComboBox *box = Box(TComProperty::cpPort);
    box->SetPortList({"/dev/ttyS0", "/dev/ttyUSB0"});
    EXPECT_EQ(box->Text(), "/dev/ttyS0");

    // The case is ignored for listed ports, and the box takes the item's own spelling. Since
    // device paths are case-sensitive, keeping the text as given would name a different file.
    box->SetText("/DEV/TTYUSB0");
    EXPECT_EQ(box->Text(), "/dev/ttyUSB0");
    box->SetText(pair.first());
    EXPECT_EQ(box->Text(), pair.first()) << "an existing device that is no item";
    box->SetText("");
    EXPECT_EQ(box->Text(), pair.first()) << "an empty text: unchanged";
    EXPECT_EQ(box->count(), 2) << "a typed path joins no list";
    EXPECT_EQ(box->toolTip(), "");

    box->ApplySettings();
    EXPECT_EQ(port.Port(), pair.first());
    box->UpdateSettings();
    EXPECT_EQ(box->Text(), pair.first()) << "the applied path stays the choice";
    // Chosen but never applied, so UpdateSettings drops it and goes back to the path the port
    // still has.
    box->SetText("/dev/ttyUSB0");
    box->UpdateSettings();
    EXPECT_EQ(box->Text(), pair.first()) << "re-chosen from the port";
    // Opening the port shows that the path went through the box unchanged, beyond comparing equal
    // as text.
    port.Open();
    EXPECT_TRUE(port.Connected());
}

TEST_F(SettingsBox, PortBoxKeepsATypedNetworkAddress)
{
    TComComboBox *box = Box(TComProperty::cpPort);
    box->SetPortList({"/dev/ttyS0"});
    for (const char *address : {"rfc2217://lab-pi:3001", "tcp://[::1]:2000"}) {
        SCOPED_TRACE(address);
        // keyClicks types into whatever the field holds, so the old address must go first. Typing
        // takes the user's way through the line edit, which is a different one from SetText.
        box->lineEdit()->clear();
        QTest::keyClicks(box->lineEdit(), QString::fromLatin1(address));
        // Apply stores the address in the port and Update reads it back. The address must survive
        // both, although no file of that name exists.
        box->ApplySettings();
        box->UpdateSettings();
        EXPECT_EQ(port.Port(), address);
        EXPECT_EQ(box->Text(), address) << "a network port is no missing device";
        EXPECT_EQ(box->toolTip(), "");
        EXPECT_FALSE(box->NamesMissingDevice());
    }
}

// An unplugged adapter's link vanishes; the failed Open re-chooses the box
// from the port, and the path the user gave must survive it so that Open
// works again once the adapter is back.
TEST_F(SettingsBox, PortBoxKeepsAGivenPathWhileItsDeviceIsGone)
{
    // The two ways of giving a path are both tried, each with its own pty and its own box; the
    // port is shared, so the second round starts with the first one's path still set.
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed into the box" : "set as its text");
        PtyPair pair;
        ASSERT_TRUE(pair.isValid()) << pair.error().toStdString();
        TComComboBox *box = Box(TComProperty::cpPort);
        box->SetPortList({"/dev/ttyS0"});
        if (typed) {
            box->lineEdit()->clear();
            QTest::keyClicks(box->lineEdit(), pair.first());
        } else {
            box->SetText(pair.first());
        }
        box->ApplySettings();
        box->UpdateSettings();
        // Makes sure the path was accepted while the device was there; otherwise the checks after
        // the stop would say nothing about losing it.
        ASSERT_EQ(box->Text(), pair.first());

        // Takes the device away, while pair.first() still returns the old path for the comparisons
        // below.
        pair.stop();
        // Applying again with the device gone must not empty the port's name, and the update after
        // it must not empty the box.
        box->ApplySettings();
        box->UpdateSettings();
        EXPECT_EQ(box->Text().toStdString(), pair.first().toStdString());
        EXPECT_EQ(port.Port(), pair.first());
    }
}

// A saved port whose adapter is unplugged at start stays the choice, so it is
// saved again and opens once the adapter is back; the tooltip says it is missing.
TEST_F(SettingsBox, PortBoxKeepsASavedNameWhoseDeviceIsMissing)
{
    PtyPair pair;
    ASSERT_TRUE(pair.isValid()) << pair.error().toStdString();
    TComComboBox *box = Box(TComProperty::cpPort);
    box->SetPortList({"/dev/ttyS0"});
    // Built from the path of a live pty, so it looks like a real device path but names nothing.
    const QString missing = pair.first() + "-unplugged";
    box->SetText(missing);
    EXPECT_EQ(box->Text(), missing);
    EXPECT_EQ(box->toolTip(), QString::fromUtf8(PortNotPresentText).arg(missing));
    box->ApplySettings();
    box->UpdateSettings();
    EXPECT_EQ(port.Port(), missing);
    EXPECT_EQ(box->Text(), missing) << "re-chosen from the port, still kept";

    // The tooltip belongs to the present choice: picking a device that exists, or a listed port,
    // has to clear it again.
    box->SetText(pair.first());
    EXPECT_EQ(box->toolTip(), "") << "a device that is there";
    box->SetText("/dev/ttyS0");
    EXPECT_EQ(box->toolTip(), "") << "a listed port";
}

TEST_F(SettingsBox, PortBoxDropsATypedNameThatNamesNoDevice)
{
    TComComboBox *box = Box(TComProperty::cpPort);
    box->SetPortList({"/dev/ttyS0"});
    box->lineEdit()->clear();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("COM3"));
    box->ApplySettings();
    box->UpdateSettings();
    // The port takes the typed name as it is; only the re-choosing that follows finds neither an
    // item nor a device and leaves the box empty. A missing device given by its path is kept
    // instead, as the test above shows.
    EXPECT_EQ(port.Port(), "COM3");
    EXPECT_EQ(box->Text(), "") << "no item and no device: no choice";
}

// What a lamp shows, as drawn on screen: centred in the 25 x 25 lamp, a
// 10 x 10 square of its colour inside a black 14 x 14 frame, with a
// one-pixel gap between them and a border around the frame that show the
// background.
TEST(Lamp, ShowsAColouredSquareInABlackFrameWithTheBackgroundAroundIt)
{
    TComPort port; // never opened: the lamp is switched by its signal
    TComLed lamp;
    lamp.SetLedSignal(TComLedSignal::lsTx);
    lamp.SetComPort(&port);
    // The same lamp is drawn dark first and then lit, so the second round also shows that it
    // follows a change.
    for (const bool on : {false, true}) {
        // The lamp has to take the change before the emit returns, because the picture is grabbed
        // right after it without a turn of the event loop.
        Q_EMIT port.LedChanged(TComLedSignal::lsTx, on);
        const QImage shot = lamp.grab().toImage();
        // The points below are pixel positions for exactly this size, so any other size has to
        // stop the test.
        ASSERT_EQ(shot.size(), QSize(25, 25));
        const QColor background = shot.pixelColor(0, 0);
        const QColor fill = on ? QColor(255, 0, 0) : TComLed::OffColor();
        // If two of these colours were the same, the points could not tell the gap from the square
        // or the frame, and the checks would pass without proving anything.
        ASSERT_NE(background, fill);
        ASSERT_NE(background, QColor(Qt::black));
        // The frame starts at (25 - 14) / 2 = 5 and ends at 18, the square runs from 7 to 16, and
        // the gap is the single pixel at 6 and at 17. The points sit on both sides of these edges,
        // so a shift by one pixel shows.
        const struct {
            int x, y;
            QColor colour;
            const char *where;
        } points[] = {
            {4, 4, background, "outside the frame"},
            {19, 12, background, "outside the frame"},
            {12, 20, background, "outside the frame"},
            {5, 5, Qt::black, "frame corner"},
            {18, 18, Qt::black, "frame corner"},
            {12, 5, Qt::black, "frame top"},
            {5, 12, Qt::black, "frame left"},
            {18, 12, Qt::black, "frame right"},
            {12, 18, Qt::black, "frame bottom"},
            {6, 6, background, "gap"},
            {12, 6, background, "gap"},
            {17, 12, background, "gap"},
            {12, 17, background, "gap"},
            {7, 7, fill, "square corner"},
            {16, 16, fill, "square corner"},
            {12, 12, fill, "square centre"},
        };
        for (const auto &point : points)
            EXPECT_EQ(shot.pixelColor(point.x, point.y), point.colour)
                << point.where << " at " << point.x << "," << point.y << (on ? " lit" : " dark");
    }
}

// The lit colour depends on the signal, while the dark one is the same for every lamp.
TEST(Lamp, ColoursPerSignal)
{
    EXPECT_EQ(TComLed::OnColor(TComLedSignal::lsConn), QColor(255, 204, 0));
    for (TComLedSignal blue :
         {TComLedSignal::lsDSR, TComLedSignal::lsCTS, TComLedSignal::lsRLSD, TComLedSignal::lsRing})
        EXPECT_EQ(TComLed::OnColor(blue), QColor(0, 102, 255));
    EXPECT_EQ(TComLed::OnColor(TComLedSignal::lsTx), QColor(255, 0, 0));
    EXPECT_EQ(TComLed::OnColor(TComLedSignal::lsRx), QColor(0, 204, 0));
    EXPECT_EQ(TComLed::OffColor(), QColor(0, 51, 0));
}

// The colour at the lamp's centre as drawn on screen.
QColor Centre(TComLed &lamp)
{
    // For a lamp of 25 pixels the centre is at 25 / 2 = 12, well inside the coloured square, so
    // neither frame nor gap can be picked up.
    const QImage shot = lamp.grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

class LampTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pair.isValid()) << pair.error().toStdString();
        // The port is named but not opened, so each test decides whether a lamp is linked before
        // or after the opening.
        port.SetPort(pair.first());
    }
    PtyPair pair;
    TComPort port;
};

TEST_F(LampTest, ConnectionLampFollowsOpenAndCloseAndIsOffWhenDisabled)
{
    TComLed lamp;
    lamp.SetLedSignal(TComLedSignal::lsConn);
    lamp.SetComPort(&port);
    EXPECT_EQ(lamp.size(), QSize(25, 25));
    EXPECT_FALSE(lamp.IsOn());
    EXPECT_EQ(Centre(lamp), TComLed::OffColor());

    port.Open();
    EXPECT_TRUE(lamp.IsOn());
    EXPECT_EQ(Centre(lamp), QColor(255, 204, 0));
    // A disabled lamp is drawn dark although its port is still open.
    lamp.setEnabled(false);
    EXPECT_EQ(Centre(lamp), TComLed::OffColor());
    // Enabled again before the port closes, so that the dark lamp at the end comes from the
    // closing and not from being disabled.
    lamp.setEnabled(true);

    port.Close();
    EXPECT_FALSE(lamp.IsOn());
    EXPECT_EQ(Centre(lamp), TComLed::OffColor());
}

TEST_F(LampTest, LampLinkedToAnOpenPortShowsItsState)
{
    // Opened before the lamps are linked, so they miss the change itself and must ask the port for
    // its state when they are linked.
    port.Open();
    TComLed lnk, dsr;
    // No signal is set here: a new lamp shows the connection by default.
    lnk.SetComPort(&port);
    dsr.SetLedSignal(TComLedSignal::lsDSR);
    dsr.SetComPort(&port);
    EXPECT_TRUE(lnk.IsOn());
    EXPECT_FALSE(dsr.IsOn()) << "a pseudo-terminal has no DSR line";
}

TEST_F(LampTest, ReceiveLampLightsForWaitingBytesAndGoesOffWhenRead)
{
    TComPort peer;
    peer.SetPort(pair.second());
    TComLed rx;
    rx.SetLedSignal(TComLedSignal::lsRx);
    rx.SetComPort(&port);
    bool litInHandler = false;
    int read = 0;
    // Set before the port opens, so no delivery can be missed. The lamp is looked at before Read,
    // because reading takes away the waiting bytes that light it.
    port.OnRxChar = [&](int count) {
        litInHandler = rx.IsOn();
        char buffer[16];
        // Never reads more than the buffer holds; the sum is kept because the two bytes may come
        // in separate calls.
        read += port.Read(buffer, std::min(count, 16));
    };
    port.Open();
    peer.Open();
    peer.Write("hi", 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return read == 2; }, 10000));
    EXPECT_TRUE(litInHandler);
    EXPECT_FALSE(rx.IsOn());
}

// Records the text a line edit shows each time it paints.
class PaintedTexts : public QObject {
public:
    explicit PaintedTexts(QLineEdit *field) : field_(field) { field->installEventFilter(this); }
    std::vector<QString> texts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sees the event before the field does, so the text read here is the one about
        // to be drawn.
        if (watched == field_ && event->type() == QEvent::Paint)
            texts.push_back(field_->text());
        // Returning true would swallow the event, and the field would never be painted.
        return false;
    }

private:
    QLineEdit *field_;
};

// Which of the strip's counters a case drives, and its field.
struct StripCounter {
    const char *name;
    // Pointers to members let one test body drive either counter together with its own field, so a
    // case cannot pair a counter with the wrong variable at run time.
    CounterField NormalViewStrip::*counter;
    QLineEdit *NormalViewStrip::*field;
};

class NormalViewStripCounters : public ::testing::TestWithParam<StripCounter> {};

// A flood changes the received count with every block, timed sending the
// sent count with every write: within one display frame, the field shows
// the burst's first count at once and then only its last; the count itself
// is current at once, and a repaint during the burst draws the field with
// a count of the burst (never a blank field).
TEST_P(NormalViewStripCounters, ABurstIsShownOnceAFrameAndEndsOnItsLastCount)
{
    TComPort port;
    NormalViewStrip strip(port);
    CounterField &counter = strip.*GetParam().counter;
    QLineEdit *field = strip.*GetParam().field;
    // Installed before the strip is shown, since the wait below relies on seeing the first paint.
    PaintedTexts painted(field);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !painted.texts.empty(); }, 5000));
    painted.texts.clear();
    // The burst starts afresh: the frame the strip's first paint began is over.
    ASSERT_TRUE(QTest::qWaitFor([] { return !RepaintPacer::FrameRunning(); }, 5000));
    std::vector<std::string> shown;
    // Records changes of the text, while painted records drawings: one text may be drawn many
    // times, so the two lists differ in length.
    QObject::connect(field, &QLineEdit::textChanged,
                     [&shown](const QString &text) { shown.push_back(text.toStdString()); });

    for (int block = 1; block <= 100; ++block) {
        counter.Add(2);
        // Delivers posted events but fires no timers, so the burst can be repainted without the
        // event loop itself running.
        QCoreApplication::sendPostedEvents(); // a repaint may run here
        if (block == 50) {
            // repaint draws at once instead of posting a request, so a field that takes part must
            // have added a text by the next line.
            const std::size_t before = painted.texts.size();
            strip.repaint(); // the window around the fields repaints mid-burst
            EXPECT_GT(painted.texts.size(), before) << "the field is still drawn";
        }
    }
    // The count is 100 * 2 = 200 right after the loop, before any waiting, whatever the field
    // shows by then.
    EXPECT_EQ(counter.Value(), 200);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !painted.texts.empty() && painted.texts.back() == "200"; }, 5000));
    // The 98 counts from 4 to 198 never reach the field: only the first and the last are set as
    // its text.
    EXPECT_EQ(shown, (std::vector<std::string>{"2", "200"}));
    for (const QString &text : painted.texts) {
        // toInt fails on an empty text, so a blank field is caught here as well as a number
        // outside the burst.
        bool number = false;
        const int count = text.toInt(&number);
        EXPECT_TRUE(number && count >= 2 && count <= 200) << text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Counters, NormalViewStripCounters,
    ::testing::Values(StripCounter{"received", &NormalViewStrip::ReceivedBytes, &NormalViewStrip::edtRX},
                      StripCounter{"sent", &NormalViewStrip::SentBytes, &NormalViewStrip::edtTX}),
    [](const auto &test) { return std::string(test.param.name); });

TEST_F(LampTest, RingLampGoesOffAfterARing)
{
    TComLed ring;
    ring.SetLedSignal(TComLedSignal::lsRing);
    ring.SetComPort(&port);
    Q_EMIT port.LedChanged(TComLedSignal::lsRing, true); // a pseudo-terminal never rings
    EXPECT_TRUE(ring.IsOn());
    // No signal ever switches the lamp off here, so it has to go dark by itself within the ten
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ring.IsOn(); }, 10000));
}

} // namespace
