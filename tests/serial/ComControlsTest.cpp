/*
 * Checks the serial settings boxes and the signal lamps against a real TComPort, with
 * pseudo-terminal pairs where a port has to open. A box gets its property first and is then linked
 * to the port, which fills in the choice. After that, ApplySettings carries the choice to the port
 * and UpdateSettings chooses again from the port; neither side follows the other by itself. Lamps
 * are linked in the same way but follow the port's signals, and are judged both by their state and
 * by the pixels they draw.
 */
#include "serial/ComComboBox.h"
#include "serial/ComLed.h"
#include "serial/ComPort.h"
#include "support/PtyPair.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QStringList Items(const QComboBox &box)
{
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

// One row of the table below. The name becomes part of the test's name, so it may hold only
// letters and digits.
struct BoxCase {
    const char *name;
    TComProperty property;
    QStringList items;
    QString chosenAtStart;
};

// GoogleTest finds this by its name and prints the row's name in place of the raw bytes of the
// struct.
void PrintTo(const BoxCase &c, std::ostream *out) { *out << c.name; }

class SettingsBoxes : public testing::TestWithParam<BoxCase> {};

TEST_P(SettingsBoxes, ListTheirItemsAndChooseThePortsValueWhenLinked)
{
    TComPort port;
    TComComboBox box;
    box.SetComProperty(GetParam().property);
    box.SetComPort(&port);
    EXPECT_EQ(Items(box), GetParam().items);
    EXPECT_EQ(box.Text(), GetParam().chosenAtStart);
    EXPECT_FALSE(box.isEditable());
}

// The last field of each row is the value a newly made port has, since the test links the box
// without changing the port.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsBoxes,
    testing::Values(
        BoxCase{"Rate", TComProperty::cpBaudRate,
                {"Custom", "110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400",
                 "56000", "57600", "115200", "128000", "256000"},
                "9600"},
        BoxCase{"Data", TComProperty::cpDataBits, {"5", "6", "7", "8"}, "8"},
        BoxCase{"Flow", TComProperty::cpFlowControl, {"Hardware", "Software", "None", "Custom"}, "None"},
        BoxCase{"Parity", TComProperty::cpParity, {"None", "Odd", "Even", "Mark", "Space"}, "None"},
        BoxCase{"Stop", TComProperty::cpStopBits, {"1", "1.5", "2"}, "1"}),
    [](const testing::TestParamInfo<BoxCase> &info) { return std::string(info.param.name); });

class SettingsBox : public testing::Test {
protected:
    TComComboBox *Box(TComProperty property)
    {
        // The parent widget owns the box and deletes it with the fixture.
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
    // "Evenly" begins with an item's text, so this also shows that the whole text has to match.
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
    EXPECT_EQ(port.BaudRate(), TBaudRate::br9600);
    rate->ApplySettings();
    stop->ApplySettings();
    EXPECT_EQ(port.BaudRate(), TBaudRate::br115200);
    EXPECT_EQ(port.StopBits(), TStopBits::sbOne5StopBits);

    rate->SetText("Custom");
    rate->ApplySettings();
    EXPECT_EQ(port.BaudRate(), TBaudRate::brCustom);
    // Custom takes the port's separate custom rate, still 9600 here, not the 115200 applied before
    // it.
    EXPECT_EQ(BaudRateValue(port.BaudRate(), port.CustomBaudRate()), 9600u);
}

TEST_F(SettingsBox, CustomFlowKeepsTheFlagsOfTheLastChoice)
{
    TComComboBox *flow = Box(TComProperty::cpFlowControl);
    flow->SetText("Hardware");
    flow->ApplySettings();
    flow->SetText("Custom");
    flow->ApplySettings();
    // Hardware set the first two flags, and applying Custom left them alone. UpdateSettings
    // derives the name from the flags, so the same flags lead back to Hardware.
    EXPECT_EQ(port.FlowFlags(), (TComFlowFlags{true, true, false, false}));
    flow->UpdateSettings();
    EXPECT_EQ(flow->Text(), "Hardware") << "re-chosen from the flags";

    // This combination belongs to no named choice, so the box falls back to Custom.
    port.SetFlowFlags({false, true, false, false});
    flow->UpdateSettings();
    EXPECT_EQ(flow->Text(), "Custom");
}

TEST_F(SettingsBox, ReChooseFollowsThePort)
{
    TComComboBox *data = Box(TComProperty::cpDataBits);
    port.SetDataBits(TDataBits::dbFive);
    EXPECT_EQ(data->Text(), "8") << "only re-choosing reads the port";
    data->UpdateSettings();
    EXPECT_EQ(data->Text(), "5");
}

TEST_F(SettingsBox, PortBoxWithoutTheStartPortHasNoChoice)
{
    TComComboBox *box = Box(TComProperty::cpPort);
    box->SetPortList({"/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyS10", "/dev/ttyS1"});
    // The list was given unsorted; the box puts it in order.
    EXPECT_EQ(Items(*box), (QStringList{"/dev/ttyACM0", "/dev/ttyS1", "/dev/ttyS10", "/dev/ttyUSB1"}));
    EXPECT_TRUE(box->isEditable());
    EXPECT_EQ(box->Text(), "") << "/dev/ttyS0 is not in the list";

    // Applying without a choice writes an empty name to the port, which is why Open has to fail
    // next.
    box->ApplySettings();
    EXPECT_EQ(port.Port(), "");
    try {
        port.Open();
        FAIL() << "opened a port with no name";
    } catch (const EComPort &error) {
        // Only the start of the message is compared, leaving the error number open.
        EXPECT_EQ(std::string(error.what()).rfind("Unable to open com port (win error code: ", 0), 0u);
    }
}

TEST_F(SettingsBox, PortBoxChoosesListedPortsAndTypedDevicePaths)
{
    PtyPair pair;
    ASSERT_TRUE(pair.isValid()) << pair.error().toStdString();
    TComComboBox *box = Box(TComProperty::cpPort);
    box->SetPortList({"/dev/ttyS0", "/dev/ttyUSB0"});
    EXPECT_EQ(box->Text(), "/dev/ttyS0");

    // Case is ignored in the search, but the box takes over the item's own spelling.
    box->SetText("/DEV/TTYUSB0");
    EXPECT_EQ(box->Text(), "/dev/ttyUSB0");
    box->SetText(pair.first());
    EXPECT_EQ(box->Text(), pair.first()) << "an existing device that is no item";
    box->SetText(pair.first() + "-missing");
    EXPECT_EQ(box->Text(), pair.first()) << "neither item nor device: unchanged";
    EXPECT_EQ(box->count(), 2) << "a typed path joins no list";

    box->ApplySettings();
    EXPECT_EQ(port.Port(), pair.first());
    box->UpdateSettings();
    EXPECT_EQ(box->Text(), pair.first()) << "the applied path stays the choice";
    // Chosen but never applied, so UpdateSettings discards it in favour of the port's path.
    box->SetText("/dev/ttyUSB0");
    box->UpdateSettings();
    EXPECT_EQ(box->Text(), pair.first()) << "re-chosen from the port";
    port.Open();
    EXPECT_TRUE(port.Connected());
}

// An unplugged adapter's link vanishes; the failed Open re-chooses the box
// from the port, and the path the user gave must survive it so that Open
// works again once the adapter is back.
TEST_F(SettingsBox, PortBoxKeepsAGivenPathWhileItsDeviceIsGone)
{
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed into the box" : "set as its text");
        PtyPair pair;
        ASSERT_TRUE(pair.isValid()) << pair.error().toStdString();
        TComComboBox *box = Box(TComProperty::cpPort);
        box->SetPortList({"/dev/ttyS0"});
        if (typed) {
            // Without clearing, the typed path would be appended to the "/dev/ttyS0" chosen at
            // linking.
            box->lineEdit()->clear();
            QTest::keyClicks(box->lineEdit(), pair.first());
        } else {
            box->SetText(pair.first());
        }
        box->ApplySettings();
        box->UpdateSettings();
        ASSERT_EQ(box->Text(), pair.first());

        // From here on the path names neither an item nor a device. Only its being the port's
        // applied value can keep it in the box.
        pair.stop();
        box->ApplySettings();
        box->UpdateSettings();
        EXPECT_EQ(box->Text().toStdString(), pair.first().toStdString());
        EXPECT_EQ(port.Port(), pair.first());
    }
}

TEST_F(SettingsBox, PortBoxDropsATypedNameThatNamesNoDevice)
{
    TComComboBox *box = Box(TComProperty::cpPort);
    box->SetPortList({"/dev/ttyS0"});
    box->lineEdit()->clear();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("COM3"));
    box->ApplySettings();
    box->UpdateSettings();
    // The typed name does reach the port; it is choosing again from the port that leaves the box
    // empty.
    EXPECT_EQ(port.Port(), "COM3");
    EXPECT_EQ(box->Text(), "") << "no item and no device: no choice";
}

TEST(Lamp, PictureIsAColouredSquareInAFrameWithATransparentGapAndBorder)
{
    const QColor fill(0, 102, 255);
    const QImage picture = TComLed::Picture(fill);
    ASSERT_EQ(picture.size(), QSize(16, 16));
    auto at = [&](int x, int y) { return picture.pixelColor(x, y); };
    // From outside in, the rings are the border at 0 and 15, the frame at 1 and 14 and the gap at
    // 2 and 13, which leaves a 10 by 10 square from 3 to 12.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(at(i, 0).alpha(), 0) << "outer border " << i;
        EXPECT_EQ(at(15, i).alpha(), 0) << "outer border " << i;
    }
    for (int i = 1; i <= 14; ++i) {
        EXPECT_EQ(at(i, 1), QColor(Qt::black)) << "frame " << i;
        EXPECT_EQ(at(1, i), QColor(Qt::black)) << "frame " << i;
        EXPECT_EQ(at(i, 14), QColor(Qt::black)) << "frame " << i;
        EXPECT_EQ(at(14, i), QColor(Qt::black)) << "frame " << i;
    }
    for (int i = 2; i <= 13; ++i) {
        EXPECT_EQ(at(i, 2).alpha(), 0) << "gap " << i;
        EXPECT_EQ(at(2, i).alpha(), 0) << "gap " << i;
        EXPECT_EQ(at(i, 13).alpha(), 0) << "gap " << i;
        EXPECT_EQ(at(13, i).alpha(), 0) << "gap " << i;
    }
    for (int y = 3; y <= 12; ++y)
        for (int x = 3; x <= 12; ++x)
            ASSERT_EQ(at(x, y), fill) << x << "," << y;
}

TEST(Lamp, ColoursPerSignal)
{
    EXPECT_EQ(TComLed::OnColor(TComLedSignal::lsConn), QColor(255, 204, 0));
    for (TComLedSignal blue : {TComLedSignal::lsDSR, TComLedSignal::lsCTS, TComLedSignal::lsRLSD, TComLedSignal::lsRing})
        EXPECT_EQ(TComLed::OnColor(blue), QColor(0, 102, 255));
    EXPECT_EQ(TComLed::OnColor(TComLedSignal::lsTx), QColor(255, 0, 0));
    EXPECT_EQ(TComLed::OnColor(TComLedSignal::lsRx), QColor(0, 204, 0));
    EXPECT_EQ(TComLed::OffColor(), QColor(0, 51, 0));
}

// The colour at the lamp's centre as drawn on screen.
QColor Centre(TComLed &lamp)
{
    // Renders the widget into a picture, so the test sees what is painted, including the disabled
    // look, and not just the stored state.
    const QImage shot = lamp.grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

class LampTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pair.isValid()) << pair.error().toStdString();
        // The port is named but left closed, so each test decides whether lamps are linked before
        // or after it opens.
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
    lamp.setEnabled(false);
    EXPECT_EQ(Centre(lamp), TComLed::OffColor());
    // Enabled again before closing, so that the dark lamp at the end is due to the closed port
    // alone.
    lamp.setEnabled(true);

    port.Close();
    EXPECT_FALSE(lamp.IsOn());
    EXPECT_EQ(Centre(lamp), TComLed::OffColor());
}

TEST_F(LampTest, LampLinkedToAnOpenPortShowsItsState)
{
    // The port opens before the lamps exist, so they miss the change and must read the state when
    // linked.
    port.Open();
    TComLed lnk, dsr;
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
    port.OnRxChar = [&](int count) {
        // The lamp is sampled before the bytes are read, since reading them is what turns it off.
        litInHandler = rx.IsOn();
        char buffer[16];
        read += port.Read(buffer, std::min(count, 16));
    };
    port.Open();
    peer.Open();
    peer.Write("hi", 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return read == 2; }, 10000));
    EXPECT_TRUE(litInHandler);
    EXPECT_FALSE(rx.IsOn());
}

TEST_F(LampTest, RingLampGoesOffAfterARing)
{
    TComLed ring;
    ring.SetLedSignal(TComLedSignal::lsRing);
    ring.SetComPort(&port);
    // Only the "on" signal is sent, so the lamp has to go off by itself.
    Q_EMIT port.LedChanged(TComLedSignal::lsRing, true); // a pseudo-terminal never rings
    EXPECT_TRUE(ring.IsOn());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ring.IsOn(); }, 10000));
}

} // namespace
