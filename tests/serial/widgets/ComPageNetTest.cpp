// SPDX-License-Identifier: MIT
#include "serial/ComPort.h"
#include "serial/NetConnect.h"
#include "serial/TelnetCodec.h"
#include "serial/widgets/ComComboBox.h"
#include "serial/widgets/ComPage.h"
#include "support/FakeServer.h"
#include "support/RecordingSink.h"
#include "support/Ser2net.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The COM page on a network port, with the window's error path.
class ComPageNetTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Failures end up in sink.errors as plain text, which the tests read back afterwards.
        port.OnError = [this](const std::string &text) { sink.ShowError(text); };
        // A child widget's isVisible() is true only while its window is shown; without this call
        // noteShows could not succeed.
        page.show();
    }
    // Types the address into the port box and clicks Open.
    void openTyped(const QString &address)
    {
        // Typed keys add to the text already in the box, so it has to be empty first.
        page.cmbPort->lineEdit()->clear();
        QTest::keyClicks(page.cmbPort->lineEdit(), address);
        active.trigger();
    }
    bool noteShows(const QString &text)
    {
        // A hidden label keeps its text, so the text alone would not prove that the user sees the
        // note.
        return page.lblNetNote->isVisible() && page.lblNetNote->text() == text;
    }

    TComPort port;
    QAction active{QString::fromLatin1(OpenCaption)};
    QAction update;
    RecordingSink sink;
    // Members are built in order of declaration and destroyed in reverse, so the port, actions and
    // sink passed here exist before the page and outlive it.
    ComPage page{port, active, update, sink};
    FakeServer server;
};

TEST_F(ComPageNetTest, ConnectingShowsUnderThePortBoxAndARefusalLeavesANote)
{
    const QString address = server.url("rfc2217");
    openTyped(address);
    // Connecting: Close gives up, the lamps and the lines stay off.
    EXPECT_EQ(port.Port(), address);
    // Checked before the first WaitFor, because that wait lasts until the connection is up.
    EXPECT_TRUE(port.Connecting());
    EXPECT_EQ(active.text(), QString::fromLatin1(CloseCaption));
    EXPECT_TRUE(noteShows(QString::fromLatin1(ConnectingToText) + address));
    EXPECT_FALSE(page.opnOpenDTR->isEnabled());

    // server.connected() also accepts the waiting client; without it the server would have no
    // socket to send on below.
    ASSERT_TRUE(WaitFor([&] { return port.Connected() && server.connected(); }));
    EXPECT_EQ(active.text(), QString::fromLatin1(CloseCaption));
    EXPECT_FALSE(page.lblNetNote->isVisible());
    EXPECT_TRUE(page.opnOpenDTR->isEnabled());
    EXPECT_EQ(page.cmbPort->Text(), address) << "the typed address stays the choice";

    server.send(TelnetVerb(Telnet::DONT, Telnet::ComPortOption));
    ASSERT_TRUE(WaitFor([&] { return noteShows(QString::fromLatin1(ComPortRefusedNote)); }));

    active.trigger();
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(active.text(), QString::fromLatin1(OpenCaption));
    EXPECT_FALSE(page.lblNetNote->isVisible());
    EXPECT_TRUE(sink.errors.empty());
}

TEST_F(ComPageNetTest, AFailedConnectionShowsTheErrorAndOffersOpenAgain)
{
    const std::uint16_t nobody = FreeTcpPort();
    openTyped(QStringLiteral("tcp://127.0.0.1:%1").arg(nobody));
    ASSERT_TRUE(WaitFor([&] { return !sink.errors.empty(); }));
    EXPECT_NE(sink.errors[0].find("127.0.0.1:" + std::to_string(nobody) + ": connection refused"),
              std::string::npos)
        << sink.errors[0];
    EXPECT_FALSE(port.Connecting());
    EXPECT_EQ(active.text(), QString::fromLatin1(OpenCaption));
    EXPECT_FALSE(page.lblNetNote->isVisible());
}

TEST_F(ComPageNetTest, ADroppedConnectionsErrorBoxNamesTheServerAndTheReason)
{
    page.chkReconnect->setChecked(false);
    const QString address = server.url("tcp");
    openTyped(address);
    ASSERT_TRUE(WaitFor([&] { return port.Connected() && server.connected(); }));
    // A reset makes the port's read fail with ECONNRESET, 104 on Linux; an orderly close would
    // read as end of stream instead.
    server.resetClient();
    ASSERT_TRUE(WaitFor([&] { return !sink.errors.empty(); }));
    // One drop must give exactly one error, and the index below needs at least one.
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0], std::string(ComErrorText::Read) + " (win error code: 104)\n"
                                  + NetErrorText::ResetBy + "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(active.text(), QString::fromLatin1(OpenCaption));
}

} // namespace
