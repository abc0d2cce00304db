#include "app/OXAport_form.h"
#include "app/TerminationSignals.h"
#include "app/WindowSettings.h"
#include "input/NormalInputPage.h"
#include "input/OptionPage.h"
#include "input/StringInputPage.h"
#include "placement/DKWinPos.h"
#include "protocol/ProtocolPage.h"
#include "serial/ComComboBox.h"
#include "serial/ComPage.h"
#include "support/PtyPair.h"
#include "support/RecordingSink.h"
#include "support/TempDir.h"
#include "views/ViewPages.h"
#include "support/FileBytes.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

// Windows that keep their settings in a temporary file, one run after another.
class WindowSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        stores.Settings = {file, file};
        stores.Placement = false;
    }

    std::unique_ptr<TfrmOXAport> start() { return std::make_unique<TfrmOXAport>(&sink, nullptr, &stores); }

    TempDir dir;
    std::string file = dir.fileStd("oxaport.ini");
    TWindowStores stores;
    RecordingSink sink;
};

TEST_F(WindowSettingsTest, WhatTheUserSetIsThereAtTheNextStart)
{
    PtyPair pair;
    ASSERT_TRUE(pair.isValid()) << pair.error().toStdString();
    auto window = start();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file))); // nothing read, nothing made yet
    window->tabCOMsetting->cmbPort->SetText(pair.first());
    window->tabCOMsetting->cmbRate->SetText(QStringLiteral("115200"));
    window->tabCOMsetting->cmbParity->SetText(QStringLiteral("even"));
    window->tabCOMsetting->chkReconnect->setChecked(true);
    window->tabStringView->chkSyncStringView->setChecked(true);
    window->tabNormalInput->opnInputAsHex->setChecked(true);
    window->tabStringInput->edtPrefixChar->setText(QStringLiteral("02\r\n"));
    window->tabStringInput->chkSendWhenEnterKey2->setChecked(true);
    window.reset();
    const std::string saved = readBytes(file);
    EXPECT_NE(saved.find("  Port:" + pair.first().toStdString() + "\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("  Reconnect:TRUE\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("  InputAs:HexManual\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("  PrefixChar:02\r\n"), std::string::npos) << saved;

    window = start();
    EXPECT_EQ(window->tabCOMsetting->cmbPort->Text(), pair.first());
    EXPECT_EQ(window->tabCOMsetting->cmbRate->Text(), QStringLiteral("115200"));
    EXPECT_EQ(window->tabCOMsetting->cmbParity->Text(), QStringLiteral("Even"));
    EXPECT_TRUE(window->tabCOMsetting->chkReconnect->isChecked());
    EXPECT_TRUE(window->tabStringView->chkSyncStringView->isChecked());
    EXPECT_TRUE(window->tabNormalInput->opnInputAsHex->isChecked());
    EXPECT_FALSE(window->tabNormalInput->opnInputasCharAuto->isChecked());
    EXPECT_EQ(window->tabStringInput->edtPrefixChar->text(), QStringLiteral("02"));
    EXPECT_TRUE(window->tabStringInput->chkSendWhenEnterKey2->isChecked());
    EXPECT_TRUE(sink.errors.empty());
}

// An adapter unplugged at start: its saved name stays in the box and is saved
// again, so the next start with the adapter plugged in opens the same port.
TEST_F(WindowSettingsTest, ASavedPortThatIsMissingIsKeptAndSavedAgain)
{
    writeBytes(file, "COMSetting:[%RootKey%]\r\n[%\r\n  Port:/dev/ttyUSB-unplugged-9\r\n  Data:7\r\n%]\r\n");
    auto window = start();
    EXPECT_EQ(window->tabCOMsetting->cmbPort->Text(), QStringLiteral("/dev/ttyUSB-unplugged-9"));
    EXPECT_NE(window->tabCOMsetting->cmbPort->toolTip(), QString());
    EXPECT_EQ(window->tabCOMsetting->cmbData->Text(), QStringLiteral("7"));
    window.reset();
    EXPECT_NE(readBytes(file).find("  Port:/dev/ttyUSB-unplugged-9\r\n"), std::string::npos);
}

TEST_F(WindowSettingsTest, AMalformedFileShowsItsErrorAndStaysAsItWas)
{
    const std::string malformed = "[%\r\n  Rate:300\r\n%]\r\n";
    writeBytes(file, malformed);
    auto window = start();
    EXPECT_EQ(sink.errors, std::vector<std::string>{"RootKey not Open."});
    EXPECT_EQ(window->tabCOMsetting->cmbRate->Text(), QStringLiteral("9600"));
    window.reset();
    EXPECT_EQ(sink.errors, (std::vector<std::string>{"RootKey not Open.", "RootKey not Open."}));
    EXPECT_EQ(readBytes(file), malformed);
}

TEST_F(WindowSettingsTest, AHandWrittenProtocolItemListsItsLibraryAndStartsIt)
{
    writeBytes(dir.fileStd("demo.so"), "");
    writeBytes(file, "Protocol:[%RootKey%]\r\n[%\r\n  Caption:Demo\r\n  Library:demo.so\r\n%]\r\n"
                     "[%\r\n  Caption:Gone\r\n  Library:gone.so\r\n  Default:TRUE\r\n%]\r\n"
                     "Option:[%RootKey%]\r\n[%\r\n  AutoStartProtocol:TRUE\r\n%]\r\n");
    auto window = start();
    ProtocolPage &page = *window->tabProtocolSetting;
    ASSERT_EQ(page.cmbProtocolLibrary->count(), 1);
    EXPECT_EQ(page.cmbProtocolLibrary->currentText(), QStringLiteral("Demo"));
    EXPECT_EQ(page.LibraryPaths, QStringList{dir.file("demo.so")});
    EXPECT_TRUE(window->tabOption->chkAutoStartProtocol->isChecked());
    // The auto start runs the Start action, whose handler the protocol page brings.
    QSignalSpy started(window->actStartProtocol, &QAction::triggered);
    WindowSettingsControls(*window).Libraries.StartSelected();
    EXPECT_EQ(started.count(), 1);
    window.reset();
    EXPECT_NE(readBytes(file).find("  Caption:Gone\r\n"), std::string::npos); // kept in the file
}

TEST_F(WindowSettingsTest, ATerminationSignalClosesTheWindowAsTheUserDoes)
{
    auto window = start();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->tabCOMsetting->cmbRate->SetText(QStringLiteral("57600"));
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        window->show();
        TerminationSignals endBySignal(*window);
        std::raise(signal);
        QTRY_VERIFY(!window->isVisible());
    }
    window.reset();
    EXPECT_NE(readBytes(file).find("  Rate:57600\r\n"), std::string::npos);
}

// A signal while the window is still being built: it is kept, and closes
// the window once the window is watched and shown.
TEST_F(WindowSettingsTest, ATerminationSignalBeforeTheWindowIsBuiltClosesItOnceItShows)
{
    TerminationSignals endBySignal;
    std::raise(SIGTERM);
    QCoreApplication::processEvents(); // as a box during the start-up would
    auto window = start();
    window->tabCOMsetting->cmbRate->SetText(QStringLiteral("57600"));
    endBySignal.Watch(*window);
    window->show();
    QTRY_VERIFY(!window->isVisible());
    window.reset();
    EXPECT_NE(readBytes(file).find("  Rate:57600\r\n"), std::string::npos);
}

TEST_F(WindowSettingsTest, TheWindowsPlaceIsStoredAtTheEndAndUsedAtTheNextStart)
{
    auto clear = [] {
        const auto store = TDKWinPos::OpenStore();
        store->remove(QStringLiteral("Software"));
        store->sync();
    };
    clear();
    stores.Placement = true;
    auto window = start();
    EXPECT_EQ(window->pos(), QPoint(314, 222));
    window->move(40, 50);
    window.reset();
    window = start();
    EXPECT_EQ(window->pos(), QPoint(40, 50));
    window->DKWinPos1->SetActive(false);
    window.reset();
    clear();
}

} // namespace
