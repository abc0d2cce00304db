// SPDX-License-Identifier: MIT
#include "config/dkIniTools.h"

#include "common/AppError.h"
#include "config/DKMemTools.h"
#include "config/DKStrTools.h"
#include "config/FilePaths.h"
#include "config/FileBytes.h"

#include <cstring>

namespace {

// The two bracket lines must stay free of blanks at their ends: readLines trims a line before it
// compares it with them, so a constant with outer blanks would not match again. The indent of
// values is lost in the same trim and serves readability only.
const char *const kItemOpenLine = "[%";
const char *const kItemCloseLine = "%]";
const char *const kValueIndent = "  ";
const char *const kLineEnd = "\r\n";
const char *const kBreaksTheFile = "\" holds a line break or NUL, which the settings file cannot keep.";
const char *const kValueIsMarker =
    "\" is the root-key marker, which the settings file cannot keep as a value.";

// UpperAscii keeps the length of a text, so texts of different size cannot match and are told
// apart before two upper-cased copies are made.
bool sameName(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && UpperAscii(a) == UpperAscii(b);
}

// Leading and trailing bytes of value 32 or less go: blanks, tabs, other control bytes.
std::string trimControl(const std::string &text)
{
    std::size_t first = 0;
    std::size_t end = text.size();
    while (first < end && static_cast<unsigned char>(text[first]) <= 32)
        ++first;
    while (end > first && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return text.substr(first, end - first);
}

// A null block stands for the empty text, so callers can read a pair's Name or Value without a
// test of their own. The result is a copy and outlives the block.
std::string textOf(const char *block)
{
    return block ? std::string(block) : std::string();
}

// A zero-terminated copy in a block of its own; null for the empty text.
char *newText(const std::string &text)
{
    const std::size_t length = std::strlen(text.c_str()); // a NUL ends a stored text
    if (length == 0)
        return nullptr;
    auto *block = static_cast<char *>(AllocBlock(length + 1));
    // Only the characters are copied. The ending zero is the last byte of the block, which relies
    // on AllocBlock handing out zero-filled memory.
    std::memcpy(block, text.data(), length);
    return block;
}

// The caller owns the pair until it is stored as a node's Payload; from then on FreeNodePair
// releases it.
TIniPair *NewPair(const std::string &name, const std::string &value)
{
    auto *pair = static_cast<TIniPair *>(AllocBlock(sizeof(TIniPair)));
    // The pair block starts zero-filled, so Name is null if its own text could not be made. Value
    // needs no release here: it is set last, and nothing after it can throw.
    try {
        pair->Name = newText(name);
        pair->Value = newText(value);
    } catch (...) {
        FreeBlock(pair->Name);
        FreeBlock(pair);
        throw;
    }
    return pair;
}

void FreePair(TIniPair *pair)
{
    if (!pair)
        return;
    FreeBlock(pair->Name);
    FreeBlock(pair->Value);
    FreeBlock(pair);
}

void SetPairValue(TIniPair *pair, const std::string &value)
{
    // The new text is made before the old one is released, so a failed allocation leaves the pair
    // with its old value.
    char *text = newText(value);
    FreeBlock(pair->Value);
    pair->Value = text;
}

// The root and the items carry no pair, so the result is null for them and callers have to test
// it.
TIniPair *pairOf(const TNodeData *data)
{
    return data ? static_cast<TIniPair *>(data->Payload) : nullptr;
}

// Lines end at CR, at LF or at CR LF.
std::vector<std::string> splitLines(const std::string &text)
{
    // The text "a", CR LF, "b", LF, LF, "c" gives four lines: "a", "b", an empty one and "c".
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            // CR LF is one line end. Without the extra step the LF would end a second, empty line.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    // Text after the last line end is a line too, while a text that closes with a line end gets no
    // empty line added.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// The name with its line breaks and NULs spelt out, so that the message shows them.
std::string visibleBreaks(const std::string &name)
{
    std::string visible;
    for (const char c : name) {
        if (c == '\r')
            visible += "\\r";
        else if (c == '\n')
            visible += "\\n";
        else if (c == '\0')
            visible += "\\0";
        else
            visible += c;
    }
    return visible;
}

// Expects a trimmed line. The marker, in any letter case, must be all that follows the first
// colon: "COM1:[%rootkey%]" is a root-key line, "Note: [%RootKey%]" with its blank is not.
bool isRootKeyLine(const std::string &line)
{
    return PosNth(":", line, 1) > 0 && PosNth("[%", line, 1) > 0 && PosNth("%]", line, 1) > 0
           && UpperAscii(TextAfterNth(":", line, 1)) == UpperAscii(kRootKeyMarker);
}

} // namespace

// Works on byte values and not on a locale: 'k' is 107 - 97 + 65 = 75, 'K'. Bytes outside a to z
// stay as they are, so the parts of multi-byte characters are not damaged.
std::string UpperAscii(std::string Text)
{
    for (char &c : Text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return Text;
}

// The whole text has to match, without trimming: "True" is true, while "1", "yes" and " TRUE" with
// a leading blank are not.
bool IniTextIsTrue(const std::string &Text)
{
    return UpperAscii(Text) == kIniTrue;
}

// With payload size 0 the tree neither makes nor frees payloads. The pairs belong to this class,
// which has to release them before their nodes go.
TDKIniFile::TDKIniFile() : Tree_(std::make_unique<TDKTreeNodes>(0)) {}

TDKIniFile::~TDKIniFile()
{
    Clear();
}

// Levels 1 and 3 hold pairs, items at level 2 do not. The payload is set to null so that a second
// visit cannot free the same pair again.
void TDKIniFile::FreeNodePair(void *, TNodeData &Data)
{
    if (Data.Level == 1 || Data.Level == 3) {
        FreePair(pairOf(&Data));
        Data.Payload = nullptr;
    }
}

void TDKIniFile::Clear()
{
    // The pairs have to go first: once the tree is cleared, no node points to them and they could
    // not be reached any more.
    Tree_->WalkAll(FreeNodePair, this);
    Tree_->Clear();
    RootKeys_.clear();
    UnreadFrom_ = std::string::npos;
    // Keys of released nodes must not stay open: new items would hang under the tree's root.
    CurrentRootKey_ = TNodeKey();
    RootKeyOpen_ = false;
    CloseItem();
}

// Goes from the name to the key through RootKeys_ and from the key to the node through the tree.
// Data is set only when the result is true.
bool TDKIniFile::FindRootKey(const std::string &Name, TNodeData *&Data) const
{
    const auto found = RootKeys_.find(UpperAscii(Name));
    TTreeNode *node = nullptr;
    if (found == RootKeys_.end() || !Tree_->FindNode(found->second, node))
        return false;
    Data = node->NodeData;
    return true;
}

void TDKIniFile::OpenRootKey(const std::string &Name)
{
    // A line break would write lines of its own into the file; after a NUL
    // the file would show the same name as another root key's.
    if (IniTextBreaksLines(Name))
        throw AppError("The root key name \"" + visibleBreaks(Name) + kBreaksTheFile);
    TNodeData *rootKey = nullptr;
    // A name that differs only in letter case finds the existing root key, which keeps its first
    // spelling. A file that lists a root key twice therefore gathers the items of both parts under
    // one node.
    if (!FindRootKey(Name, rootKey)) {
        rootKey = Tree_->AddChild(Tree_->RootData()->Key);
        // A root key's own name is kept in Value; Name holds the same fixed text for each of them.
        // addNodeLines reads it back from Value.
        rootKey->Payload = NewPair(kRootKeyPairName, Name);
        RootKeys_.emplace(UpperAscii(Name), rootKey->Key);
    }
    CurrentRootKey_ = rootKey->Key;
    RootKeyOpen_ = true;
    ItemOpen_ = false;
}

void TDKIniFile::AddItem()
{
    // AddChild falls back to the tree's root when it does not know the parent key. Without this
    // test an item would land at level 1, among the root keys.
    if (!RootKeyOpen_)
        throw AppError(kRootKeyNotOpen);
    TNodeData *item = Tree_->AddChild(CurrentRootKey_);
    CurrentItem_ = item->Key;
    ItemOpen_ = true;
}

// The result is the cursor itself: callers loop with FirstItem, a test of ItemOpen, then NextItem.
// A root key without items leaves no item open.
void TDKIniFile::FirstItem()
{
    TNodeData *item = nullptr;
    if (RootKeyOpen_ && Tree_->FirstChildData(CurrentRootKey_, item)) {
        CurrentItem_ = item->Key;
        ItemOpen_ = true;
    } else {
        CloseItem();
    }
}

void TDKIniFile::NextItem()
{
    TNodeData *item = nullptr;
    if (RootKeyOpen_ && Tree_->FindInScope(CurrentItem_, item)
        && Tree_->NextSiblingData(CurrentItem_, item)) {
        CurrentItem_ = item->Key;
        ItemOpen_ = true;
    } else {
        CloseItem();
    }
}

void TDKIniFile::CloseItem()
{
    CurrentItem_ = TNodeKey();
    ItemOpen_ = false;
}

// Goes through the current item's values in order and returns the first match, so of two values
// with one name the earlier counts. The pair still belongs to the tree; the caller must not free
// it.
TIniPair *TDKIniFile::FindValue(const std::string &Name) const
{
    if (!ItemOpen_)
        throw AppError(kItemKeyNotOpend);
    TNodeData *value = nullptr;
    bool found = Tree_->FirstChildData(CurrentItem_, value);
    while (found && value) {
        TIniPair *pair = pairOf(value);
        // AddChild links a node before its pair is made, so a node may lack one if that step
        // failed. Such a node matches no name.
        if (pair && sameName(textOf(pair->Name), Name))
            return pair;
        found = Tree_->NextSiblingData(value->Key, value);
    }
    return nullptr;
}

// Tells a missing value from an empty one, which ReadString cannot. An empty value exists until
// the store is saved and loaded again, because it is not written.
bool TDKIniFile::ValueExists(const std::string &Name)
{
    return FindValue(Name) != nullptr;
}

std::string TDKIniFile::ReadString(const std::string &Name)
{
    // Tested here although FindValue tests it as well, because the two messages are worded
    // differently and this one is to reach the caller.
    if (!ItemOpen_)
        throw AppError(kItemKeyNotOpen);
    const TIniPair *pair = FindValue(Name);
    return pair ? textOf(pair->Value) : std::string();
}

bool IniTextBreaksLines(const std::string &Text)
{
    // The length 3 is needed: without it the literal would end at its NUL and only CR and LF would
    // be searched for.
    return Text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

bool IniTextIsMarker(const std::string &Text)
{
    // A loaded line loses its trailing blanks and control bytes before it is
    // classified; a leading blank after the colon keeps it a value.
    const bool leadingBlank = !Text.empty() && static_cast<unsigned char>(Text.front()) <= 32;
    // "[%rootkey%]  " is a marker, since its trailing blanks would be gone after a load. "
    // [%RootKey%]" is not, because of its leading blank.
    return !leadingBlank && UpperAscii(trimControl(Text)) == UpperAscii(kRootKeyMarker);
}

void TDKIniFile::WriteString(const std::string &Name, const std::string &Text)
{
    // All the tests come before the first change, so a refused text leaves the store as it was.
    if (!ItemOpen_)
        throw AppError(kItemKeyNotOpen);
    // Either would restructure the file at its next load.
    if (IniTextBreaksLines(Name))
        throw AppError("The value name \"" + Name + kBreaksTheFile);
    if (IniTextBreaksLines(Text))
        throw AppError("The text of \"" + Name + kBreaksTheFile);
    if (IniTextIsMarker(Text))
        throw AppError("The text of \"" + Name + kValueIsMarker);
    // A change in place keeps the value's position among its siblings, and so its position in the
    // saved file.
    if (TIniPair *pair = FindValue(Name)) {
        SetPairValue(pair, Text);
        return;
    }
    TNodeData *value = Tree_->AddChild(CurrentItem_);
    value->Payload = NewPair(Name, Text);
}

bool TDKIniFile::ReadBool(const std::string &Name)
{
    return IniTextIsTrue(ReadString(Name));
}

void TDKIniFile::WriteBool(const std::string &Name, bool B)
{
    WriteString(Name, B ? kIniTrue : kIniFalse);
}

void TDKIniFile::LoadFromFile(const std::string &FileName)
{
    if (!fileExists(FileName))
        throw AppError(kIniFileNotFoundPrefix + FileName + kIniFileNotFoundSuffix);
    // Everything is read into a store of its own first, so that a file that
    // cannot be read or is malformed costs nothing of what this store holds.
    TDKIniFile loaded;
    std::string bytes = ReadFileBytes(FileName);
    // A NUL ends the text; what follows it is not read.
    loaded.UnreadFrom_ = bytes.find('\0');
    if (loaded.UnreadFrom_ != std::string::npos)
        bytes.resize(loaded.UnreadFrom_);
    // Throws, for example, when an item line comes before any root key. Only the local store is
    // lost then.
    loaded.readLines(splitLines(bytes));
    // The old content is now in the local store, whose destructor releases it when this method
    // returns.
    swap(loaded);
}

void TDKIniFile::readLines(const std::vector<std::string> &Lines)
{
    // NextItem looks up its item within the scope, so the scope has to be opened for it to step
    // through the loaded items.
    Tree_->BeginScope();
    bool inItem = false;
    for (const std::string &rawLine : Lines) {
        const std::string line = trimControl(rawLine);
        if (line.empty())
            continue;
        // Tested before the value lines, because a root-key line has a colon as well. Lines that
        // fit none of the forms are passed over.
        if (isRootKeyLine(line)) {
            OpenRootKey(trimControl(TextBeforeNth(":", line, 1)));
        } else if (line == kItemOpenLine) {
            AddItem();
            inItem = true;
        } else if (line == kItemCloseLine) {
            CloseItem();
            inItem = false;
        } else if (inItem && PosNth(":", line, 1) > 0) {
            // Otherwise a colon in a remark, as in "//Baud:9600", would make a value. The line is
            // not kept, so a later save does not write it.
            if (CutMid(line, 1, 2) == "//")
                continue;
            // Added without a search for the same name: duplicates stay in the tree in file order
            // and are saved again.
            TNodeData *value = Tree_->AddChild(CurrentItem_);
            // The first colon divides the line: "Path:C:\logs" gives the name "Path" and the text
            // "C:\logs". Blanks right after the colon stay in the text.
            value->Payload = NewPair(TextBeforeNth(":", line, 1), TextAfterNth(":", line, 1));
        }
    }
}

// Exchanges every data member, so that the keys stay with the tree they belong to. A new member
// has to be added here, or a load would mix old and new state.
void TDKIniFile::swap(TDKIniFile &Other) noexcept
{
    std::swap(Tree_, Other.Tree_);
    std::swap(RootKeys_, Other.RootKeys_);
    std::swap(CurrentRootKey_, Other.CurrentRootKey_);
    std::swap(CurrentItem_, Other.CurrentItem_);
    std::swap(RootKeyOpen_, Other.RootKeyOpen_);
    std::swap(ItemOpen_, Other.ItemOpen_);
    std::swap(UnreadFrom_, Other.UnreadFrom_);
}

namespace {

// The file's text as it is made in one walk over the tree; an item's closing
// line waits for what follows it.
struct SavedText {
    std::string bytes;
    bool itemOpen = false;

    void Line(const std::string &line) { bytes += line + kLineEnd; }
};

// Relies on WalkAll visiting parents before children, so that the level alone decides the line.
// One root key with one item gives "COM1:[%RootKey%]", "[%", "  Baud:9600", "%]".
void addNodeLines(void *context, TNodeData &data)
{
    auto &text = *static_cast<SavedText *>(context);
    const TIniPair *pair = pairOf(&data);
    switch (data.Level) {
    case 1:
        if (!pair)
            break;
        // The last item of the previous root key is closed here, followed by an empty line. After
        // a root key without items there is nothing to close and no empty line.
        if (text.itemOpen) {
            text.Line(kItemCloseLine);
            text.Line(std::string());
        }
        text.Line(textOf(pair->Value) + ":" + kRootKeyMarker);
        text.itemOpen = false;
        break;
    case 2:
        if (text.itemOpen)
            text.Line(kItemCloseLine);
        text.itemOpen = true;
        text.Line(kItemOpenLine);
        break;
    case 3:
        // Both parts must have text: a value whose text is empty leaves no line in the file.
        if (pair && pair->Name && pair->Value)
            text.Line(kValueIndent + textOf(pair->Name) + ":" + textOf(pair->Value));
        break;
    default:
        break;
    }
}

} // namespace

void TDKIniFile::SaveToFile(const std::string &FileName)
{
    SavedText text;
    Tree_->WalkAll(addNodeLines, &text);
    // No node follows the last item to close it, so its closing line is written after the walk.
    if (text.itemOpen)
        text.Line(kItemCloseLine);
    ReplaceFileBytes(FileName, text.bytes);
}
