#include "config/SettingsFile.h"
#include "config/FilePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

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

// A box that is off by default and written only while checked: the empty
// text the unchecked box gives is not written, and takes an earlier TRUE out.
void addFlag(std::vector<TSettingRow> &rows, const char *rootKey, const char *name, const TCheckBinding &control)
{
    if (!control.Checked || !control.SetChecked)
        return;
    rows.push_back({rootKey, name,
                    [control] { return std::optional<std::string>(control.Checked() ? kIniTrue : ""); },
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
    addFlag(rows, kComSettingRootKey, "Reconnect", c.Reconnect);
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

namespace {

// A relative library path is taken from the folder of the file that names it,
// so a settings file and its libraries move together.
std::string libraryPath(const std::string &text, const std::string &settingsFile)
{
    if (text.empty() || text.front() == '/')
        return text;
    return folderOf(settingsFile) + "/" + text;
}

// The control's text as the file can keep it.
std::optional<std::string> keepable(std::string text)
{
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    if (IniTextIsMarker(text))
        return std::nullopt;
    return text;
}

void applyLibraries(TDKIniFile &ini, const std::string &fileName, const TSettingsControls &controls)
{
    std::vector<TLibraryEntry> entries;
    int selected = -1;
    ini.OpenRootKey(kProtocolRootKey);
    for (ini.FirstItem(); ini.ItemOpen(); ini.NextItem()) {
        if (!ini.ValueExists("Caption") || !ini.ValueExists("Library"))
            continue;
        const std::string path = libraryPath(ini.ReadString("Library"), fileName);
        if (!fileExists(path))
            continue;
        entries.push_back({ini.ReadString("Caption"), path});
        if (ini.ValueExists("Default") && ini.ReadBool("Default"))
            selected = static_cast<int>(entries.size()) - 1;
    }
    ini.CloseItem();
    if (selected < 0 && !entries.empty())
        selected = 0;
    controls.Libraries.SetLibraries(entries, selected);
    if (selected >= 0 && controls.AutoStartProtocol.Checked && controls.AutoStartProtocol.Checked()
        && controls.Libraries.StartSelected)
        controls.Libraries.StartSelected();
}

} // namespace

TSettingsLocation SettingsLocation(const std::string &ExecutablePath)
{
    return SettingsLocation(ExecutablePath, [](const std::string &path) { return ::access(path.c_str(), W_OK) == 0; });
}

TSettingsLocation SettingsLocation(const std::string &ExecutablePath,
                                   const std::function<bool(const std::string &)> &CanWrite)
{
    const QFileInfo executable(QString::fromLocal8Bit(ExecutablePath));
    const QString besideName =
        (executable.suffix().isEmpty() ? executable.fileName() : executable.completeBaseName()) + QStringLiteral(".ini");
    const std::string beside = (executable.absolutePath() + '/' + besideName).toLocal8Bit().toStdString();
    const bool besideUsable = fileExists(beside) ? CanWrite(beside) : CanWrite(folderOf(beside));
    if (besideUsable)
        return {beside, beside};

    const QString name = QString::fromLatin1(kUserSettingsFileName);
    const QString user = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + '/' + name;
    QString load = QStandardPaths::locate(QStandardPaths::AppConfigLocation, name);
    if (load.isEmpty())
        load = user;
    return {load.toLocal8Bit().toStdString(), user.toLocal8Bit().toStdString()};
}

void LoadSettingsFile(const TSettingsLocation &Location, const TSettingsControls &Controls)
{
    if (!fileExists(Location.LoadFrom))
        return;
    TDKIniFile ini;
    ini.LoadFromFile(Location.LoadFrom);
    ApplySettings(ini, SettingsTable(Controls));
    if (Controls.Libraries.SetLibraries)
        applyLibraries(ini, Location.LoadFrom, Controls);
}

void SaveSettingsFile(const TSettingsLocation &Location, const TSettingsControls &Controls)
{
    // Until the per-user file exists, what the installation's default holds is kept too.
    TDKIniFile ini;
    if (fileExists(Location.SaveTo))
        ini.LoadFromFile(Location.SaveTo);
    else if (fileExists(Location.LoadFrom))
        ini.LoadFromFile(Location.LoadFrom);
    std::vector<TSettingRow> table = SettingsTable(Controls);
    for (TSettingRow &row : table) {
        row.Read = [read = row.Read]() -> std::optional<std::string> {
            const std::optional<std::string> text = read();
            return text ? keepable(*text) : std::nullopt;
        };
    }
    StoreSettings(ini, table);
    // The per-user folder may not exist yet.
    QDir().mkpath(QString::fromLocal8Bit(folderOf(Location.SaveTo)));
    ini.SaveToFile(Location.SaveTo);
}
