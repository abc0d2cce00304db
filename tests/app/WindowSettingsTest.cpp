// SPDX-License-Identifier: MIT
#include "app/ErrorBox.h"
#include "app/OXAport_form.h"
#include "app/TerminationSignals.h"
#include "app/WindowSettings.h"
#include "input/NormalInputPage.h"
#include "input/OptionPage.h"
#include "input/StringInputPage.h"
#include "placement/DKWinPos.h"
#include "protocol/ProtocolPage.h"
#include "serial/widgets/ComComboBox.h"
#include "serial/widgets/ComPage.h"
#include "support/PtyPair.h"
#include "support/RecordingSink.h"
#include "support/TempDir.h"
#include "views/ViewPages.h"
#include "support/FileBytes.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace {

// Windows that keep their settings in a temporary file, one run after another.
class WindowSettingsTest : public ::testing::Test {
protected:
    // Both entries of Settings get the same path, so a window built later in a test reads what an
    // earlier one wrote. If the temporary folder can't be made, the ASSERT also keeps the test
    // body from running.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        stores.Settings = {file, file};
        stores.Placement = false;
    }

    // Each call builds a new window on the same sink and stores. The window saves its settings
    // when it is destroyed, which is why the tests call window.reset() before they read the file.
    std::unique_ptr<TfrmOXAport> start() { return std::make_unique<TfrmOXAport>(&sink, nullptr, &stores); }

    // Must stay declared before file, whose initialiser calls it; members are initialised in the
    // order of their declaration.
    TempDir dir;
    std::string file = dir.fileStd("oxaport.ini");
    WindowStores stores;
    // Collects from each window of a test, so what a second window reports is added to what the
    // first one left here.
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
    // Typed in lower case on purpose: the next window shows it as "Even", in the spelling of the
    // list.
    window->tabCOMsetting->cmbParity->SetText(QStringLiteral("even"));
    window->tabCOMsetting->chkReconnect->setChecked(true);
    window->tabStringView->chkSyncStringView->setChecked(true);
    window->tabNormalInput->opnInputAsHex->setChecked(true);
    // The text carries a line break, which is also what ends an entry in the file. The next window
    // must show a plain 02.
    window->tabStringInput->edtPrefixChar->setText(QStringLiteral("02\r\n"));
    window->tabStringInput->chkSendWhenEnterKey2->setChecked(true);
    window->tabOption->cmbTextEncoding->setCurrentIndex(1);
    window->tabStringView->chkTerminalEscapes->setChecked(true);
    window.reset();
    const std::string saved = readBytes(file);
    // The searched text includes the indent and the line end, so it matches a whole entry: without
    // the "\r\n", a port ending in 1 would also be found in one ending in 10.
    EXPECT_NE(saved.find("  Port:" + pair.first().toStdString() + "\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("  Reconnect:TRUE\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("  InputAs:HexManual\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("  PrefixChar:02\r\n"), std::string::npos) << saved;
    // Two entries in one search, so their order and that nothing stands between them are checked
    // too.
    EXPECT_NE(saved.find("  TextEncoding:UTF-8\r\n  TerminalEscapes:TRUE\r\n"), std::string::npos) << saved;

    // The old window has to be gone already. With a bare assignment the new window would be built
    // first and would read the file before the old one had saved.
    window = start();
    EXPECT_EQ(window->tabCOMsetting->cmbPort->Text(), pair.first());
    EXPECT_EQ(window->tabCOMsetting->cmbRate->Text(), QStringLiteral("115200"));
    EXPECT_EQ(window->tabCOMsetting->cmbParity->Text(), QStringLiteral("Even"));
    EXPECT_TRUE(window->tabCOMsetting->chkReconnect->isChecked());
    EXPECT_TRUE(window->tabStringView->chkSyncStringView->isChecked());
    EXPECT_TRUE(window->tabNormalInput->opnInputAsHex->isChecked());
    // The two buttons are alternatives, so loading HexManual must also leave the other one off.
    EXPECT_FALSE(window->tabNormalInput->opnInputasCharAuto->isChecked());
    EXPECT_EQ(window->tabStringInput->edtPrefixChar->text(), QStringLiteral("02"));
    EXPECT_TRUE(window->tabStringInput->chkSendWhenEnterKey2->isChecked());
    EXPECT_EQ(window->tabOption->cmbTextEncoding->currentText(), QStringLiteral("UTF-8"));
    EXPECT_TRUE(window->tabStringView->chkTerminalEscapes->isChecked());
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
    QLabel *note = window->tabCOMsetting->lblNotPresent;
    // isVisibleTo tells whether the label would show if the window did. The window is never shown
    // here, so isVisible would be false in either case.
    EXPECT_TRUE(note->isVisibleTo(window.get())) << "said under the box, not only in its tooltip";
    window->tabCOMsetting->cmbPort->SetText(QStringLiteral("/dev/null"));
    EXPECT_FALSE(note->isVisibleTo(window.get())) << "a character device that is there";
    // Puts the missing name back, because the save takes what the box holds at the end and
    // /dev/null would be written otherwise.
    window->tabCOMsetting->cmbPort->SetText(QStringLiteral("/dev/ttyUSB-unplugged-9"));
    EXPECT_EQ(window->tabCOMsetting->cmbData->Text(), QStringLiteral("7"));
    window.reset();
    EXPECT_NE(readBytes(file).find("  Port:/dev/ttyUSB-unplugged-9\r\n"), std::string::npos);
}

TEST_F(WindowSettingsTest, AMalformedFileShowsItsErrorAndStaysAsItWas)
{
    // The block opens with no "[%RootKey%]" line before it, which is what the expected error is
    // about.
    const std::string malformed = "[%\r\n  Rate:300\r\n%]\r\n";
    writeBytes(file, malformed);
    auto window = start();
    EXPECT_EQ(sink.errors, std::vector<std::string>{"RootKey not Open."});
    // The box has 9600 and not the 300 of the file: nothing is taken from a file that can't be
    // read.
    EXPECT_EQ(window->tabCOMsetting->cmbRate->Text(), QStringLiteral("9600"));
    window.reset();
    // Closing meets the same error again, hence the second entry, and leaves the file byte for
    // byte as it was. The extra parentheses keep the preprocessor from splitting the macro's
    // argument at the comma.
    EXPECT_EQ(sink.errors, (std::vector<std::string>{"RootKey not Open.", "RootKey not Open."}));
    EXPECT_EQ(readBytes(file), malformed);
}

TEST_F(WindowSettingsTest, AHandWrittenProtocolItemListsItsLibraryAndStartsIt)
{
    // An empty file is enough to be listed, so listing depends on the file being there and not on
    // loading it.
    writeBytes(dir.fileStd("demo.so"), "");
    writeBytes(file, "Protocol:[%RootKey%]\r\n[%\r\n  Caption:Demo\r\n  Library:demo.so\r\n%]\r\n"
                     "[%\r\n  Caption:Gone\r\n  Library:gone.so\r\n  Default:TRUE\r\n%]\r\n"
                     "Option:[%RootKey%]\r\n[%\r\n  AutoStartProtocol:TRUE\r\n%]\r\n");
    auto window = start();
    ProtocolPage &page = *window->tabProtocolSetting;
    // Two items are in the file but only one is listed, as gone.so doesn't exist. Its Default:TRUE
    // has no effect on the choice, and Demo is the current entry.
    ASSERT_EQ(page.cmbProtocolLibrary->count(), 1);
    EXPECT_EQ(page.cmbProtocolLibrary->currentText(), QStringLiteral("Demo"));
    // The file gives the bare name demo.so; the page holds it as a path in the folder of the
    // settings file.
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
    // One window serves for the three signals. Closing only hides it, so show() brings it back for
    // each round, and a new TerminationSignals is made and destroyed within the round.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        window->show();
        TerminationSignals endBySignal(*window);
        std::raise(signal);
        // Runs the event loop while it waits, which gives the window the chance to close after
        // raise() has returned.
        QTRY_VERIFY(!window->isVisible());
    }
    window.reset();
    EXPECT_NE(readBytes(file).find("  Rate:57600\r\n"), std::string::npos);
}

// A signal while the window is still being built: it is kept, and closes
// the window once the window is watched and shown.
TEST_F(WindowSettingsTest, ATerminationSignalBeforeTheWindowIsBuiltClosesItOnceItShows)
{
    // Made before there is a window to watch. Without a handler in place, SIGTERM would by default
    // end the test process itself.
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

// A file the user wrote by hand with values the boxes do not list: the user is
// told once, at start, before the next save writes the boxes' values over them.
TEST_F(WindowSettingsTest, ValuesTheBoxesCannotTakeAreNamedOnceAtStart)
{
    writeBytes(file,
               "COMSetting:[%RootKey%]\r\n[%\r\n  Rate:99999999\r\n  Data:9\r\n  Flow:-1\r\n  Parity:Foo\r\n"
               "  Stop:3\r\n%]\r\nInput:[%RootKey%]\r\n[%\r\n  InputAs:HexManual\r\n%]\r\n");
    auto window = start();
    // Five bad values make one message, listed in the order of the file. InputAs is usable and so
    // isn't named.
    EXPECT_EQ(sink.messages,
              std::vector<std::string>{std::string(kUnusableSettings)
                                       + "\n  Rate:99999999\n  Data:9\n  Flow:-1\n  Parity:Foo\n  Stop:3"});
    EXPECT_TRUE(window->tabNormalInput->opnInputAsHex->isChecked()); // the usable values are used
    // Emptied so that the check after the reset speaks only of closing. The errors are not
    // emptied, so their check covers the start as well.
    sink.messages.clear();
    window.reset();
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_TRUE(sink.errors.empty());

    sink.messages.clear();
    writeBytes(file, "COMSetting:[%RootKey%]\r\n[%\r\n  Rate:abc\r\n  Parity:even\r\n%]\r\n");
    window = start();
    // Only Rate is named: "even" is accepted in spite of its small letter.
    EXPECT_EQ(sink.messages, std::vector<std::string>{std::string(kUnusableSettings) + "\n  Rate:abc"});
    EXPECT_EQ(window->tabCOMsetting->cmbParity->Text(), QStringLiteral("Even"));
}

TEST_F(WindowSettingsTest, AValueThatCouldNotBeSavedIsNamed)
{
    auto window = start();
    // The same text opens a group in the settings file, so it can't be stored as a value. The
    // message comes when the window is destroyed and saves.
    window->tabStringInput->edtPrefixChar->setText(QStringLiteral("[%RootKey%]"));
    window.reset();
    EXPECT_EQ(sink.messages,
              std::vector<std::string>{std::string(kUnkeptSettings) + "\n  PrefixChar: " + kMarkerNotKept});
    EXPECT_TRUE(sink.errors.empty());
}

// The program's sink as main() makes it: boxes until a signal ends the program.
class EndingOnSignalTest : public WindowSettingsTest {
protected:
    // Declared ahead of messages, which is built from it and from the two members that follow.
    // Being a member, it is in place before a test builds its window.
    TerminationSignals endBySignal;
    RecordingSink boxes;
    std::ostringstream standardError;
    SignalAwareSink messages{endBySignal, boxes, standardError};

    // Differs from start() only in the sink: reports go through messages, so the tests here look
    // at boxes and standardError, not at the inherited sink.
    std::unique_ptr<TfrmOXAport> startWithMessages()
    {
        return std::make_unique<TfrmOXAport>(&messages, nullptr, &stores);
    }
};

TEST_F(EndingOnSignalTest, ASaveThatFailsAfterASignalIsReportedOnStandardError)
{
    // A folder at the path of the settings file makes both the reading at the start and the
    // writing at the end fail.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(file))); // the settings file is a folder
    auto window = startWithMessages();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // No signal has come yet, so the failed read is still reported as a box.
    EXPECT_EQ(boxes.messages,
              std::vector<std::string>{"The settings file \"" + file
                                       + "\" was not read: it is a folder, not a regular file."});
    endBySignal.Watch(*window);
    std::raise(SIGTERM);
    QTRY_VERIFY(!window->isVisible());
    window.reset();
    EXPECT_TRUE(boxes.errors.empty());
    const std::string reported = standardError.str();
    // Searching backwards from position 0 can match only there, so this checks what the output
    // starts with.
    EXPECT_EQ(reported.rfind(std::string(ApplicationTitle) + ": Cannot write file \"" + file + "\". ", 0), 0u)
        << reported;
    EXPECT_NE(reported.find("Is a directory.\n"), std::string::npos) << reported;
}

TEST_F(EndingOnSignalTest, UntilASignalComesMessagesAreBoxes)
{
    // The malformed block fails once at the start and once at the save, which gives two errors
    // without a signal.
    writeBytes(file, "[%\r\n%]\r\n");
    auto window = startWithMessages();
    window.reset();
    EXPECT_EQ(boxes.errors, (std::vector<std::string>{"RootKey not Open.", "RootKey not Open."}));
    EXPECT_EQ(standardError.str(), "");
}

// A box that waits for OK runs its own event loop, also after the program's
// has ended: a signal must end it, or it holds the program forever.
TEST_F(EndingOnSignalTest, ASignalEndsABoxThatWaitsForOk)
{
    // The first round has the signals watched as usual; the second comes after StopWatching, as
    // when the program's own loop has ended.
    for (const bool loopEnded : {false, true}) {
        SCOPED_TRACE(loopEnded);
        if (loopEnded)
            endBySignal.StopWatching();
        QMessageBox box(QMessageBox::Critical, QStringLiteral("title"), QStringLiteral("Cannot write file"),
                        QMessageBox::Ok);
        bool rescued = false;
        // A timer of zero fires only once exec() runs the event loop, so the signal arrives while
        // the box is waiting. With the box as context, timers still pending end with it.
        QTimer::singleShot(0, &box, [] { std::raise(SIGTERM); });
        // Only to end a test that fails; never reached when it passes.
        QTimer::singleShot(60000, &box, [&] {
            rescued = true;
            box.accept();
        });
        box.exec();
        EXPECT_FALSE(rescued);
        EXPECT_TRUE(endBySignal.Ending());
    }
}

TEST_F(WindowSettingsTest, TheWindowsPlaceIsStoredAtTheEndAndUsedAtTheNextStart)
{
    // OpenStore is not given the test's folder, so a place left by an earlier run could spoil the
    // first position check. sync() writes the removal out before a window looks.
    auto clear = [] {
        const auto store = TDKWinPos::OpenStore();
        store->remove(QStringLiteral("Software"));
        store->sync();
    };
    clear();
    // SetUp turned this off; it has to be on before start(), which hands the stores to the window.
    stores.Placement = true;
    auto window = start();
    // With the store emptied, the window opens at its default place.
    EXPECT_EQ(window->pos(), QPoint(314, 222));
    window->move(40, 50);
    window.reset();
    window = start();
    EXPECT_EQ(window->pos(), QPoint(40, 50));
    window->DKWinPos1->SetActive(false);
    window.reset();
    // Comes after the reset, as a window stores its place when it ends.
    clear();
}

} // namespace
