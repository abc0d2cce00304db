// SPDX-License-Identifier: MIT
#pragma once

#include "config/dkTreeList.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The structured INI store: named root keys, under each a list of
// unnamed items, each a block of name:value pairs. Everything is kept in a node
// tree (level 1 root keys, 2 items, 3 values) and reached through a cursor made
// of the open root key and the current item. Texts are byte strings; names are
// compared ignoring the case of the ASCII letters only.

inline constexpr const char *kIniFileNotFoundPrefix = "Ini file:";
inline constexpr const char *kIniFileNotFoundSuffix = " not found.";
inline constexpr const char *kRootKeyNotOpen = "RootKey not Open.";
inline constexpr const char *kItemKeyNotOpend = "ItemKey not opend";
inline constexpr const char *kItemKeyNotOpen = "Item Key not open.";
inline constexpr const char *kRootKeyMarker = "[%RootKey%]";
inline constexpr const char *kRootKeyPairName = "RootKey";

// The text with the ASCII letters a to z upper-cased, as names are compared.
std::string UpperAscii(std::string Text);
// A boolean's text: true when it is TRUE in any letter case.
bool IniTextIsTrue(const std::string &Text);
// Texts that WriteString refuses, as they would restructure the file at its
// next load: a name or text holding CR, LF or NUL, a text that is the
// root-key marker.
bool IniTextBreaksLines(const std::string &Text);
bool IniTextIsMarker(const std::string &Text);
inline constexpr const char *kIniTrue = "TRUE";
inline constexpr const char *kIniFalse = "FALSE";

// The payload of a root key's node and of a value's node: zero-terminated
// texts in blocks of their own, null when empty.
struct TIniPair {
    char *Name;
    char *Value;
};

class TDKIniFile {
public:
    TDKIniFile();
    virtual ~TDKIniFile();
    TDKIniFile(const TDKIniFile &) = delete;
    TDKIniFile &operator=(const TDKIniFile &) = delete;

    // Replaces the whole content with the file's; the cursor then stands where
    // the file's last lines left it. Raises "Ini file:<name> not found.",
    // "RootKey not Open." for an item before any root key, or the file's read
    // error; a load that fails leaves the store as it was.
    void LoadFromFile(const std::string &FileName);
    // Where the loaded file's first NUL stood: it ends the text, so nothing
    // after it was read. npos when the whole file was read.
    std::size_t UnreadFrom() const { return UnreadFrom_; }
    // Writes the whole content, every line ended by CR LF; the store is unchanged.
    // The file is replaced only once the new one is complete: a failed save
    // leaves the old file whole (ReplaceFileBytes; in a folder that cannot be
    // written it is rewritten in place).
    void SaveToFile(const std::string &FileName);
    // Releases every root key, item and value; no root key and no item is open after it.
    void Clear();

    // Opens the root key, adding it after the others when it is new; no item is open after it.
    // Refuses, with an error naming it, a name that IniTextBreaksLines finds.
    void OpenRootKey(const std::string &Name);
    // A new last item under the open root key becomes the current item.
    void AddItem();
    void FirstItem();
    void NextItem();
    void CloseItem();
    // True exactly when there is a current item; test it after moving the cursor.
    bool ItemOpen() const { return ItemOpen_; }

    bool ValueExists(const std::string &Name);
    // The empty text for a value that is missing or empty.
    std::string ReadString(const std::string &Name);
    // Replaces the first value of that name in place, or appends a new one.
    // An empty text is kept as no text and is not written to the file.
    // Refuses, with an error naming the value, what IniTextBreaksLines or
    // IniTextIsMarker finds.
    void WriteString(const std::string &Name, const std::string &Text);
    // True when the text is TRUE in any letter case.
    bool ReadBool(const std::string &Name);
    // Writes "TRUE" or "FALSE".
    void WriteBool(const std::string &Name, bool B);

    bool RootKeyOpen() const { return RootKeyOpen_; }
    const TNodeKey &CurrentRootKey() const { return CurrentRootKey_; }
    const TNodeKey &CurrentItem() const { return CurrentItem_; }

private:
    bool FindRootKey(const std::string &Name, TNodeData *&Data) const;
    void readLines(const std::vector<std::string> &Lines);
    void swap(TDKIniFile &Other) noexcept;
    TIniPair *FindValue(const std::string &Name) const;
    static void FreeNodePair(void *Context, TNodeData &Data);

    std::unique_ptr<TDKTreeNodes> Tree_;
    // Each root key by its name with the ASCII letters upper-cased, so that
    // opening one takes no walk over the others.
    std::unordered_map<std::string, TNodeKey> RootKeys_;
    TNodeKey CurrentRootKey_;
    TNodeKey CurrentItem_;
    bool RootKeyOpen_ = false;
    bool ItemOpen_ = false;
    std::size_t UnreadFrom_ = std::string::npos;
};
