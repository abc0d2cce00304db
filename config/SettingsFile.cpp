#include "config/SettingsFile.h"

namespace {

void addText(std::vector<TSettingRow> &rows, const char *rootKey, const char *name, const TTextBinding &control)
{
    if (!control.Text || !control.SetText)
        return;
    rows.push_back({rootKey, name, [control] { return std::optional<std::string>(control.Text()); },
                    [control](const std::string &text) { control.SetText(text); }});
}

void addCheck(std::vector<TSettingRow> &rows, const char *rootKey, const char *name, const TCheckBinding &control)
{
    if (!control.Checked || !control.SetChecked)
        return;
    rows.push_back({rootKey, name,
                    [control] { return std::optional<std::string>(control.Checked() ? kIniTrue : kIniFalse); },
                    [control](const std::string &text) { control.SetChecked(IniTextIsTrue(text)); }});
}

void addChoice(std::vector<TSettingRow> &rows, const char *rootKey, const char *name, const TChoiceBinding &control)
{
    if (!control.CheckedIndex || !control.Check)
        return;
    rows.push_back({rootKey, name,
                    [control]() -> std::optional<std::string> {
                        const int index = control.CheckedIndex();
                        if (index < 0 || index >= static_cast<int>(control.Choices.size()))
                            return std::nullopt;
                        return control.Choices[static_cast<std::size_t>(index)];
                    },
                    [control](const std::string &text) {
                        const std::string upper = UpperAscii(text);
                        for (std::size_t i = 0; i < control.Choices.size(); ++i) {
                            if (UpperAscii(control.Choices[i]) == upper) {
                                control.Check(static_cast<int>(i));
                                break;
                            }
                        }
                        if (control.AfterLoad)
                            control.AfterLoad();
                    }});
}

// Runs Step once for each root key's rows [first, end); the table keeps each root key's rows together.
template <typename Step>
void forEachRootKey(const std::vector<TSettingRow> &table, Step step)
{
    for (std::size_t first = 0; first < table.size();) {
        std::size_t end = first + 1;
        while (end < table.size() && std::string(table[end].RootKey) == table[first].RootKey)
            ++end;
        step(first, end);
        first = end;
    }
}

} // namespace

std::vector<TSettingRow> SettingsTable(const TSettingsControls &c)
{
    std::vector<TSettingRow> rows;
    addText(rows, kComSettingRootKey, "Port", c.Port);
    addText(rows, kComSettingRootKey, "Rate", c.Rate);
    addText(rows, kComSettingRootKey, "Data", c.Data);
    addText(rows, kComSettingRootKey, "Flow", c.Flow);
    addText(rows, kComSettingRootKey, "Parity", c.Parity);
    addText(rows, kComSettingRootKey, "Stop", c.Stop);
    addCheck(rows, kViewRootKey, "SyncStringView", c.SyncStringView);
    addCheck(rows, kViewRootKey, "SyncProtocolView", c.SyncProtocolView);
    addCheck(rows, kViewRootKey, "AutoClearOldProtocolView", c.AutoClearOldProtocolView);
    addChoice(rows, kInputRootKey, "InputAs", c.InputAs);
    addCheck(rows, kInputRootKey, "ClearNormal", c.ClearNormal);
    addCheck(rows, kInputRootKey, "NormalEnterKey", c.NormalEnterKey);
    addCheck(rows, kInputRootKey, "Prefix", c.Prefix);
    addText(rows, kInputRootKey, "PrefixChar", c.PrefixChar);
    addCheck(rows, kInputRootKey, "Suffix", c.Suffix);
    addText(rows, kInputRootKey, "SuffixChar", c.SuffixChar);
    addCheck(rows, kInputRootKey, "ClearString", c.ClearString);
    addCheck(rows, kInputRootKey, "StringlEnterKey", c.StringlEnterKey); // so spelled in every file
    addCheck(rows, kOptionRootKey, "AutoStartProtocol", c.AutoStartProtocol);
    return rows;
}

void ApplySettings(TDKIniFile &Ini, const std::vector<TSettingRow> &Table)
{
    forEachRootKey(Table, [&](std::size_t first, std::size_t end) {
        Ini.OpenRootKey(Table[first].RootKey);
        Ini.FirstItem();
        if (Ini.ItemOpen()) {
            for (std::size_t i = first; i < end; ++i)
                if (Ini.ValueExists(Table[i].Name))
                    Table[i].Apply(Ini.ReadString(Table[i].Name));
        }
        Ini.CloseItem();
    });
}

void StoreSettings(TDKIniFile &Ini, const std::vector<TSettingRow> &Table)
{
    forEachRootKey(Table, [&](std::size_t first, std::size_t end) {
        Ini.OpenRootKey(Table[first].RootKey);
        Ini.FirstItem();
        if (!Ini.ItemOpen())
            Ini.AddItem();
        for (std::size_t i = first; i < end; ++i)
            if (const std::optional<std::string> text = Table[i].Read())
                Ini.WriteString(Table[i].Name, *text);
        Ini.CloseItem();
    });
}
