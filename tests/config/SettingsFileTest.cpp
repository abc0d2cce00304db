#include "config/SettingsFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string crlf(const std::vector<std::string> &lines)
{
    std::string text;
    for (const auto &line : lines)
        text += line + "\r\n";
    return text;
}

// The window's controls as plain values, at the state the form starts with.
struct FormState {
    std::string Port = "COM1", Rate = "9600", Data = "8", Flow = "None", Parity = "None", Stop = "1";
    bool SyncStringView = false, SyncProtocolView = false, AutoClearOldProtocolView = false;
    int InputAs = 0;
    int inputModeRuns = 0;
    bool ClearNormal = false, NormalEnterKey = false, Prefix = false;
    std::string PrefixChar = "1B";
    bool Suffix = false;
    std::string SuffixChar = "0A";
    bool ClearString = false, StringlEnterKey = false, AutoStartProtocol = false;

    bool operator==(const FormState &) const = default;
};

TTextBinding text(std::string &value)
{
    return {[&value] { return value; }, [&value](const std::string &t) { value = t; }};
}

TCheckBinding check(bool &value)
{
    return {[&value] { return value; }, [&value](bool b) { value = b; }};
}

TSettingsControls bind(FormState &s)
{
    TSettingsControls c;
    c.Port = text(s.Port);
    c.Rate = text(s.Rate);
    c.Data = text(s.Data);
    c.Flow = text(s.Flow);
    c.Parity = text(s.Parity);
    c.Stop = text(s.Stop);
    c.SyncStringView = check(s.SyncStringView);
    c.SyncProtocolView = check(s.SyncProtocolView);
    c.AutoClearOldProtocolView = check(s.AutoClearOldProtocolView);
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
    FormState changed;
    changed.Port = "/dev/ttyUSB0";
    changed.Rate = "115200";
    changed.Data = "7";
    changed.Flow = "RTS/CTS";
    changed.Parity = "Even";
    changed.Stop = "2";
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
    apply(crlf({"Input:[%RootKey%]", "[%", "  Prefix:true", "%]", "View:[%RootKey%]"}));
    FormState expected;
    expected.Prefix = true;
    EXPECT_EQ(form, expected); // no InputAs: the mode handler did not run either
}

TEST_F(SettingsTableTest, InputAsMatchesIgnoringCaseAndRunsTheModeHandlerEitherWay)
{
    struct Case { const char *text; int checked; };
    for (const Case &c : {Case{"hexmanual", 2}, Case{"CHARMANUAL", 1}, Case{"CharAuto", 0}, Case{"Hex", 1},
                          Case{"", 1}}) {
        SCOPED_TRACE(c.text);
        form.InputAs = 1;
        form.inputModeRuns = 0;
        apply(crlf({"Input:[%RootKey%]", "[%", std::string("  InputAs:") + c.text, "%]"}));
        EXPECT_EQ(form.InputAs, c.checked);
        EXPECT_EQ(form.inputModeRuns, 1);
    }
}

TEST_F(SettingsTableTest, OnlyTheFirstItemOfARootKeyIsReadOrWritten)
{
    apply(crlf({"COMSetting:[%RootKey%]", "[%", "  Rate:19200", "%]", "[%", "  Rate:300", "  Port:COM7", "%]"}));
    EXPECT_EQ(form.Rate, "19200");
    EXPECT_EQ(form.Port, "COM1");

    form.Rate = "4800";
    const std::string saved = save(true);
    EXPECT_EQ(saved.substr(0, crlf({"COMSetting:[%RootKey%]", "[%", "  Rate:4800", "  Port:COM1"}).size()),
              crlf({"COMSetting:[%RootKey%]", "[%", "  Rate:4800", "  Port:COM1"}));
    EXPECT_NE(saved.find(crlf({"%]", "[%", "  Rate:300", "  Port:COM7", "%]"})), std::string::npos) << saved;
}

TEST_F(SettingsTableTest, ASaveKeepsTheFilesOrderAndAppendsMissingRootKeysInTheirOrder)
{
    writeBytes(path, crlf({"Option:[%RootKey%]", "[%", "  Mine:1", "%]", "Protocol:[%RootKey%]", "[%",
                           "  Caption:Demo", "  Library:demo.so", "%]", "Input:[%RootKey%]", "[%",
                           "  SuffixChar:0D", "  ClearNormal:TRUE", "%]"}));
    form.AutoStartProtocol = true;
    const std::string saved = save(true);
    EXPECT_EQ(saved,
              crlf({"Option:[%RootKey%]", "[%", "  Mine:1", "  AutoStartProtocol:TRUE", "%]", "",
                    "Protocol:[%RootKey%]", "[%", "  Caption:Demo", "  Library:demo.so", "%]", "",
                    "Input:[%RootKey%]", "[%", "  SuffixChar:0A", "  ClearNormal:FALSE", "  InputAs:CharAuto",
                    "  NormalEnterKey:FALSE", "  Prefix:FALSE", "  PrefixChar:1B", "  Suffix:FALSE",
                    "  ClearString:FALSE", "  StringlEnterKey:FALSE", "%]", "",
                    "COMSetting:[%RootKey%]", "[%", "  Port:COM1", "  Rate:9600", "  Data:8", "  Flow:None",
                    "  Parity:None", "  Stop:1", "%]", "",
                    "View:[%RootKey%]", "[%", "  SyncStringView:FALSE", "  SyncProtocolView:FALSE",
                    "  AutoClearOldProtocolView:FALSE", "%]"}));
}

TEST_F(SettingsTableTest, AControlTheWindowDoesNotBindIsNeitherReadNorWritten)
{
    TSettingsControls controls = bind(form);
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

} // namespace
