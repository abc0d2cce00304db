// SPDX-License-Identifier: MIT
#include "protocol/OXAport_Library.h"

#include "common/MessageSink.h"

#include <QFile>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace OXAport_Library {

// Holds one protocol library at a time and guards the memory it shares with it.
// LoadProtocolLibrary opens the file, gives the library the three packet functions through
// SetMemoryManage and then fills these entry pointers, which go back to null on unload or a
// refused load. Blocks from AllocPacketBuffer are recorded in HandedBlocks, and that record, not
// the packet's fields, decides what may be freed. A LentPacket wraps the packet for a call: Check
// corrects what the library left in it, and the destructor releases the rest. Faults and messages
// go to the one Sink.
TGetLibraryInfo GetLibraryInfo = nullptr;
TGetCommandList GetCommandList = nullptr;
TGetCommandIndex GetCommandIndex = nullptr;
TProtocolEncode ProtocolEncode = nullptr;
TProtocolDecode ProtocolDecode = nullptr;
TGetWizareInput GetWizareInput = nullptr;
TConfigLibrary ConfigLibrary = nullptr;
TClearDecodeBuffer ClearDecodeBuffer = nullptr;

namespace {

constexpr const char *SetMemoryManageName = "SetMemoryManage";

// What the user is told about a library file that is not one, or about a
// library that misuses its packets.
constexpr const char *NotARegularFileText =
    "Protocol library %1 is not a regular file but %2; it is not opened";
constexpr const char *FifoKindText = "a named pipe (FIFO)";
constexpr const char *FolderKindText = "a folder";
constexpr const char *DeviceKindText = "a device";
constexpr const char *SocketKindText = "a socket";
constexpr const char *OtherKindText = "something else";
constexpr const char *LibraryFaultText = "Protocol library %1: %2";
constexpr const char *LengthOutsideBlockText = "%1 is %2, outside its buffer of %3 bytes; %4 bytes are used";
constexpr const char *ForeignMemoryText =
    "%1 holds memory the program did not allocate; it is neither read nor freed";
constexpr const char *DroppedBlockText =
    "a block allocated into %1 was dropped without being freed; the program freed it";
constexpr const char *MessageLengthText =
    "OnMessage was given Length %1 for a text of %2 bytes; only the text is shown";

// Names of the buffers' fields, in buffer order, for those messages.
constexpr const char *DataNames[4] = {"ParamData", "FrameData", "RawData", "DecodedData"};
constexpr const char *LengthNames[4] = {"ParamLen", "FrameLen", "RawLen", "DecodedLen"};

// What the user is told when a library lacks an export.
std::string MissingText(const char *name)
{
    return std::string(name) + " not Found";
}

// The target's type is deduced from the entry pointer, so the cast from dlsym's void pointer
// follows each declaration without being spelled out.
template <typename Function>
void StoreEntry(Function &entry, void *symbol)
{
    entry = reinterpret_cast<Function>(symbol);
}

// The name to look up, and a function that knows the type of the pointer to set. Calling store
// with null clears the entry, which is how ClearEntryPoints works.
struct ExportEntry {
    const char *name;
    void (*store)(void *symbol);
};

// Looked up in this order; the first one missing ends the load.
const ExportEntry Exports[] = {
    {"GetLibraryInfo", [](void *s) { StoreEntry(GetLibraryInfo, s); }},
    {"GetCommandList", [](void *s) { StoreEntry(GetCommandList, s); }},
    {"GetCommandIndex", [](void *s) { StoreEntry(GetCommandIndex, s); }},
    {"ProtocolEncode", [](void *s) { StoreEntry(ProtocolEncode, s); }},
    {"ProtocolDecode", [](void *s) { StoreEntry(ProtocolDecode, s); }},
    {"GetWizareInput", [](void *s) { StoreEntry(GetWizareInput, s); }},
    {"ConfigLibrary", [](void *s) { StoreEntry(ConfigLibrary, s); }},
    {"ClearDecodeBuffer", [](void *s) { StoreEntry(ClearDecodeBuffer, s); }},
};

// Non-null means a library is loaded; loading, unloading and fault reports all depend on it.
void *ModuleHandle = nullptr;
QString LoadedPath;
// Keys have the form kind/what, such as "length/FrameLen", so that a fault repeated on each call
// is shown once per load.
std::set<std::string> ReportedFaults; // of the loaded library
MessageSink *Sink = nullptr;
LibraryLoader Loader = SystemLibraryLoader();

// Every block AllocPacketBuffer handed out and nobody freed yet.
struct HandedBlock {
    std::int32_t size;
    // Compared with a packet's address but never followed, as the packet may be gone by then.
    const TProtocolPacket *packet; // where it went
    int buffer;                    // 0..3, which buffer of that packet
    // Tells apart two packets that lived at the same address one after the other.
    std::uint64_t serial;          // order of handing out
};
// Ordered by address, which BlockHolding needs to find the block around a pointer into its middle.
std::map<const uint8_t *, HandedBlock> HandedBlocks;
std::uint64_t NextSerial = 0;

// The handed-out block that `address` lies in, if any.
const std::pair<const uint8_t *const, HandedBlock> *BlockHolding(const void *address)
{
    const auto *byte = static_cast<const uint8_t *>(address);
    // Finds the first block that starts after the address; the one before it is the sole
    // candidate. With a 16-byte block at 0x1000, address 0x100F lies inside and 0x1010 does not.
    auto found = HandedBlocks.upper_bound(byte);
    if (found == HandedBlocks.begin())
        return nullptr;
    --found;
    return byte < found->first + found->second.size ? &*found : nullptr;
}

// Invalidates the iterator it is given, so loops over HandedBlocks must take the next one
// beforehand.
void ReleaseBlock(std::map<const uint8_t *, HandedBlock>::iterator block)
{
    std::free(const_cast<uint8_t *>(block->first));
    HandedBlocks.erase(block);
}

QString Format(const char *format)
{
    return QString::fromLatin1(format);
}

const char *FileKind(mode_t mode)
{
    if (S_ISFIFO(mode))
        return FifoKindText;
    if (S_ISDIR(mode))
        return FolderKindText;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return DeviceKindText;
    if (S_ISSOCK(mode))
        return SocketKindText;
    return OtherKindText;
}

void ClearEntryPoints()
{
    for (const ExportEntry &entry : Exports)
        entry.store(nullptr);
}

void Show(const std::string &text)
{
    if (Sink)
        Sink->ShowMessage(text);
}

// Undoes a load that got as far as an open handle, including entry pointers already stored. An
// empty text closes the library without showing anything. It returns false so that callers can
// return its result.
bool RefuseLibrary(const std::string &text)
{
    if (!text.empty())
        Show(text);
    Loader.close(ModuleHandle);
    ModuleHandle = nullptr;
    ClearEntryPoints();
    return false;
}

struct Buffer {
    uint8_t **data;
    int32_t *length;
    int index;
};

// Fills `buffers` with the ones the low byte of the selector names.
int SelectBuffers(TProtocolPacket *packet, uint32_t selector, Buffer (&buffers)[4])
{
    const Buffer all[4] = {{&packet->ParamData, &packet->ParamLen, 0},
                           {&packet->FrameData, &packet->FrameLen, 1},
                           {&packet->RawData, &packet->RawLen, 2},
                           {&packet->DecodedData, &packet->DecodedLen, 3}};
    const uint32_t code = selector & 0xFFu;
    if (code == OXA_BUFFER_ALL) {
        for (int i = 0; i < 4; ++i)
            buffers[i] = all[i];
        return 4;
    }
    if (code <= OXA_BUFFER_DECODED) {
        // Codes count from 1, the table from 0.
        buffers[0] = all[code - 1];
        return 1;
    }
    // An unknown code selects nothing, and the callers' loops then do not run.
    return 0;
}

// A library still held when the program's units end is released last.
struct ReleaseAtExit {
    // Keep this object declared below the state that unloading uses: statics of one unit are
    // destroyed in reverse order, so that state is still alive here.
    ~ReleaseAtExit() { UnloadProtocolLibrary(); }
} releaseAtExit;

} // namespace

bool ProtocolLibraryLoaded()
{
    return ModuleHandle != nullptr;
}

bool LoadProtocolLibrary(const QString &Path)
{
    // Reports success whatever Path says; to change libraries, unload the current one first.
    if (ModuleHandle)
        return true;
    if (Path.isEmpty())
        return false;

    // With a slash in it dlopen takes the path as it is and never searches
    // the library path for a bare name.
    QByteArray file = QFile::encodeName(Path);
    // A bare "libx.so" becomes "./libx.so"; absolute paths stay as they are.
    if (!file.startsWith('/'))
        file.prepend("./");
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file is accepted. A path that cannot be
    // examined fails without a message here.
    if (::stat(file.constData(), &status) != 0)
        return false;
    // dlopen waits for ever on a FIFO with no writer: only files are opened.
    if (!S_ISREG(status.st_mode)) {
        Show(Format(NotARegularFileText).arg(Path, Format(FileKind(status.st_mode))).toStdString());
        return false;
    }
    // RTLD_NOW makes unresolved functions fail the open instead of a later call, and RTLD_LOCAL
    // keeps the library's symbols out of the lookup for others.
    ModuleHandle = Loader.open(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!ModuleHandle)
        return false;
    // Set before the library's first call, because that call already receives FreePacketBuffer,
    // which can report a fault under this path.
    LoadedPath = Path;
    ReportedFaults.clear();

    auto setMemoryManage =
        reinterpret_cast<TSetMemoryManage>(Loader.symbol(ModuleHandle, SetMemoryManageName));
    if (!setMemoryManage)
        return RefuseLibrary(MissingText(SetMemoryManageName));
    // The error is done with before the library goes: its type's code (the
    // destructor, what()) may live in the library.
    std::optional<std::string> failure;
    try {
        setMemoryManage(&InitPacket, &AllocPacketBuffer, &FreePacketBuffer);
    } catch (const std::exception &error) {
        failure = error.what();
    } catch (...) {
        failure = std::string(); // no text to show; the caller reports the failed load
    }
    // Tests whether a failure was recorded, not whether it has text: an unknown exception leaves
    // an empty string and still refuses the library.
    if (failure)
        return RefuseLibrary(*failure);

    for (const ExportEntry &entry : Exports) {
        void *symbol = Loader.symbol(ModuleHandle, entry.name);
        if (!symbol)
            return RefuseLibrary(MissingText(entry.name));
        entry.store(symbol);
    }
    return true;
}

bool UnloadProtocolLibrary()
{
    if (!ModuleHandle)
        return true;
    // When closing fails, the handle and entry pointers stay, and the library still counts as
    // loaded.
    if (Loader.close(ModuleHandle) != 0)
        return false;
    ModuleHandle = nullptr;
    ClearEntryPoints();
    return true;
}

void SetMessageSink(MessageSink *NewSink)
{
    Sink = NewSink;
}

// Clears the selected fields without freeing what they point to. Blocks lost this way remain in
// HandedBlocks, where LentPacket finds them.
void InitPacket(TProtocolPacket *Packet, uint32_t Selector)
{
    if (!Packet)
        return;
    Buffer buffers[4];
    const int count = SelectBuffers(Packet, Selector, buffers);
    for (int i = 0; i < count; ++i) {
        *buffers[i].data = nullptr;
        *buffers[i].length = 0;
    }
    // Done whatever the selector names, so even one that selects no buffer silences the packet's
    // messages until a new callback is set.
    Packet->OnMessage = &DefaultMessageProc;
}

// Gives each selected buffer its own zeroed block and overwrites the old pointer without freeing
// it. A size of 0 or less leaves the fields untouched, while failed memory sets null and length 0,
// so the library has to test the pointer.
void AllocPacketBuffer(TProtocolPacket *Packet, uint32_t Selector, int32_t Size)
{
    if (!Packet || Size <= 0)
        return;
    Buffer buffers[4];
    const int count = SelectBuffers(Packet, Selector, buffers);
    for (int i = 0; i < count; ++i) {
        auto *block = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(Size), 1));
        if (block)
            HandedBlocks[block] = {Size, Packet, buffers[i].index, NextSerial++};
        *buffers[i].data = block;
        *buffers[i].length = block ? Size : 0;
    }
}

void FreePacketBuffer(TProtocolPacket *Packet, uint32_t Selector)
{
    if (!Packet)
        return;
    Buffer buffers[4];
    const int count = SelectBuffers(Packet, Selector, buffers);
    // Addresses freed during this call. If two fields share one block, the first frees it and the
    // second finds no record; this list keeps that second field from being reported as foreign
    // memory.
    const uint8_t *released[4] = {};
    for (int i = 0; i < count; ++i) {
        const uint8_t *data = *buffers[i].data;
        // The record, not the length, says whether the block is the host's.
        if (const auto block = HandedBlocks.find(data); data && block != HandedBlocks.end()) {
            ReleaseBlock(block);
            released[i] = data;
        } else if (data && std::find(released, released + i, data) == released + i) {
            ReportLibraryFault("foreign", DataNames[buffers[i].index],
                               Format(ForeignMemoryText).arg(DataNames[buffers[i].index]).toStdString());
        }
        *buffers[i].data = nullptr;
        *buffers[i].length = 0;
    }
}

void ReportLibraryFault(std::string_view kind, std::string_view what, const std::string &text)
{
    // Without a loaded library there is nobody to name in the message.
    if (!ModuleHandle)
        return;
    // insert reports false in second when the key was already there.
    if (!ReportedFaults.insert(std::string(kind) + '/' + std::string(what)).second)
        return;
    Show(Format(LibraryFaultText).arg(LoadedPath, QString::fromStdString(text)).toStdString());
}

// Remembers the next serial, so that blocks from an earlier packet at this same address are not
// taken for its own.
LentPacket::LentPacket() : firstBlock_(NextSerial)
{
    InitPacket(&packet_, OXA_BUFFER_ALL);
}

LentPacket::~LentPacket()
{
    // Quietly: the library may have thrown out of its call.
    Buffer buffers[4];
    // First the blocks the fields still hold, whichever packet they were allocated for. A pointer
    // without a record is cleared and not freed.
    const int count = SelectBuffers(&packet_, OXA_BUFFER_ALL, buffers);
    for (int i = 0; i < count; ++i) {
        if (const auto block = HandedBlocks.find(*buffers[i].data); block != HandedBlocks.end())
            ReleaseBlock(block);
        *buffers[i].data = nullptr;
        *buffers[i].length = 0;
    }
    // Then the blocks allocated into this packet that no field points to any more.
    for (auto block = HandedBlocks.begin(); block != HandedBlocks.end();) {
        const auto next = std::next(block);
        if (block->second.packet == &packet_ && block->second.serial >= firstBlock_)
            ReleaseBlock(block);
        block = next;
    }
}

// Meant to run after the library's call and before the packet is read. The fields are put right
// first, and the search for dropped blocks then relies on the corrected pointers.
void LentPacket::Check()
{
    Buffer buffers[4];
    const int count = SelectBuffers(&packet_, OXA_BUFFER_ALL, buffers);
    for (int i = 0; i < count; ++i) {
        uint8_t *&data = *buffers[i].data;
        int32_t &length = *buffers[i].length;
        const char *dataName = DataNames[buffers[i].index];
        const char *lengthName = LengthNames[buffers[i].index];
        std::int32_t size = 0;
        if (data) {
            // Needs the exact start of a block; a pointer into its middle counts as foreign.
            const auto block = HandedBlocks.find(data);
            if (block == HandedBlocks.end()) {
                // Its length means nothing then.
                ReportLibraryFault("foreign", dataName,
                                   Format(ForeignMemoryText).arg(dataName).toStdString());
                data = nullptr;
                length = 0;
                continue;
            }
            size = block->second.size;
        }
        // A null pointer leaves size at 0, so any length beside it becomes 0. For a 4-byte block,
        // 65536 is cut to 4 and -1 is raised to 0.
        if (length < 0 || length > size) {
            const std::int32_t used = std::clamp(length, 0, size);
            ReportLibraryFault(
                "length", lengthName,
                Format(LengthOutsideBlockText).arg(lengthName).arg(length).arg(size).arg(used).toStdString());
            length = used;
        }
    }

    // Looks at all four fields, since a block moved to another field of the packet is still in
    // use.
    const auto held = [&](const uint8_t *address) {
        return address == packet_.ParamData || address == packet_.FrameData || address == packet_.RawData
               || address == packet_.DecodedData;
    };
    for (auto block = HandedBlocks.begin(); block != HandedBlocks.end();) {
        const auto next = std::next(block);
        if (block->second.packet == &packet_ && block->second.serial >= firstBlock_ && !held(block->first)) {
            const char *dataName = DataNames[block->second.buffer];
            ReportLibraryFault("dropped", dataName, Format(DroppedBlockText).arg(dataName).toStdString());
            ReleaseBlock(block);
        }
        block = next;
    }
}

void DefaultMessageProc(int32_t, const char *, int32_t) {}

// Code 12 with "CRC error" and Length 9 gives "ERROR(12):CRC error". Length is taken at its word,
// so the caller must first make sure that many bytes can be read.
std::optional<std::string> ProtocolMessageText(int32_t Code, const char *Text, int32_t Length)
{
    if (Length <= 0 || !Text)
        return std::nullopt;
    return "ERROR(" + std::to_string(Code) + "):" + QString::fromLatin1(Text, Length).toStdString();
}

void ShowProtocolMessage(int32_t Code, const char *Text, int32_t Length)
{
    if (Length <= 0 || !Text)
        return;
    auto bound = static_cast<std::size_t>(Length);
    // Inside a handed-out block the text may have no terminator, so reading ends with the block: a
    // 9-byte block reported with Length 4096 is read for 9 bytes at most.
    if (const auto *block = BlockHolding(Text))
        bound = std::min(bound, static_cast<std::size_t>(block->first + block->second.size
                                                         - reinterpret_cast<const uint8_t *>(Text)));
    // Stops at a terminator before the bound, so "CRC error" given as 65536 long counts as 9.
    const auto length = static_cast<int32_t>(strnlen(Text, bound));
    if (const auto text = ProtocolMessageText(Code, Text, length))
        Show(*text);
    // The message is shown first, then the fault. A text that starts with a terminator shows no
    // message but is still reported.
    if (length < Length)
        ReportLibraryFault("message", "OnMessage",
                           QString::fromLatin1(MessageLengthText).arg(Length).arg(length).toStdString());
}

LibraryLoader SystemLibraryLoader()
{
    return {&dlopen, &dlsym, &dlclose};
}

// Change the loader while no library is loaded; otherwise a handle opened by one loader would be
// closed by another.
void SetLibraryLoader(const LibraryLoader &NewLoader)
{
    Loader = NewLoader;
}

} // namespace OXAport_Library
