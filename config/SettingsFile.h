// SPDX-License-Identifier: MIT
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
struct TextBinding {
    std::function<std::string()> Text;
    std::function<void(const std::string &)> SetText;
};

// A text control whose Default text is not written (as Reconnect's FALSE), so
// a file stays as it was until another text is chosen.
struct DefaultedTextBinding {
    TextBinding Control;
    std::string Default;
};

struct CheckBinding {
    std::function<bool()> Checked;
    std::function<void(bool)> SetChecked;
};

// A group of radio buttons, each written as one of Choices.
struct ChoiceBinding {
    std::vector<std::string> Choices;
    std::function<int()> CheckedIndex; // -1 when none is checked
    std::function<void(int)> Check;    // as a user's click does
    std::function<void()> AfterLoad;   // runs after every loaded value, matched or not
};

// A protocol library the settings file names: its caption and its file.
struct LibraryEntry {
    std::string Caption;
    std::string Path;
};

// The library combo box with the window's library path list beside it.
struct LibraryBinding {
    // Replaces the entries of both; Selected is the entry to select, -1 for none.
    std::function<void(const std::vector<LibraryEntry> &, int Selected)> SetLibraries;
    // The Start action, run for the auto start.
    std::function<void()> StartSelected;
};

// Every control the settings file keeps. A binding left empty is a control the
// window does not have: its value is neither read nor written.
struct SettingsControls {
    TextBinding Port, Rate, Data, Flow, Parity, Stop;
    // Written only while checked, so a file stays as it was until it is first used.
    CheckBinding Reconnect;
    CheckBinding SyncStringView, SyncProtocolView, AutoClearOldProtocolView;
    ChoiceBinding InputAs;
    CheckBinding ClearNormal, NormalEnterKey, Prefix;
    TextBinding PrefixChar;
    CheckBinding Suffix;
    TextBinding SuffixChar;
    CheckBinding ClearString, StringlEnterKey;
    CheckBinding AutoStartProtocol;
    // Written only while not the default (its Default, unchecked), as Reconnect.
    DefaultedTextBinding Encoding;
    CheckBinding TerminalEscapes;
    LibraryBinding Libraries;
};

// One value of the file and its control.
struct SettingRow {
    const char *RootKey;
    const char *Name;
    // The text to write; none when there is nothing to write.
    std::function<std::optional<std::string>()> Read;
    // A text loaded from the file into the control; false when the control
    // could not take it (a rate or a parity its box does not list).
    std::function<bool(const std::string &)> Apply;
};

// The rows in the file's order: COMSetting, View, Input, Option. Unbound
// controls have no row.
std::vector<SettingRow> SettingsTable(const SettingsControls &Controls);

// Applies the values present in the first item of each root key of the table;
// absent values leave their controls alone. Gives the values, as Name:text,
// that their controls could not take.
std::vector<std::string> ApplySettings(TDKIniFile &Ini, const std::vector<SettingRow> &Table);
// Writes every row into the first item of its root key, adding the root key
// after the others and the item when they are missing; whatever else the
// store holds stays as it is.
void StoreSettings(TDKIniFile &Ini, const std::vector<SettingRow> &Table);

// Where the settings file is read from and written to.
struct SettingsPaths {
    std::string LoadFrom;
    std::string SaveTo;
};

inline constexpr const char *kUserSettingsFileName = "OXAport.ini";

// An installed program never writes beside itself, also where it could (run
// as root). It is installed when its executable lies in a folder named bin
// whose sibling share/ holds what an installation puts there for it: its menu
// entry (share/applications/<name>.desktop) or its documentation folder
// (share/doc/<name>). This holds for any prefix; a build folder or an
// unpacked folder has neither.
bool IsInstalledExecutable(const std::string &ExecutablePath);

// For a program that is not installed: beside the executable, with its name
// and ".ini", when that file can be written, or does not exist and its folder
// can be written. Otherwise the per-user file in the user's configuration
// folder, read, until it exists, from the installation's default under the
// system configuration folders.
SettingsPaths SettingsLocation(const std::string &ExecutablePath);
// The same rule with the test for a writable file or folder given.
SettingsPaths SettingsLocation(const std::string &ExecutablePath,
                               const std::function<bool(const std::string &)> &CanWrite);

// What the user is told about the settings file: the values that could not be
// used or kept, a file that was not read or not read whole.
inline constexpr const char *kSettingsFileNotRead =
    "The settings file \"%1\" was not read: it is %2, not a regular file.";
inline constexpr const char *kSettingsFileCutShort =
    "The settings file \"%1\" holds a NUL byte at byte %2: what follows it was not read, "
    "and the settings are not saved over the file until the NUL is taken out.";
inline constexpr const char *kSettingsNotSavedOverCutFile =
    "The settings were not saved: the settings file \"%1\" holds a NUL byte at byte %2, "
    "and what follows it could not be read. Take the NUL out to save them again.";
inline constexpr const char *kUnusableSettings =
    "These values of the settings file could not be used; the window keeps its own, "
    "which the next save writes in their place:";
inline constexpr const char *kUnkeptSettings = "These values could not be saved as they stand:";
inline constexpr const char *kMarkerNotKept =
    "the settings file cannot keep the root-key marker as a value; it keeps its earlier value";
inline constexpr const char *kLineBreaksNotKept =
    "the settings file cannot keep line breaks or NULs; it was saved without them";

// Reads the settings file into the controls: nothing changes when it does not
// exist; a malformed file raises its error before any control changes. Lists
// the Protocol items whose library exists (a relative path taken from the
// file's folder), selects the default one, and starts it when the auto start
// is checked. Reads only a regular file. Gives what the user should be told
// (a file skipped or cut short by a NUL, values no control could take), or
// the empty text.
std::string LoadSettingsFile(const SettingsPaths &Location, const SettingsControls &Controls);
// Writes the controls into the settings file, keeping everything else the file
// (or, before the first save, the file read at load) holds. Texts lose line
// breaks and NULs, and a text that is the root-key marker is not written, so
// no control can restructure the file; the text given back names each such
// value (empty when there is none). Refuses to write over a file it could not
// read whole.
std::string SaveSettingsFile(const SettingsPaths &Location, const SettingsControls &Controls);
