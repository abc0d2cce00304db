// SPDX-License-Identifier: MIT
#include "config/SettingsFile.h"

#include "common/AppError.h"
#include "support/ErrorText.h"
#include "support/TempDir.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>
#include <iterator>
#include <string>
#include <tuple>

using namespace std::string_literals;
#include <vector>

namespace {

// Runs the settings code against real files in a temporary folder, with FormState standing in for
// the window. bind wraps its fields in getters and setters, SettingsTable makes a table of them,
// and StoreSettings and ApplySettings move values between that table and a TDKIniFile.
// LoadSettingsFile and SaveSettingsFile add the Protocol list, the auto start and the messages for
// the user. SettingsLocation, tested last, picks the file to read and the file to write. crlf ends
// each line with CR LF, the last one included, because saved files are compared byte for byte.
std::string crlf(const std::vector<std::string> &lines)
{
    std::string text;
    for (const auto &line : lines)
        text += line + "\r\n";
    return text;
}

// The window's controls as plain values, at the state the form starts with.
struct FormState {
    // These starting values have to agree with first-example.ini, because saving an untouched form
    // is expected to reproduce that file exactly.
    std::string Port = "COM1", Rate = "9600", Data = "8", Flow = "None", Parity = "None", Stop = "1";
    bool Reconnect = false;
    bool SyncStringView = false, SyncProtocolView = false, AutoClearOldProtocolView = false;
    // Index into the three names listed in bind: 0 CharAuto, 1 CharManual, 2 HexManual.
    int InputAs = 0;
    // Counts runs of the mode handler, so a test can tell a load that skipped it from one that ran
    // it without changing InputAs.
    int inputModeRuns = 0;
    bool ClearNormal = false, NormalEnterKey = false, Prefix = false;
    std::string PrefixChar = "1B";
    bool Suffix = false;
    std::string SuffixChar = "0A";
    bool ClearString = false, StringlEnterKey = false, AutoStartProtocol = false;
    // The same text is the start value given in bind; while the two are equal, no TextEncoding
    // line is written.
    std::string Encoding = "Latin-1";
    bool TerminalEscapes = false;
    std::vector<LibraryEntry> libraries;
    int selectedLibrary = -1;
    // Counts calls of SetLibraries, which tells a list that was emptied from one that was not
    // touched.
    int librariesSet = 0;
    int starts = 0;

    bool operator==(const FormState &other) const
    {
        // The library list is compared by its tests where it matters.
        auto controls = [](const FormState &f) {
            // A new control has to be added to this tie, or the comparisons below will miss it.
            // The run counters are part of it, so an unexpected handler call or start also makes
            // two states differ. selectedLibrary is left out like the list.
            return std::tie(f.Port, f.Rate, f.Data, f.Flow, f.Parity, f.Stop, f.Reconnect, f.SyncStringView,
                            f.SyncProtocolView, f.AutoClearOldProtocolView, f.InputAs, f.inputModeRuns,
                            f.ClearNormal, f.NormalEnterKey, f.Prefix, f.PrefixChar, f.Suffix, f.SuffixChar,
                            f.ClearString, f.StringlEnterKey, f.AutoStartProtocol, f.Encoding,
                            f.TerminalEscapes, f.librariesSet, f.starts);
        };
        return controls(*this) == controls(other);
    }
};

TextBinding text(std::string &value)
{
    return {[&value] { return value; }, [&value](const std::string &t) { value = t; }};
}

CheckBinding check(bool &value)
{
    return {[&value] { return value; }, [&value](bool b) { value = b; }};
}

// The closures refer to s itself. Assigning a fresh FormState to the same object therefore resets
// the values and leaves existing bindings working; the test that keeps one SettingsControls
// through several rows relies on that.
SettingsControls bind(FormState &s)
{
    SettingsControls c;
    c.Port = text(s.Port);
    c.Rate = text(s.Rate);
    c.Data = text(s.Data);
    c.Flow = text(s.Flow);
    c.Parity = text(s.Parity);
    c.Stop = text(s.Stop);
    c.Reconnect = check(s.Reconnect);
    c.SyncStringView = check(s.SyncStringView);
    c.SyncProtocolView = check(s.SyncProtocolView);
    c.AutoClearOldProtocolView = check(s.AutoClearOldProtocolView);
    // In order: the names written to the file, the getter, the setter and the mode handler that a
    // load runs.
    c.InputAs = {{"CharAuto", "CharManual", "HexManual"},
                 [&s] { return s.InputAs; },
                 [&s](int index) { s.InputAs = index; },
                 [&s] { ++s.inputModeRuns; }};
    c.ClearNormal = check(s.ClearNormal);
    c.NormalEnterKey = check(s.NormalEnterKey);
    c.Prefix = check(s.Prefix);
    c.PrefixChar = text(s.PrefixChar);
    c.Suffix = check(s.Suffix);
    c.SuffixChar = text(s.SuffixChar);
    c.ClearString = check(s.ClearString);
    c.StringlEnterKey = check(s.StringlEnterKey);
    c.AutoStartProtocol = check(s.AutoStartProtocol);
    c.Encoding = {text(s.Encoding), "Latin-1"};
    c.TerminalEscapes = check(s.TerminalEscapes);
    c.Libraries.SetLibraries = [&s](const std::vector<LibraryEntry> &entries, int selected) {
        s.libraries = entries;
        s.selectedLibrary = selected;
        ++s.librariesSet;
    };
    c.Libraries.StartSelected = [&s] { ++s.starts; };
    return c;
}

class SettingsTableTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.fileStd("OXAport.ini");
    FormState form;

    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Stores the form into the file, loading it first when it exists, as a save does.
    std::string save(bool loadFirst)
    {
        TDKIniFile ini;
        // Without the load the ini starts empty and the save replaces the file outright. With it,
        // the file's order and its unknown lines are carried over.
        if (loadFirst)
            ini.LoadFromFile(path);
        StoreSettings(ini, SettingsTable(bind(form)));
        ini.SaveToFile(path);
        return readBytes(path);
    }

    void apply(const std::string &bytes)
    {
        writeBytes(path, bytes);
        TDKIniFile ini;
        ini.LoadFromFile(path);
        ApplySettings(ini, SettingsTable(bind(form)));
    }
};

TEST_F(SettingsTableTest, TheFormsSettingsAreWrittenAsTheReferenceFile)
{
    EXPECT_EQ(save(false), readBytes(std::string(CONFIG_FIXTURES_DIR) + "/first-example.ini"));
}

TEST_F(SettingsTableTest, WhatIsSavedLoadsBackIntoEveryControl)
{
    // Each control set here gets a value other than its start value, so one that is not restored
    // shows up in the comparison.
    FormState changed;
    changed.Port = "/dev/ttyUSB0";
    changed.Rate = "115200";
    changed.Data = "7";
    changed.Flow = "RTS/CTS";
    changed.Parity = "Even";
    changed.Stop = "2";
    changed.Reconnect = true;
    changed.SyncStringView = changed.SyncProtocolView = changed.AutoClearOldProtocolView = true;
    changed.InputAs = 2;
    changed.ClearNormal = changed.NormalEnterKey = changed.Prefix = changed.Suffix = true;
    changed.PrefixChar = "02 03";
    changed.SuffixChar = "0D0A";
    changed.ClearString = changed.StringlEnterKey = changed.AutoStartProtocol = true;
    form = changed;
    save(false);

    form = FormState();
    apply(readBytes(path));
    changed.inputModeRuns = 1;
    EXPECT_EQ(form, changed);
}

TEST_F(SettingsTableTest, AbsentValuesAndRootKeysLeaveTheirControlsAlone)
{
    // Input has an item with one value, View is a root key without an item, and COMSetting is
    // absent altogether; none of the three may reset a control.
    apply(crlf({"Input:[%RootKey%]", "[%", "  Prefix:true", "%]", "View:[%RootKey%]"}));
    FormState expected;
    expected.Prefix = true;
    EXPECT_EQ(form, expected); // no InputAs: the mode handler did not run either
}

TEST_F(SettingsTableTest, InputAsMatchesIgnoringCaseAndRunsTheModeHandlerEitherWay)
{
    struct Case {
        const char *text;
        int checked;
    };
    for (const Case &c :
         {Case{"hexmanual", 2}, Case{"CHARMANUAL", 1}, Case{"CharAuto", 0}, Case{"Hex", 1}, Case{"", 1}}) {
        SCOPED_TRACE(c.text);
        // Starts at 1 so that an unmatched text such as "Hex" is seen to keep the current choice
        // instead of falling back to 0.
        form.InputAs = 1;
        form.inputModeRuns = 0;
        apply(crlf({"Input:[%RootKey%]", "[%", std::string("  InputAs:") + c.text, "%]"}));
        EXPECT_EQ(form.InputAs, c.checked);
        EXPECT_EQ(form.inputModeRuns, 1);
    }
}

TEST_F(SettingsTableTest, OnlyTheFirstItemOfARootKeyIsReadOrWritten)
{
    // The second item also has a Port. It must not fill the gap in the first one, so Port stays at
    // the form's COM1.
    apply(crlf(
        {"COMSetting:[%RootKey%]", "[%", "  Rate:19200", "%]", "[%", "  Rate:300", "  Port:COM7", "%]"}));
    EXPECT_EQ(form.Rate, "19200");
    EXPECT_EQ(form.Port, "COM1");

    form.Rate = "4800";
    const std::string saved = save(true);
    // Rate is replaced where it stands and the missing Port is added after it, inside the first
    // item. The comparison covers just the start of the file, since the other values follow.
    EXPECT_EQ(saved.substr(0, crlf({"COMSetting:[%RootKey%]", "[%", "  Rate:4800", "  Port:COM1"}).size()),
              crlf({"COMSetting:[%RootKey%]", "[%", "  Rate:4800", "  Port:COM1"}));
    EXPECT_NE(saved.find(crlf({"%]", "[%", "  Rate:300", "  Port:COM7", "%]"})), std::string::npos) << saved;
}

TEST_F(SettingsTableTest, ASaveKeepsTheFilesOrderAndAppendsMissingRootKeysInTheirOrder)
{
    writeBytes(path, crlf({"Option:[%RootKey%]", "[%", "  Mine:1", "%]", "Protocol:[%RootKey%]", "[%",
                           "  Caption:Demo", "  Library:demo.so", "%]", "Input:[%RootKey%]", "[%",
                           "  SuffixChar:0D", "  ClearNormal:TRUE", "%]"}));
    // save reads the file into the ini and not into the form, so the form's values win:
    // ClearNormal turns from TRUE to FALSE.
    form.AutoStartProtocol = true;
    const std::string saved = save(true);
    // Within Input, SuffixChar and ClearNormal keep their places and the missing values follow in
    // table order. Mine is unknown to the table and survives, and Protocol is not touched.
    // COMSetting and View, absent before, go to the end. Reconnect, TextEncoding and
    // TerminalEscapes are at their start state and so get no line.
    EXPECT_EQ(saved, crlf({"Option:[%RootKey%]",
                           "[%",
                           "  Mine:1",
                           "  AutoStartProtocol:TRUE",
                           "%]",
                           "",
                           "Protocol:[%RootKey%]",
                           "[%",
                           "  Caption:Demo",
                           "  Library:demo.so",
                           "%]",
                           "",
                           "Input:[%RootKey%]",
                           "[%",
                           "  SuffixChar:0A",
                           "  ClearNormal:FALSE",
                           "  InputAs:CharAuto",
                           "  NormalEnterKey:FALSE",
                           "  Prefix:FALSE",
                           "  PrefixChar:1B",
                           "  Suffix:FALSE",
                           "  ClearString:FALSE",
                           "  StringlEnterKey:FALSE",
                           "%]",
                           "",
                           "COMSetting:[%RootKey%]",
                           "[%",
                           "  Port:COM1",
                           "  Rate:9600",
                           "  Data:8",
                           "  Flow:None",
                           "  Parity:None",
                           "  Stop:1",
                           "%]",
                           "",
                           "View:[%RootKey%]",
                           "[%",
                           "  SyncStringView:FALSE",
                           "  SyncProtocolView:FALSE",
                           "  AutoClearOldProtocolView:FALSE",
                           "%]"}));
}

TEST_F(SettingsTableTest, AControlTheWindowDoesNotBindIsNeitherReadNorWritten)
{
    SettingsControls controls = bind(form);
    // An empty binding marks a control the window does not have. Its row has to be skipped, since
    // there is no function to call.
    controls.PrefixChar = {};
    controls.InputAs = {};
    TDKIniFile ini;
    StoreSettings(ini, SettingsTable(controls));
    ini.OpenRootKey(kInputRootKey);
    ini.FirstItem();
    ASSERT_TRUE(ini.ItemOpen());
    EXPECT_FALSE(ini.ValueExists("PrefixChar"));
    EXPECT_FALSE(ini.ValueExists("InputAs"));
    EXPECT_TRUE(ini.ValueExists("SuffixChar"));
}

// The whole settings file: the location's file, the Protocol list, the auto start.
class SettingsFileTest : public SettingsTableTest {
protected:
    SettingsPaths location{path, path};

    // Creates an empty file: being listed takes an existing path, and the content is not looked
    // at.
    std::string library(const std::string &name)
    {
        const std::string file = dir.fileStd(QString::fromStdString(name));
        writeBytes(file, "");
        return file;
    }

    void load() { LoadSettingsFile(location, bind(form)); }
    std::string saveFile()
    {
        SaveSettingsFile(location, bind(form));
        return readBytes(path);
    }
};

TEST_F(SettingsFileTest, WithoutAFileLoadChangesNothingAndSaveWritesTheReferenceFile)
{
    load();
    EXPECT_EQ(form, FormState());
    EXPECT_EQ(form.librariesSet, 0);
    EXPECT_EQ(saveFile(), readBytes(std::string(CONFIG_FIXTURES_DIR) + "/first-example.ini"));
}

TEST_F(SettingsFileTest, ProtocolItemsListTheirLibrariesAndSelectTheDefault)
{
    const std::string demo = library("demo.so"), other = library("other.so"), third = library("third.so");
    struct Case {
        const char *what;
        std::vector<std::string> items; // the Protocol root key's lines
        std::vector<std::string> captions;
        // Counts within the listed captions, not within the file's items; -1 when the list is
        // empty.
        int selected;
    };
    // In the third row the first three items each lack something and each say Default:TRUE. They
    // are dropped together with their defaults, so the one remaining item is selected, with index
    // 0.
    const std::vector<Case> cases = {
        {"two defaults: the last of them",
         {"[%", "Caption:Demo", "Library:" + demo, "Default:TRUE", "%]", "[%", "Caption:Other",
          "Library:" + other, "%]", "[%", "Caption:Third", "Library:" + third, "Default:true", "%]"},
         {"Demo", "Other", "Third"},
         2},
        {"no default: the first",
         {"[%", "Caption:Demo", "Library:" + demo, "Default:no", "%]", "[%", "Caption:Other",
          "Library:" + other, "%]"},
         {"Demo", "Other"},
         0},
        {"a missing library, a missing caption or path: not listed, and its default does not count",
         {"[%", "Caption:Gone", "Library:" + dir.fileStd("gone.so"), "Default:TRUE", "%]", "[%",
          "Library:" + demo, "Default:TRUE", "%]", "[%", "Caption:Other", "Default:TRUE", "%]", "[%",
          "Caption:Third", "Library:" + third, "%]"},
         {"Third"},
         0},
        {"a relative path is taken from the settings file's folder",
         {"[%", "Caption:Near", "Library:other.so", "%]"},
         {"Near"},
         0},
        {"no items: the list is emptied", {}, {}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        form = FormState();
        std::vector<std::string> lines = {"Protocol:[%RootKey%]"};
        lines.insert(lines.end(), c.items.begin(), c.items.end());
        writeBytes(path, crlf(lines));
        load();
        std::vector<std::string> captions;
        for (const LibraryEntry &entry : form.libraries)
            captions.push_back(entry.Caption);
        EXPECT_EQ(captions, c.captions);
        EXPECT_EQ(form.selectedLibrary, c.selected);
        EXPECT_EQ(form.librariesSet, 1);
        EXPECT_EQ(form.starts, 0);
    }
    EXPECT_EQ(form.libraries.size(), 0u);
    // other.so was created above in the settings file's folder, so the relative path can be found.
    writeBytes(path, crlf({"Protocol:[%RootKey%]", "[%", "Caption:Near", "Library:other.so", "%]"}));
    load();
    ASSERT_EQ(form.libraries.size(), 1u);
    EXPECT_EQ(form.libraries[0].Path, dir.fileStd("other.so"));
}

TEST_F(SettingsFileTest, TheAutoStartRunsOnlyWithAListedEntry)
{
    const std::string demo = library("demo.so");
    writeBytes(path, crlf({"Protocol:[%RootKey%]", "[%", "Caption:Demo", "Library:" + demo, "%]",
                           "Option:[%RootKey%]", "[%", "AutoStartProtocol:TRUE", "%]"}));
    load();
    EXPECT_TRUE(form.AutoStartProtocol);
    EXPECT_EQ(form.starts, 1);

    form = FormState();
    writeBytes(path, crlf({"Protocol:[%RootKey%]", "[%", "Caption:Gone", "Library:" + dir.fileStd("gone.so"),
                           "%]", "Option:[%RootKey%]", "[%", "AutoStartProtocol:TRUE", "%]"}));
    load();
    // The box keeps the setting although nothing could be started, so the next save does not lose
    // it.
    EXPECT_TRUE(form.AutoStartProtocol);
    EXPECT_EQ(form.selectedLibrary, -1);
    EXPECT_EQ(form.starts, 0);
}

TEST_F(SettingsFileTest, AFileWithOnlyProtocolItemsKeepsThemAndGainsTheOtherRootKeys)
{
    const std::vector<std::string> protocol = {"Protocol:[%RootKey%]", "[%",
                                               "  Caption:Gone",       "  Library:" + dir.fileStd("gone.so"),
                                               "  Default:TRUE",       "%]"};
    writeBytes(path, crlf(protocol));
    load();
    EXPECT_EQ(form.libraries.size(), 0u);
    FormState expected;
    // The Protocol key exists, so the list is set once, to empty, because the library file is
    // missing.
    expected.librariesSet = 1;
    EXPECT_EQ(form, expected);

    const std::string reference = readBytes(std::string(CONFIG_FIXTURES_DIR) + "/first-example.ini");
    // The unlisted library stays in the file: a save leaves the Protocol items as they were read
    // and does not rebuild them from the window's list. The missing root keys follow after one
    // blank line.
    EXPECT_EQ(saveFile(), crlf(protocol) + "\r\n" + reference);
}

TEST_F(SettingsFileTest, AClearedPrefixIsLeftOutAndTheFormsTextComesBack)
{
    form.PrefixChar = "";
    const std::string saved = saveFile();
    // An empty text gets no line at all, so the next load finds no value and keeps what the form
    // already shows.
    EXPECT_EQ(saved.find("PrefixChar"), std::string::npos);
    form = FormState();
    form.PrefixChar = "1B";
    load();
    EXPECT_EQ(form.PrefixChar, "1B");
}

// "Reconnect" is written only while checked: a file whose user never checks
// it, older files included, stays byte for byte as it was.
TEST_F(SettingsFileTest, ReconnectIsInTheFileOnlyWhileChecked)
{
    const std::string reference = readBytes(std::string(CONFIG_FIXTURES_DIR) + "/first-example.ini");
    writeBytes(path, reference);
    load();
    EXPECT_FALSE(form.Reconnect);
    EXPECT_EQ(saveFile(), reference);

    form.Reconnect = true;
    const std::string checked = saveFile();
    EXPECT_NE(checked.find(crlf({"  Stop:1", "  Reconnect:TRUE", "%]"})), std::string::npos) << checked;
    form = FormState();
    load();
    EXPECT_TRUE(form.Reconnect);

    form.Reconnect = false;
    // The previous save left a Reconnect line, so equality here shows that unchecking removes the
    // line instead of writing FALSE.
    EXPECT_EQ(saveFile(), reference);
    // The file now has no value, so the load must not clear the box.
    form.Reconnect = true;
    load();
    EXPECT_TRUE(form.Reconnect) << "no value leaves the box alone";
}

// The text encoding and "Terminal escapes" are new values under Option,
// written only while they differ from the start: older files stay as they
// were until they are used.
TEST_F(SettingsFileTest, EncodingAndTerminalEscapesAreInTheFileOnlyWhileChosen)
{
    const std::string reference = readBytes(std::string(CONFIG_FIXTURES_DIR) + "/first-example.ini");
    writeBytes(path, reference);
    load();
    EXPECT_EQ(form.Encoding, "Latin-1");
    EXPECT_FALSE(form.TerminalEscapes);
    EXPECT_EQ(saveFile(), reference);

    form.Encoding = "UTF-8";
    form.TerminalEscapes = true;
    const std::string chosen = saveFile();
    EXPECT_NE(chosen.find(crlf(
                  {"  AutoStartProtocol:FALSE", "  TextEncoding:UTF-8", "  TerminalEscapes:TRUE", "%]"})),
              std::string::npos)
        << chosen;
    form = FormState();
    load();
    EXPECT_EQ(form.Encoding, "UTF-8");
    EXPECT_TRUE(form.TerminalEscapes);

    form.Encoding = "Latin-1";
    form.TerminalEscapes = false;
    EXPECT_EQ(saveFile(), reference);
}

TEST_F(SettingsFileTest, NoControlTextCanRestructureTheFile)
{
    // Written as it stands, this text would close the item and open a root key of its own. The
    // line breaks are dropped when it is stored, which leaves one long value.
    form.Port = "/dev/pts/3\r\n%]\r\nEvil:[%RootKey%]\r\n[%\r\n  X:y";
    // A value that consists of the root key marker, here in lower case, would read back as a root
    // key, so it is not stored.
    form.SuffixChar = "[%rootkey%]";
    // The explicit length of 3 keeps the NUL in the string; the stored text loses it and becomes
    // 0D.
    form.PrefixChar = std::string("0\0D", 3);
    const std::string saved = saveFile();
    // The words still occur inside the Port value. What must not occur is the marker at the end of
    // a line, hence the CR LF in the search.
    EXPECT_EQ(saved.find("Evil:[%RootKey%]\r\n"), std::string::npos) << saved;
    form = FormState();
    load();
    EXPECT_EQ(form.Port, "/dev/pts/3%]Evil:[%RootKey%][%  X:y");
    EXPECT_EQ(form.SuffixChar, "0A"); // not written: the form's text stays
    EXPECT_EQ(form.PrefixChar, "0D");
    TDKIniFile ini;
    ini.LoadFromFile(path);
    ini.OpenRootKey("Evil");
    ini.FirstItem();
    EXPECT_FALSE(ini.ItemOpen());
}

TEST_F(SettingsFileTest, AMalformedFileEndsLoadAndSaveBeforeAnythingChanges)
{
    // The first item stands before any root key, which is what the reader rejects. The valid
    // COMSetting item after it must have no effect either.
    const std::string malformed =
        crlf({"[%", "Port:COM7", "%]", "COMSetting:[%RootKey%]", "[%", "Port:COM8", "%]"});
    writeBytes(path, malformed);
    form.Rate = "300";
    EXPECT_EQ(errorText([&] { load(); }), "RootKey not Open.");
    FormState expected;
    expected.Rate = "300";
    EXPECT_EQ(form, expected);
    // A save reads the existing file first, so it fails the same way and leaves the bytes alone.
    EXPECT_EQ(errorText([&] { saveFile(); }), "RootKey not Open.");
    EXPECT_EQ(readBytes(path), malformed);
}

TEST_F(SettingsFileTest, BeforeTheFirstSaveTheInstallationsDefaultIsKept)
{
    const std::string shipped = dir.fileStd("default.ini");
    writeBytes(shipped, crlf({"Protocol:[%RootKey%]", "[%", "  Caption:Demo", "  Library:demo.so", "%]"}));
    // The two paths differ: the shipped file supplies the content and the user's file receives it,
    // so the demo library is not lost at the first save.
    location = {shipped, dir.fileStd("user/OXAport.ini")};
    form.Rate = "57600";
    SaveSettingsFile(location, bind(form));
    const std::string saved = readBytes(location.SaveTo);
    EXPECT_EQ(
        saved.rfind(crlf({"Protocol:[%RootKey%]", "[%", "  Caption:Demo", "  Library:demo.so", "%]"}), 0), 0u)
        << saved;
    EXPECT_NE(saved.find("  Rate:57600\r\n"), std::string::npos);
}

// A settings box: it takes only the texts it lists, ignoring letter case, as the window's boxes do.
TextBinding listedText(std::string &value, std::vector<std::string> entries)
{
    // A text outside the list changes nothing and reports nothing; it shows only when the getter
    // is read again. The entries are captured by copy because the parameter is gone when the
    // function returns.
    return {[&value] { return value; },
            [&value, entries](const std::string &text) {
                for (const std::string &entry : entries)
                    if (UpperAscii(entry) == UpperAscii(text))
                        value = entry;
            }};
}

TEST_F(SettingsFileTest, ValuesNoControlCouldTakeAreNamedInOneMessage)
{
    SettingsControls controls = bind(form);
    controls.Rate = listedText(form.Rate, {"300", "9600", "115200"});
    controls.Data = listedText(form.Data, {"5", "6", "7", "8"});
    controls.Stop = listedText(form.Stop, {"1", "1.5", "2"});
    controls.Parity = listedText(form.Parity, {"None", "Odd", "Even"});
    controls.Flow = listedText(form.Flow, {"None", "RTS/CTS"});
    struct Case {
        std::vector<std::string> values;
        std::vector<std::string> unusable;
    };
    const std::vector<Case> cases = {
        {{"Rate:99999999", "Data:9", "Stop:3", "Parity:Foo", "Flow:-1"},
         {"Rate:99999999", "Data:9", "Flow:-1", "Parity:Foo", "Stop:3"}}, // in the table's order
        {{"Rate:abc", "Data:7", "InputAs:Hex"}, {"Rate:abc", "InputAs:Hex"}},
        {{"Rate:115200", "parity:even", "Prefix:maybe", "PrefixChar:zz"}, {}}, // a boolean is TRUE or not
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.values.front());
        form = FormState();
        // The same values go under COMSetting and Input, and each root key takes the names it
        // knows. A name that is foreign to a root key, such as InputAs under COMSetting, is not
        // reported.
        std::vector<std::string> lines = {"COMSetting:[%RootKey%]", "[%"};
        lines.insert(lines.end(), c.values.begin(), c.values.end());
        lines.insert(lines.end(), {"%]", "Input:[%RootKey%]", "[%"});
        lines.insert(lines.end(), c.values.begin(), c.values.end());
        lines.push_back("%]");
        writeBytes(path, crlf(lines));
        const std::string notice = LoadSettingsFile(location, controls);
        if (c.unusable.empty()) {
            EXPECT_EQ(notice, "");
            continue;
        }
        std::string expected = kUnusableSettings;
        for (const std::string &value : c.unusable)
            expected += "\n  " + value;
        EXPECT_EQ(notice, expected);
    }
    // Left from the last row: the name parity and its value even were both matched without regard
    // to case.
    EXPECT_EQ(form.Rate, "115200");
    EXPECT_EQ(form.Parity, "Even");
}

TEST_F(SettingsFileTest, ValuesTheFileCannotKeepAreNamedWhenSaved)
{
    // This first save puts SuffixChar:0A into the file, the value the later load is expected to
    // find.
    EXPECT_EQ(SaveSettingsFile(location, bind(form)), "");
    form.SuffixChar = "[%rootkey%]";
    form.PrefixChar = "1B\r\n";
    form.Port = std::string("/dev/pts/3\0", 11);
    const std::string notice = SaveSettingsFile(location, bind(form));
    // The order is the table's, not the order of the assignments. A NUL is reported with the same
    // words as a line break. Port and PrefixChar are stored without the extra bytes, while
    // SuffixChar is not stored at all.
    EXPECT_EQ(notice, std::string(kUnkeptSettings) + "\n  Port: " + kLineBreaksNotKept
                          + "\n  PrefixChar: " + kLineBreaksNotKept + "\n  SuffixChar: " + kMarkerNotKept);
    form = FormState();
    form.SuffixChar = "0D";
    load();
    EXPECT_EQ(form.SuffixChar, "0A"); // the earlier value, as the message says
    EXPECT_EQ(form.PrefixChar, "1B");
    EXPECT_EQ(form.Port, "/dev/pts/3");
}

// One NUL ends the text for the reader: what follows it was never read, so
// a save would write the file without it.
TEST_F(SettingsFileTest, AFileCutShortByANulIsReadUpToItAndNotSavedOver)
{
    const std::string head = crlf({"COMSetting:[%RootKey%]", "[%", "  Rate:19200", "%]", "Vi"});
    // The s suffix keeps the leading NUL, which lands at offset head.size(), counted from 0. That
    // is the number both messages give.
    const std::string file =
        head + "\0ew:[%RootKey%]\r\n"s
        + crlf({"[%", "  SyncStringView:TRUE", "%]", "Protocol:[%RootKey%]", "[%", "  Caption:Demo",
                "  Library:demo.so", "%]", "Mine:[%RootKey%]", "[%", "  Keep:me", "%]"});
    writeBytes(path, file);
    const std::string notice = LoadSettingsFile(location, bind(form));
    EXPECT_EQ(form.Rate, "19200");
    EXPECT_FALSE(form.SyncStringView);
    EXPECT_EQ(notice,
              "The settings file \"" + path + "\" holds a NUL byte at byte " + std::to_string(head.size())
                  + ": what follows it was not read, and the settings are not saved over the file until the "
                    "NUL is taken out.");
    // A save raises an error here where the load returned a message, and the file keeps its tail,
    // Mine included.
    EXPECT_EQ(errorText([&] { SaveSettingsFile(location, bind(form)); }),
              "The settings were not saved: the settings file \"" + path + "\" holds a NUL byte at byte "
                  + std::to_string(head.size())
                  + ", and what follows it could not be read. Take the NUL out to save "
                    "them again.");
    EXPECT_EQ(readBytes(path), file);
}

TEST_F(SettingsFileTest, OnlyARegularFileIsReadAndTheUserIsToldWhy)
{
    struct Case {
        const char *kind;
        std::function<bool(const std::string &)> make;
    };
    const std::vector<Case> cases = {
        {"a FIFO", [](const std::string &file) { return ::mkfifo(file.c_str(), 0600) == 0; }},
        {"a folder", [](const std::string &file) { return QDir().mkpath(QString::fromStdString(file)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // The loop variable is a reference into cases, so the subtraction gives the row number and
        // each row gets its own path.
        const std::string file = dir.fileStd(QString("skipped-%1.ini").arg(&c - cases.data()));
        ASSERT_TRUE(c.make(file));
        location = {file, file};
        // Opened for reading, a FIFO without a writer would hold the program here.
        EXPECT_EQ(LoadSettingsFile(location, bind(form)), "The settings file \"" + file
                                                              + "\" was not read: it is " + c.kind
                                                              + ", not a regular file.");
        EXPECT_EQ(form, FormState());
        // errorText gives this text when nothing is thrown, so the save has to fail.
        EXPECT_NE(errorText([&] { SaveSettingsFile(location, bind(form)); }), "(no error)");
    }
}

class SettingsLocationTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string program = dir.fileStd("bin/oxaport");
    std::string beside = dir.fileStd("bin/oxaport.ini");
    std::string configHome =
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).toStdString();
    std::string user = configHome + "/OXAport.ini";

    // Existing files decide the location, so bin has to exist and a per-user file left from an
    // earlier run has to be gone.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.file("bin")));
        QDir(QString::fromStdString(configHome))
            .removeRecursively(); // the test-mode folder, never the user's
    }
    void TearDown() override { QDir(QString::fromStdString(configHome)).removeRecursively(); }
};

TEST_F(SettingsLocationTest, BesideTheExecutableWhenThatCanBeWritten)
{
    const auto writable = [](const std::string &) { return true; };
    SettingsPaths location = SettingsLocation(program, writable);
    EXPECT_EQ(location.LoadFrom, beside);
    EXPECT_EQ(location.SaveTo, beside);
    EXPECT_EQ(SettingsLocation(dir.fileStd("bin/oxaport.bin"), writable).SaveTo, beside);
    // Just the last suffix is replaced: oxa.port.exe becomes oxa.port.ini.
    EXPECT_EQ(SettingsLocation(dir.fileStd("bin/oxa.port.exe"), writable).SaveTo,
              dir.fileStd("bin/oxa.port.ini"));
    // A file beside it that can be written wins even in a folder that cannot.
    writeBytes(beside, "");
    location = SettingsLocation(program, [this](const std::string &path) { return path == beside; });
    EXPECT_EQ(location.SaveTo, beside);
}

TEST_F(SettingsLocationTest, ThePerUserFileWhenTheExecutablesFolderCannotBeWritten)
{
    const auto readOnly = [](const std::string &) { return false; };
    SettingsPaths location = SettingsLocation(program, readOnly);
    EXPECT_EQ(location.SaveTo, user);
    EXPECT_EQ(location.LoadFrom, user); // no file anywhere: loading changes nothing
    EXPECT_NE(user.find("/OXAport.ini"), std::string::npos);

    // An existing file beside it that cannot be written is not used either.
    writeBytes(beside, "");
    EXPECT_EQ(SettingsLocation(program, readOnly).SaveTo, user);
    // Once the user's file exists it is read too.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(configHome)));
    writeBytes(user, "");
    EXPECT_EQ(SettingsLocation(program, readOnly).LoadFrom, user);
}

TEST_F(SettingsLocationTest, UntilThePerUserFileExistsTheInstallationsDefaultIsRead)
{
    // The program's own folder under a system configuration folder.
    const QString generic = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // What AppConfigLocation adds to the generic folder, leading slash included, so it can be
    // appended to another configuration folder.
    const QString programFolder = QString::fromStdString(configHome).mid(generic.size());
    const QString system = dir.file("xdg");
    ASSERT_TRUE(QDir().mkpath(system + programFolder));
    const std::string shipped = (system + programFolder + "/OXAport.ini").toStdString();
    writeBytes(shipped, "");
    const QByteArray oldDirs = qgetenv("XDG_CONFIG_DIRS");
    // The search path belongs to the whole process, so the old value is put back before the
    // results are checked.
    qputenv("XDG_CONFIG_DIRS", system.toLocal8Bit());
    const SettingsPaths before = SettingsLocation(program, [](const std::string &) { return false; });
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(configHome)));
    writeBytes(user, "");
    const SettingsPaths after = SettingsLocation(program, [](const std::string &) { return false; });
    qputenv("XDG_CONFIG_DIRS", oldDirs);

    EXPECT_EQ(before.LoadFrom, shipped);
    EXPECT_EQ(before.SaveTo, user);
    EXPECT_EQ(after.LoadFrom, user);
}

// An installed program never keeps its settings beside itself, even where it
// could write (run as root), whatever the prefix it was installed under.
TEST_F(SettingsLocationTest, AnInstalledProgramNeverWritesBesideItself)
{
    struct Case {
        const char *what;
        const char *executable;
        const char *installedFile;
        bool installed;
    };
    // In these rows, installed means a folder named bin with a share folder next to it that holds
    // this program's own menu entry or documentation. The build row has the documentation but runs
    // from app, and the opt row has another program's entry, so neither counts.
    const std::vector<Case> cases = {
        {"a package's menu entry", "usr/bin/oxaport", "usr/share/applications/oxaport.desktop", true},
        {"its documentation, another prefix", "somewhere/usr/bin/oxaport",
         "somewhere/usr/share/doc/oxaport/copyright", true},
        {"unpacked, documentation beside it", "unpacked/bin/oxaport", "unpacked/share/doc/oxaport/copyright",
         true},
        {"a build folder", "build/app/oxaport", "build/share/doc/oxaport/copyright", false},
        {"another program's files", "opt/bin/oxaport", "opt/share/applications/other.desktop", false},
        {"a bin folder with nothing beside it", "plain/bin/oxaport", "plain/lib/readme", false},
    };
    const auto writable = [](const std::string &) { return true; };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString installedFile = dir.file(c.installedFile);
        // The folder for the installed file is made, but the executable is not: the answer comes
        // from the path and the files near it.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(installedFile).absolutePath()));
        writeBytes(installedFile.toStdString(), "");
        const std::string executable = dir.fileStd(c.executable);
        EXPECT_EQ(IsInstalledExecutable(executable), c.installed);
        const std::string besideIt = dir.fileStd(QString(c.executable) + ".ini");
        // The write test says yes to everything, so the installed check alone sends the settings
        // to the user's file.
        EXPECT_EQ(SettingsLocation(executable, writable).SaveTo, c.installed ? user : besideIt);
    }
}

TEST_F(SettingsLocationTest, TheRealTestForAFolderThatCannotBeWritten)
{
    ASSERT_EQ(::chmod(dir.fileStd("bin").c_str(), 0555), 0);
    // Root may write despite mode 0555, so the test asks access what to expect instead of assuming
    // a refusal.
    const bool bindsUs = ::access(dir.fileStd("bin").c_str(), W_OK) != 0;
    // Without a second argument the real write test is used. The result is taken while the folder
    // is locked, and the mode is restored before anything is checked, so the folder can be written
    // again for the last line.
    const SettingsPaths location = SettingsLocation(program);
    ::chmod(dir.fileStd("bin").c_str(), 0755);
    EXPECT_EQ(location.SaveTo, bindsUs ? user : beside); // root writes anywhere
    EXPECT_EQ(SettingsLocation(program).SaveTo, beside);
}

} // namespace
