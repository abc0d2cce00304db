#pragma once

#include "config/dkIniTools.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The settings file's content: which value under which root key keeps which
// control's state. The window binds its controls through the small callbacks
// below, so this unit knows no widget. Texts are the file's bytes (Latin-1).

inline constexpr const char *kComSettingRootKey = "COMSetting";
inline constexpr const char *kViewRootKey = "View";
inline constexpr const char *kInputRootKey = "Input";
inline constexpr const char *kProtocolRootKey = "Protocol";
inline constexpr const char *kOptionRootKey = "Option";

// A control whose state is a text: a settings combo box (whose setter ignores
// letter case and leaves the box alone for a text it does not list), an edit line.
struct TTextBinding {
    std::function<std::string()> Text;
    std::function<void(const std::string &)> SetText;
};

struct TCheckBinding {
    std::function<bool()> Checked;
    std::function<void(bool)> SetChecked;
};

// A group of radio buttons, each written as one of Choices.
struct TChoiceBinding {
    std::vector<std::string> Choices;
    std::function<int()> CheckedIndex;     // -1 when none is checked
    std::function<void(int)> Check;        // as a user's click does
    std::function<void()> AfterLoad;       // runs after every loaded value, matched or not
};

// A protocol library the settings file names: its caption and its file.
struct TLibraryEntry {
    std::string Caption;
    std::string Path;
};

// The library combo box with the window's library path list beside it.
struct TLibraryBinding {
    // Replaces the entries of both; Selected is the entry to select, -1 for none.
    std::function<void(const std::vector<TLibraryEntry> &, int Selected)> SetLibraries;
    // The Start action, run for the auto start.
    std::function<void()> StartSelected;
};

// Every control the settings file keeps. A binding left empty is a control the
// window does not have: its value is neither read nor written.
struct TSettingsControls {
    TTextBinding Port, Rate, Data, Flow, Parity, Stop;
    // Written only while checked, so a file stays as it was until it is first used.
    TCheckBinding Reconnect;
    TCheckBinding SyncStringView, SyncProtocolView, AutoClearOldProtocolView;
    TChoiceBinding InputAs;
    TCheckBinding ClearNormal, NormalEnterKey, Prefix;
    TTextBinding PrefixChar;
    TCheckBinding Suffix;
    TTextBinding SuffixChar;
    TCheckBinding ClearString, StringlEnterKey;
    TCheckBinding AutoStartProtocol;
    TLibraryBinding Libraries;
};

// One value of the file and its control.
struct TSettingRow {
    const char *RootKey;
    const char *Name;
    // The text to write; none when there is nothing to write.
    std::function<std::optional<std::string>()> Read;
    // A text loaded from the file into the control.
    std::function<void(const std::string &)> Apply;
};

// The rows in the file's order: COMSetting, View, Input, Option. Unbound
// controls have no row.
std::vector<TSettingRow> SettingsTable(const TSettingsControls &Controls);

// Applies the values present in the first item of each root key of the table;
// absent values leave their controls alone.
void ApplySettings(TDKIniFile &Ini, const std::vector<TSettingRow> &Table);
// Writes every row into the first item of its root key, adding the root key
// after the others and the item when they are missing; whatever else the
// store holds stays as it is.
void StoreSettings(TDKIniFile &Ini, const std::vector<TSettingRow> &Table);

// Where the settings file is read from and written to.
struct TSettingsLocation {
    std::string LoadFrom;
    std::string SaveTo;
};

inline constexpr const char *kUserSettingsFileName = "OXAport.ini";

// Beside the executable, with its name and ".ini", when that file can be
// written, or does not exist and its folder can be written; otherwise the
// per-user file in the user's configuration folder, read, until it exists,
// from the installation's default under the system configuration folders.
TSettingsLocation SettingsLocation(const std::string &ExecutablePath);
// The same rule with the test for a writable file or folder given.
TSettingsLocation SettingsLocation(const std::string &ExecutablePath,
                                   const std::function<bool(const std::string &)> &CanWrite);

// Reads the settings file into the controls: nothing changes when it does not
// exist; a malformed file raises its error before any control changes. Lists
// the Protocol items whose library exists (a relative path taken from the
// file's folder), selects the default one, and starts it when the auto start
// is checked.
void LoadSettingsFile(const TSettingsLocation &Location, const TSettingsControls &Controls);
// Writes the controls into the settings file, keeping everything else the file
// (or, before the first save, the file read at load) holds. Texts lose line
// breaks and NULs, and a text that is the root-key marker is not written, so
// no control can restructure the file.
void SaveSettingsFile(const TSettingsLocation &Location, const TSettingsControls &Controls);
