#include "protocol/OXAport_Library.h"

#include "common/MessageSink.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

namespace OXAport_Library {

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

// What the user is told when a library lacks an export.
std::string MissingText(const char *name)
{
    return std::string(name) + " not Found";
}

template <typename Function>
void StoreEntry(Function &entry, void *symbol)
{
    entry = reinterpret_cast<Function>(symbol);
}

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

void *ModuleHandle = nullptr;
MessageSink *Sink = nullptr;
LibraryLoader Loader = SystemLibraryLoader();

void ClearEntryPoints()
{
    for (const ExportEntry &entry : Exports)
        entry.store(nullptr);
}

void Show(const std::string &text)
{
    if (Sink)
        Sink->showMessage(text);
}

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
};

// Fills `buffers` with the ones the low byte of the selector names.
int SelectBuffers(TProtocolPacket *packet, uint32_t selector, Buffer (&buffers)[4])
{
    const Buffer all[4] = {{&packet->ParamData, &packet->ParamLen},
                           {&packet->FrameData, &packet->FrameLen},
                           {&packet->RawData, &packet->RawLen},
                           {&packet->DecodedData, &packet->DecodedLen}};
    const uint32_t code = selector & 0xFFu;
    if (code == OXA_BUFFER_ALL) {
        for (int i = 0; i < 4; ++i)
            buffers[i] = all[i];
        return 4;
    }
    if (code <= OXA_BUFFER_DECODED) {
        buffers[0] = all[code - 1];
        return 1;
    }
    return 0;
}

// A library still held when the program's units end is released last.
struct ReleaseAtExit {
    ~ReleaseAtExit() { UnloadProtocolLibrary(); }
} releaseAtExit;

} // namespace

bool ProtocolLibraryLoaded()
{
    return ModuleHandle != nullptr;
}

bool LoadProtocolLibrary(const QString &Path)
{
    if (ModuleHandle)
        return true;
    if (Path.isEmpty() || !QFileInfo::exists(Path))
        return false;

    // With a slash in it dlopen takes the path as it is and never searches
    // the library path for a bare name.
    QByteArray file = QFile::encodeName(Path);
    if (!file.startsWith('/'))
        file.prepend("./");
    ModuleHandle = Loader.open(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!ModuleHandle)
        return false;

    auto setMemoryManage = reinterpret_cast<TSetMemoryManage>(Loader.symbol(ModuleHandle, SetMemoryManageName));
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
    Packet->OnMessage = &DefaultMessageProc;
}

void AllocPacketBuffer(TProtocolPacket *Packet, uint32_t Selector, int32_t Size)
{
    if (!Packet || Size <= 0)
        return;
    Buffer buffers[4];
    const int count = SelectBuffers(Packet, Selector, buffers);
    for (int i = 0; i < count; ++i) {
        auto *block = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(Size), 1));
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
    for (int i = 0; i < count; ++i) {
        if (*buffers[i].data && *buffers[i].length > 0)
            std::free(*buffers[i].data);
        *buffers[i].data = nullptr;
        *buffers[i].length = 0;
    }
}

void DefaultMessageProc(int32_t, const char *, int32_t)
{
}

std::optional<std::string> ProtocolMessageText(int32_t Code, const char *Text, int32_t Length)
{
    if (Length <= 0 || !Text)
        return std::nullopt;
    return "ERROR(" + std::to_string(Code) + "):" + QString::fromLatin1(Text, Length).toStdString();
}

void ShowProtocolMessage(int32_t Code, const char *Text, int32_t Length)
{
    if (const auto text = ProtocolMessageText(Code, Text, Length))
        Show(*text);
}

LibraryLoader SystemLibraryLoader()
{
    return {&dlopen, &dlsym, &dlclose};
}

void SetLibraryLoader(const LibraryLoader &NewLoader)
{
    Loader = NewLoader;
}

} // namespace OXAport_Library
