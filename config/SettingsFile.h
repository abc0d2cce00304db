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

// Every control the settings file keeps. A binding left empty is a control the
// window does not have: its value is neither read nor written.
struct TSettingsControls {
    TTextBinding Port, Rate, Data, Flow, Parity, Stop;
    TCheckBinding SyncStringView, SyncProtocolView, AutoClearOldProtocolView;
    TChoiceBinding InputAs;
    TCheckBinding ClearNormal, NormalEnterKey, Prefix;
    TTextBinding PrefixChar;
    TCheckBinding Suffix;
    TTextBinding SuffixChar;
    TCheckBinding ClearString, StringlEnterKey;
    TCheckBinding AutoStartProtocol;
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
