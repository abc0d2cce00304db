// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/OXAport_Protocol.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class MessageSink;

// The library host: holds at most one loaded protocol library, its entry
// points, and the buffer routines the library borrows. GUI thread only.
namespace OXAport_Library {

// Valid only while ProtocolLibraryLoaded(); null otherwise.
extern TGetLibraryInfo GetLibraryInfo;
extern TGetCommandList GetCommandList;
extern TGetCommandIndex GetCommandIndex;
extern TProtocolEncode ProtocolEncode;
extern TProtocolDecode ProtocolDecode;
extern TGetWizareInput GetWizareInput;
extern TConfigLibrary ConfigLibrary;
extern TClearDecodeBuffer ClearDecodeBuffer;

bool ProtocolLibraryLoaded();

// True when a library is loaded afterwards. A missing or unloadable file
// returns false silently; a path that is no regular file (a FIFO would block
// the loader for good) is refused unopened with a message; a missing export,
// or the text of an error thrown by the library's SetMemoryManage, is shown
// through the message sink and the library released. While a library is loaded it is kept and no
// other file is opened.
bool LoadProtocolLibrary(const QString &Path);

// True when no library is held afterwards; false when the release failed,
// and the library then still counts as loaded.
bool UnloadProtocolLibrary();

// Where the host shows its messages (the missing-export texts and
// ShowProtocolMessage). The window passes its sink in and takes it back
// (nullptr) before it goes; without a sink the messages are dropped.
void SetMessageSink(MessageSink *Sink);

// The buffer routines lent to the library. The host remembers every block
// it hands out (pointer, size, the packet and buffer it went to), so it frees
// only its own blocks, whatever length the buffer claims, and never memory
// of the library's.
void InitPacket(TProtocolPacket *Packet, uint32_t Selector);
void AllocPacketBuffer(TProtocolPacket *Packet, uint32_t Selector, int32_t Size);
void FreePacketBuffer(TProtocolPacket *Packet, uint32_t Selector);
void DefaultMessageProc(int32_t Code, const char *Text, int32_t Length);

// "ERROR(<Code>):" and exactly Length bytes of Text read as Latin-1, in
// UTF-8; nothing when Length is 0 or less.
std::optional<std::string> ProtocolMessageText(int32_t Code, const char *Text, int32_t Length);

// The message routine put into every packet handed to the library: shows
// ProtocolMessageText as a plain message box through the sink. Length is
// trusted only as far as the text goes: to its first zero byte, and never
// beyond the end of a block the host handed out.
void ShowProtocolMessage(int32_t Code, const char *Text, int32_t Length);

// Tells the user once per loaded library about a mistake of the library,
// `what` naming the call or packet field: "Protocol library <path>: <text>".
// The same `kind` of mistake in the same `what` is not told again.
void ReportLibraryFault(std::string_view kind, std::string_view what, const std::string &text);

// A packet the host lends the library for its calls: empty at first, and
// released with every block the host handed out for it when it goes, also
// blocks the library dropped from it. After each call into the library,
// Check() leaves in it only what the host can trust: a block it handed out,
// with a length within that block (a negative one counts as 0). Memory it
// did not hand out is taken out unread and unfreed, a block the library
// dropped without freeing it is freed; each such mistake is told once.
class LentPacket {
public:
    LentPacket();
    ~LentPacket();
    LentPacket(const LentPacket &) = delete;
    LentPacket &operator=(const LentPacket &) = delete;

    TProtocolPacket *get() { return &packet_; }
    TProtocolPacket *operator->() { return &packet_; }
    void Check();

private:
    TProtocolPacket packet_{};
    std::uint64_t firstBlock_; // blocks handed out from here on may be this packet's
};

// How a library file is opened, searched and released: dlopen, dlsym and
// dlclose unless tests swap in their own to watch or fail these steps.
struct LibraryLoader {
    void *(*open)(const char *path, int flags);
    void *(*symbol)(void *handle, const char *name);
    int (*close)(void *handle);
};
LibraryLoader SystemLibraryLoader();
void SetLibraryLoader(const LibraryLoader &Loader);

} // namespace OXAport_Library
