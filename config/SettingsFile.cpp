// SPDX-License-Identifier: MIT
#include "config/SettingsFile.h"
#include "config/FilePaths.h"

#include "common/AppError.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void addText(std::vector<SettingRow> &rows, const char *rootKey, const char *name, const TextBinding &control)
{
    // A row needs both directions, so a half-bound control gets none and is neither loaded nor
    // saved.
    if (!control.Text || !control.SetText)
        return;
    // The lambdas hold copies of the binding, so a row stays usable after the SettingsControls it
    // was built from is gone.
    rows.push_back({rootKey, name, [control] { return std::optional<std::string>(control.Text()); },
                    [control](const std::string &text) {
                        // A box leaves itself alone for a text it does not list.
                        control.SetText(text);
                        // Reading the control back shows whether it took the text. A box showing
                        // 9600 that does not list 12345 still shows 9600, so the result is false
                        // and ApplySettings reports the value. Letter case is ignored, because the
                        // box may show its own spelling.
                        return UpperAscii(control.Text()) == UpperAscii(text);
                    }});
}

void addDefaultedText(std::vector<SettingRow> &rows, const char *rootKey, const char *name,
                      const DefaultedTextBinding &control)
{
    // addText adds no row for an unbound control. Without this comparison, rows.back() would then
    // be another control's row, or would not exist at all.
    const std::size_t before = rows.size();
    addText(rows, rootKey, name, control.Control);
    if (rows.size() == before)
        return;
    // An empty text takes an earlier value out.
    rows.back().Read = [text = control.Control.Text, defaultText = UpperAscii(control.Default)] {
        std::string shown = text();
        return std::optional<std::string>(UpperAscii(shown) == defaultText ? std::string() : shown);
    };
}

void addCheck(std::vector<SettingRow> &rows, const char *rootKey, const char *name,
              const CheckBinding &control)
{
    // Unlike addFlag, a row made here writes the unchecked state as an explicit value too.
    if (!control.Checked || !control.SetChecked)
        return;
    rows.push_back(
        {rootKey, name,
         [control] { return std::optional<std::string>(control.Checked() ? kIniTrue : kIniFalse); },
         [control](const std::string &text) {
             control.SetChecked(IniTextIsTrue(text));
             return true; // any text is a boolean: TRUE or not
         }});
}

// A box that is off by default and written only while checked: the empty
// text the unchecked box gives is not written, and takes an earlier TRUE out.
void addFlag(std::vector<SettingRow> &rows, const char *rootKey, const char *name,
             const CheckBinding &control)
{
    // Apply is the same as in addCheck; the two differ only in what Read gives for an unchecked
    // box.
    if (!control.Checked || !control.SetChecked)
        return;
    rows.push_back({rootKey, name,
                    [control] { return std::optional<std::string>(control.Checked() ? kIniTrue : ""); },
                    [control](const std::string &text) {
                        control.SetChecked(IniTextIsTrue(text));
                        return true; // any text is a boolean: TRUE or not
                    }});
}

void addChoice(std::vector<SettingRow> &rows, const char *rootKey, const char *name,
               const ChoiceBinding &control)
{
    if (!control.CheckedIndex || !control.Check)
        return;
    rows.push_back({rootKey, name,
                    [control]() -> std::optional<std::string> {
                        // An index outside Choices, such as -1 for no checked button, gives no
                        // text. StoreSettings then leaves the value already in the store alone,
                        // where an empty text would be written.
                        const int index = control.CheckedIndex();
                        if (index < 0 || index >= static_cast<int>(control.Choices.size()))
                            return std::nullopt;
                        return control.Choices[static_cast<std::size_t>(index)];
                    },
                    [control](const std::string &text) {
                        const std::string upper = UpperAscii(text);
                        bool matched = false;
                        // The first choice that matches without regard to letter case wins and
                        // ends the loop. With the choices A and B, the text b calls Check(1) and
                        // gives true; the text C calls no Check and gives false.
                        for (std::size_t i = 0; i < control.Choices.size() && !matched; ++i) {
                            if (UpperAscii(control.Choices[i]) == upper) {
                                control.Check(static_cast<int>(i));
                                matched = true;
                            }
                        }
                        // Runs after Check, so it sees the new selection, and also without a
                        // match, when the earlier selection still stands.
                        if (control.AfterLoad)
                            control.AfterLoad();
                        return matched;
                    }});
}

// Runs Step once for each root key's rows [first, end); the table keeps each root key's rows together.
template <typename Step>
void forEachRootKey(const std::vector<SettingRow> &table, Step step)
{
    // With every control bound, the table has 22 rows and Step gets [0, 7), [7, 10), [10, 19) and
    // [19, 22). An empty table calls it not once.
    for (std::size_t first = 0; first < table.size();) {
        std::size_t end = first + 1;
        // RootKey is a plain character pointer; the std::string makes this compare the text and
        // not the addresses.
        while (end < table.size() && std::string(table[end].RootKey) == table[first].RootKey)
            ++end;
        step(first, end);
        first = end;
    }
}

} // namespace

// Loading, saving and the root keys' order in a new file all follow this table. A new row belongs
// beside the others of its root key, because forEachRootKey joins neighbours only. The names are
// the keys in users' files: renaming one would leave the values stored under the old name unread.
std::vector<SettingRow> SettingsTable(const SettingsControls &c)
{
    std::vector<SettingRow> rows;
    addText(rows, kComSettingRootKey, "Port", c.Port);
    addText(rows, kComSettingRootKey, "Rate", c.Rate);
    addText(rows, kComSettingRootKey, "Data", c.Data);
    addText(rows, kComSettingRootKey, "Flow", c.Flow);
    addText(rows, kComSettingRootKey, "Parity", c.Parity);
    addText(rows, kComSettingRootKey, "Stop", c.Stop);
    // A flag and not a check, so an unchecked Reconnect adds nothing to a file that never named
    // it.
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
    addDefaultedText(rows, kOptionRootKey, "TextEncoding", c.Encoding);
    addFlag(rows, kOptionRootKey, "TerminalEscapes", c.TerminalEscapes);
    return rows;
}

// Values are applied in table order, each right after it is read. A value its control refuses does
// not stop the rest; it is collected in the form Rate:12345 for LoadSettingsFile to show.
std::vector<std::string> ApplySettings(TDKIniFile &Ini, const std::vector<SettingRow> &Table)
{
    std::vector<std::string> unusable;
    forEachRootKey(Table, [&](std::size_t first, std::size_t end) {
        Ini.OpenRootKey(Table[first].RootKey);
        Ini.FirstItem();
        // A root key without an item has nothing to load, so its controls keep their state.
        if (Ini.ItemOpen()) {
            for (std::size_t i = first; i < end; ++i) {
                // Tells an absent value from an empty one: an absent value must not reach Apply,
                // which would change the control.
                if (!Ini.ValueExists(Table[i].Name))
                    continue;
                const std::string text = Ini.ReadString(Table[i].Name);
                if (!Table[i].Apply(text))
                    unusable.push_back(std::string(Table[i].Name) + ":" + text);
            }
        }
        Ini.CloseItem();
    });
    return unusable;
}

void StoreSettings(TDKIniFile &Ini, const std::vector<SettingRow> &Table)
{
    forEachRootKey(Table, [&](std::size_t first, std::size_t end) {
        Ini.OpenRootKey(Table[first].RootKey);
        Ini.FirstItem();
        // Values are written into an open item, so one is added when the root key has none. An
        // existing first item is reused and keeps the values the table does not name.
        if (!Ini.ItemOpen())
            Ini.AddItem();
        // Read runs once for each row. No text means no write, so the store's earlier value stays;
        // an empty text is still passed to WriteString.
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
    // An absolute path is used as it stands. Otherwise libs/p.so named in /home/u/a.ini becomes
    // /home/u/libs/p.so.
    if (text.empty() || text.front() == '/')
        return text;
    return folderOf(settingsFile) + "/" + text;
}

// The control's text as the file can keep it; what it could not keep is noted under the value's name.
std::optional<std::string> keepable(const char *name, std::string text, std::vector<std::string> &notes)
{
    // Breaks are taken out before the marker test, because a text can become the marker only once
    // they are gone. The text ab, line break, cd is kept as abcd with a note.
    if (IniTextBreaksLines(text)) {
        std::erase_if(text, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
        notes.push_back(std::string(name) + ": " + kLineBreaksNotKept);
    }
    if (IniTextIsMarker(text)) {
        notes.push_back(std::string(name) + ": " + kMarkerNotKept);
        // No text makes StoreSettings skip the write, which is how the file keeps its earlier
        // value.
        return std::nullopt;
    }
    return text;
}

std::string fill(const char *pattern, const std::string &first, const std::string &second = {})
{
    // Both arguments go into one arg() call, which replaces the places in a single pass: a file
    // name that itself contains %2 is left as it is. The first argument is in the system's local
    // encoding, the second in UTF-8.
    return QString::fromUtf8(pattern)
        .arg(QString::fromLocal8Bit(first.data(), static_cast<qsizetype>(first.size())),
             QString::fromStdString(second))
        .toStdString();
}

// One text: a heading with its lines below it, or nothing when there are none.
std::string listed(const char *heading, const std::vector<std::string> &lines)
{
    if (lines.empty())
        return {};
    std::string text = heading;
    for (const std::string &line : lines)
        text += "\n  " + line;
    return text;
}

// What a path that exists but is no regular file is, to say why it was skipped.
const char *notRegularKind(const std::string &path)
{
    struct stat status {};
    // A null result covers a regular file and also a path that cannot be examined, so the caller
    // must still test for existence. stat follows links, so a link to a regular file counts as
    // regular.
    if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return nullptr;
    if (S_ISDIR(status.st_mode))
        return "a folder";
    if (S_ISFIFO(status.st_mode))
        return "a FIFO";
    if (S_ISSOCK(status.st_mode))
        return "a socket";
    return "a device";
}

// Must run after ApplySettings, because the auto start is decided by the state of its check box,
// which the file may just have changed. SetLibraries must be bound; LoadSettingsFile tests that
// before the call.
void applyLibraries(TDKIniFile &ini, const std::string &fileName, const SettingsControls &controls)
{
    std::vector<LibraryEntry> entries;
    int selected = -1;
    ini.OpenRootKey(kProtocolRootKey);
    for (ini.FirstItem(); ini.ItemOpen(); ini.NextItem()) {
        if (!ini.ValueExists("Caption") || !ini.ValueExists("Library"))
            continue;
        const std::string path = libraryPath(ini.ReadString("Library"), fileName);
        if (!fileExists(path))
            continue;
        // An item is listed only when it has a caption and its library exists, so positions here
        // can differ from those in the file.
        entries.push_back({ini.ReadString("Caption"), path});
        // The index counts listed entries, not items: with three items, the second one's library
        // missing and the third the default, the result is 1. When several listed items are marked
        // as default, the last one wins.
        if (ini.ValueExists("Default") && ini.ReadBool("Default"))
            selected = static_cast<int>(entries.size()) - 1;
    }
    ini.CloseItem();
    // Without a usable default the first entry is selected; -1 remains only for an empty list.
    if (selected < 0 && !entries.empty())
        selected = 0;
    // Called for an empty list too, so that earlier entries are cleared. It has to come before
    // StartSelected, which acts on the selection made here.
    controls.Libraries.SetLibraries(entries, selected);
    if (selected >= 0 && controls.AutoStartProtocol.Checked && controls.AutoStartProtocol.Checked()
        && controls.Libraries.StartSelected)
        controls.Libraries.StartSelected();
}

} // namespace

bool IsInstalledExecutable(const std::string &ExecutablePath)
{
    const QFileInfo executable(QString::fromLocal8Bit(ExecutablePath));
    const QDir folder = executable.absoluteDir();
    if (folder.dirName() != QStringLiteral("bin"))
        return false;
    // Goes from the bin folder to its parent: for /usr/bin/app the two places looked at are
    // /usr/share/applications/app.desktop and /usr/share/doc/app. The path is made absolute, but
    // links in it are not followed.
    const QString share = QFileInfo(folder.absolutePath()).absolutePath() + QStringLiteral("/share/");
    const QString name = executable.fileName();
    return QFileInfo(share + QStringLiteral("applications/") + name + QStringLiteral(".desktop")).isFile()
           || QFileInfo(share + QStringLiteral("doc/") + name).isDir();
}

SettingsPaths SettingsLocation(const std::string &ExecutablePath)
{
    return SettingsLocation(ExecutablePath,
                            [](const std::string &path) { return ::access(path.c_str(), W_OK) == 0; });
}

SettingsPaths SettingsLocation(const std::string &ExecutablePath,
                               const std::function<bool(const std::string &)> &CanWrite)
{
    const QFileInfo executable(QString::fromLocal8Bit(ExecutablePath));
    // Only the last suffix is replaced: app and app.bin both give app.ini, while app.v2.bin gives
    // app.v2.ini.
    const QString besideName =
        (executable.suffix().isEmpty() ? executable.fileName() : executable.completeBaseName())
        + QStringLiteral(".ini");
    const std::string beside = (executable.absolutePath() + '/' + besideName).toLocal8Bit().toStdString();
    // An existing file must itself be writable, even in a writable folder; only for a missing one
    // does the folder decide.
    const bool besideUsable = fileExists(beside) ? CanWrite(beside) : CanWrite(folderOf(beside));
    if (besideUsable && !IsInstalledExecutable(ExecutablePath))
        return {beside, beside};

    const QString name = QString::fromLatin1(kUserSettingsFileName);
    const QString user = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + '/' + name;
    // Looks in the user's configuration folder first and then in the system ones, so once the
    // per-user file exists both paths name it.
    QString load = QStandardPaths::locate(QStandardPaths::AppConfigLocation, name);
    // With no file anywhere, reading is pointed at the per-user path as well; LoadSettingsFile
    // finds nothing there and leaves the controls alone.
    if (load.isEmpty())
        load = user;
    return {load.toLocal8Bit().toStdString(), user.toLocal8Bit().toStdString()};
}

std::string LoadSettingsFile(const SettingsPaths &Location, const SettingsControls &Controls)
{
    // Comes before the fileExists test, which a FIFO or a device would pass and so be opened, and
    // which a folder would fail, so that it would be skipped without a word.
    if (const char *kind = notRegularKind(Location.LoadFrom))
        return fill(kSettingsFileNotRead, Location.LoadFrom, kind);
    if (!fileExists(Location.LoadFrom))
        return {};
    TDKIniFile ini;
    ini.LoadFromFile(Location.LoadFrom);
    std::vector<std::string> notes;
    if (ini.UnreadFrom() != std::string::npos)
        notes.push_back(fill(kSettingsFileCutShort, Location.LoadFrom, std::to_string(ini.UnreadFrom())));
    // Loading the store came first, so an error raised there leaves the controls untouched.
    std::vector<std::string> values = ApplySettings(ini, SettingsTable(Controls));
    // Latin-1 maps each byte to one character, so any byte can be shown: E9 becomes the two UTF-8
    // bytes C3 A9.
    for (std::string &value : values) // the file's bytes, the message's UTF-8
        value = QString::fromLatin1(value.data(), static_cast<qsizetype>(value.size())).toStdString();
    const std::string unusable = listed(kUnusableSettings, values);
    if (!unusable.empty())
        notes.push_back(unusable);
    if (Controls.Libraries.SetLibraries)
        applyLibraries(ini, Location.LoadFrom, Controls);
    std::string text;
    // A blank line separates the notes, with none before the first.
    for (const std::string &note : notes)
        text += (text.empty() ? "" : "\n\n") + note;
    return text;
}

std::string SaveSettingsFile(const SettingsPaths &Location, const SettingsControls &Controls)
{
    // Until the per-user file exists, what the installation's default holds is kept too.
    TDKIniFile ini;
    // The store is filled from the file first, so that StoreSettings changes only the table's
    // values and the rest, such as the Protocol items, is written back.
    if (fileExists(Location.SaveTo)) {
        ini.LoadFromFile(Location.SaveTo);
        // The store keeps only what it understood: written back, the file
        // would lose everything after the NUL.
        if (ini.UnreadFrom() != std::string::npos)
            throw AppError(
                fill(kSettingsNotSavedOverCutFile, Location.SaveTo, std::to_string(ini.UnreadFrom())));
    } else if (fileExists(Location.LoadFrom)) {
        ini.LoadFromFile(Location.LoadFrom);
    }
    std::vector<std::string> notes;
    std::vector<SettingRow> table = SettingsTable(Controls);
    for (SettingRow &row : table) {
        // Puts keepable between each control and the store. The earlier Read is copied into the
        // new one, since the assignment replaces it. The notes are held by reference, so the table
        // must not outlive them.
        row.Read = [read = row.Read, name = row.Name, &notes]() -> std::optional<std::string> {
            const std::optional<std::string> text = read();
            return text ? keepable(name, *text, notes) : std::nullopt;
        };
    }
    // The wrapped Read functions run in here and fill the notes, so the notes are complete only
    // after this call.
    StoreSettings(ini, table);
    // The per-user folder may not exist yet.
    QDir().mkpath(QString::fromLocal8Bit(folderOf(Location.SaveTo)));
    // Reached only when the old file was read whole, or when there was none to read.
    ini.SaveToFile(Location.SaveTo);
    return listed(kUnkeptSettings, notes);
}
