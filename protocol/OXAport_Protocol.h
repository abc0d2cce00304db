/* SPDX-License-Identifier: MIT */
/*
 * OXAport_Protocol.h - the contract between OXA port and a protocol library.
 *
 * A protocol library is a shared object (.so) that knows one device protocol.
 * OXA port loads one library at a time with dlopen(), finds the nine exports
 * below by their plain names with dlsym(), and releases the library with
 * dlclose(). This header is all a library author needs; it is plain C and
 * also compiles as C++. See docs/protocol-libraries.md for a worked example.
 *
 * CALLING CONVENTION AND TYPES
 *   Every function that crosses the boundary (the nine exports, the three
 *   buffer routines and the message routine) uses the platform's default C
 *   calling convention (on x86-64 the System V ABI; there is no other).
 *   Counts, lengths, codes and results are signed 32-bit (int32_t); pointers
 *   have the native width; the window handle is a uintptr_t holding the
 *   native id of the program's top-level window.
 *
 * EXPORTS
 *   Define each of the nine functions with OXA_PROTOCOL_EXPORT, spelled
 *   exactly as below (case matters; "GetWizareInput" is spelled so). A library
 *   lacking any of them is refused at load with "<name> not Found". The host
 *   looks them up in this order, and calls SetMemoryManage at once, before it
 *   looks up the other eight:
 *
 *   void SetMemoryManage(TInitPacket Init, TAllocPacketBuffer Alloc,
 *                        TFreePacketBuffer Free)
 *       Called once, right after loading. Keep the three pointers: they are
 *       the only way to allocate a buffer you return in a packet.
 *   int32_t GetLibraryInfo(char *Buffer)
 *       Buffer == NULL: return the length in bytes of the info text, without
 *       any terminator. 0 or less ends the exchange (after exactly 0 the host
 *       does not ask for the command list either).
 *       Buffer != NULL: it holds that length plus one byte; copy the text in
 *       (a terminating zero is not needed) and return 0. Any other result is
 *       a failure and the host shows nothing.
 *   int32_t GetCommandList(char *Buffer)
 *       The same two-step exchange for the command list.
 *   int32_t GetCommandIndex(int32_t Position)
 *       Position is the 1-based line of the chosen command in the command
 *       list; return its command code. The host asks afresh before each
 *       ProtocolEncode and GetWizareInput and stores the code in Command.
 *   int32_t ProtocolEncode(TProtocolPacket *Packet)
 *       In: Command, buffer 1 = the parameter bytes (ParamLen of them; the
 *       block holds at least one byte more, contents undefined). Return 0
 *       with buffer 2 holding the frame to send; any other value: nothing
 *       is sent.
 *   int32_t ProtocolDecode(TProtocolPacket *Packet)
 *       In: Command = 0, buffer 3 = one block of received bytes, cut wherever
 *       the port's read ended, not at frame boundaries. Return 0 with buffer
 *       4 holding one decoded packet to show; any other value shows nothing.
 *   int32_t GetWizareInput(uintptr_t Window, TProtocolPacket *Packet)
 *       In: Command, and Window (the native id of the program's top-level
 *       window) to parent a dialog of your own; with Qt, QWidget::find(Window)
 *       gives that window. A library without dialogs ignores it. Return 0 with
 *       buffer 1 holding parameter bytes that replace the user's input; any
 *       other value changes nothing.
 *   int32_t ConfigLibrary(void)
 *       Show your own configuration, if any. -2: the host says "It is
 *       needless to config protocol"; -1: it says "Config Protocol library
 *       error"; anything else is success.
 *   void ClearDecodeBuffer(void)
 *       Forget any partly received frame. Called at the start of every
 *       protocol send.
 *
 *   Texts of GetLibraryInfo and GetCommandList are single-byte characters
 *   (Latin-1), each line ended by a carriage return (CR, 0x0D), the last one
 *   too. The host also takes CR LF or a lone LF as one line end, and a last
 *   line with no end after it; a text without any line end is one line. The
 *   text ends at its first zero byte. Every line of the info is shown, blank
 *   ones (empty or spaces only) too; the commands are the non-blank lines,
 *   and Position counts only those. Give every command a non-blank line of
 *   its own and put no blank line before it, and its line number is its
 *   position.
 *
 * PACKETS AND BUFFERS - WHO ALLOCATES, WHO RELEASES
 *   A packet lives in the host's memory for one call only: keep no pointer to
 *   it or into its buffers after the call returns. A buffer is a pointer and
 *   a length; an empty buffer is NULL and 0.
 *
 *   Every block in a packet comes from the host's AllocPacketBuffer and is
 *   released by the host: after each ProtocolEncode, ProtocolDecode and
 *   GetWizareInput, whatever the result, the host calls FreePacketBuffer
 *   with OXA_BUFFER_ALL. So to return data, call Alloc for the output
 *   buffer, fill the block and return 0. Never call free() or delete on a
 *   packet block and never put memory of your own into a packet.
 *   Alloc does not release a block the buffer already holds: allocate only
 *   into an empty buffer, or Free that buffer first.
 *   The host remembers every block it hands out and checks the packet after
 *   each call: memory it did not hand out is neither read nor freed, a
 *   length beyond its block counts up to the block's end (a negative one as
 *   0), and a block dropped from the packet without Free is freed by the
 *   host. Each such mistake is shown to the user once, naming the library.
 *
 *   The host's buffer routines (a selector names buffers, see below; only
 *   its low 8 bits are read):
 *   Init(Packet, Selector)        each selected buffer set to NULL and 0,
 *                                 nothing released; OnMessage set to the
 *                                 host's silent default for every selector.
 *                                 Command is not changed.
 *   Alloc(Packet, Selector, Size) Size <= 0 does nothing; otherwise each
 *                                 selected buffer gets a new block of Size
 *                                 bytes and its length is set to Size. If
 *                                 memory runs out the buffer is left NULL
 *                                 and 0, so check the pointer.
 *   Free(Packet, Selector)        each selected buffer's block is released
 *                                 when the host handed it out, whatever the
 *                                 length says; then NULL and 0 in every case.
 *
 * MESSAGES
 *   To report an error to the user, call Packet->OnMessage(Code, Text,
 *   Length) during the call that received the packet. The host shows
 *   "ERROR(<Code>):" followed by Length bytes of Text (no terminating zero
 *   needed) in a modal box; Length 0 or less shows nothing. The text ends
 *   early at a zero byte, or at the end of a packet block it lies in. Calling Init
 *   on the packet replaces the host's routine by a silent one.
 *
 * THREADS
 *   Every call comes from the program's GUI thread, one at a time; while the
 *   box of OnMessage is open further calls may arrive before it returns.
 */
#ifndef OXAPORT_PROTOCOL_H
#define OXAPORT_PROTOCOL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define OXA_PROTOCOL_EXTERN_C extern "C"
#else
#define OXA_PROTOCOL_EXTERN_C
#endif

#if defined(__GNUC__) || defined(__clang__)
#define OXA_PROTOCOL_VISIBLE __attribute__((visibility("default")))
#else
#define OXA_PROTOCOL_VISIBLE
#endif

/* Put in front of each export's definition, e.g.
 *   OXA_PROTOCOL_EXPORT int32_t ConfigLibrary(void) { return -2; }
 * It gives C linkage and keeps the name visible even when the library is
 * built with -fvisibility=hidden. */
#define OXA_PROTOCOL_EXPORT OXA_PROTOCOL_EXTERN_C OXA_PROTOCOL_VISIBLE

#ifdef __cplusplus
extern "C" {
#endif

/* Buffer selectors. Values 5 to 255 select no buffer. */
enum {
    OXA_BUFFER_ALL = 0,    /* buffers 1, 2, 3, 4 in this order */
    OXA_BUFFER_PARAM = 1,  /* ParamData, ParamLen */
    OXA_BUFFER_FRAME = 2,  /* FrameData, FrameLen */
    OXA_BUFFER_RAW = 3,    /* RawData, RawLen */
    OXA_BUFFER_DECODED = 4 /* DecodedData, DecodedLen */
};

/* Code: an error number of the library's choosing; Text: Length bytes. */
typedef void (*TProtocolMessageProc)(int32_t Code, const char *Text, int32_t Length);

/* Natural C layout: on x86-64 the fields lie at 0, 8, 16, 24, 32, 40, 48, 56,
 * 64, 72 and the record is 80 bytes. */
typedef struct TProtocolPacket {
    int32_t Command;    /* command code; 0 for ProtocolDecode */
    uint8_t *ParamData; /* buffer 1: the command's parameter bytes */
    int32_t ParamLen;
    uint8_t *FrameData; /* buffer 2: the encoded frame to send */
    int32_t FrameLen;
    uint8_t *RawData; /* buffer 3: received bytes to decode */
    int32_t RawLen;
    uint8_t *DecodedData; /* buffer 4: the decoded packet to show */
    int32_t DecodedLen;
    TProtocolMessageProc OnMessage; /* reports an error to the user */
} TProtocolPacket;

#if defined(__x86_64__)
#ifdef __cplusplus
static_assert(sizeof(TProtocolPacket) == 80, "TProtocolPacket is 80 bytes on x86-64");
static_assert(offsetof(TProtocolPacket, OnMessage) == 72, "OnMessage lies at 72 on x86-64");
#else
_Static_assert(sizeof(TProtocolPacket) == 80, "TProtocolPacket is 80 bytes on x86-64");
_Static_assert(offsetof(TProtocolPacket, OnMessage) == 72, "OnMessage lies at 72 on x86-64");
#endif
#endif

/* The host's buffer routines, handed to SetMemoryManage. */
typedef void (*TInitPacket)(TProtocolPacket *Packet, uint32_t Selector);
typedef void (*TAllocPacketBuffer)(TProtocolPacket *Packet, uint32_t Selector, int32_t Size);
typedef void (*TFreePacketBuffer)(TProtocolPacket *Packet, uint32_t Selector);

/* The nine exports as function pointer types, for dlsym(). */
typedef void (*TSetMemoryManage)(TInitPacket Init, TAllocPacketBuffer Alloc, TFreePacketBuffer Free);
typedef int32_t (*TGetLibraryInfo)(char *Buffer);
typedef int32_t (*TGetCommandList)(char *Buffer);
typedef int32_t (*TGetCommandIndex)(int32_t Position);
typedef int32_t (*TProtocolEncode)(TProtocolPacket *Packet);
typedef int32_t (*TProtocolDecode)(TProtocolPacket *Packet);
typedef int32_t (*TGetWizareInput)(uintptr_t Window, TProtocolPacket *Packet);
typedef int32_t (*TConfigLibrary)(void);
typedef void (*TClearDecodeBuffer)(void);

/* The exports as a library defines them; the compiler then checks each
 * definition against its signature. */
OXA_PROTOCOL_VISIBLE void SetMemoryManage(TInitPacket Init, TAllocPacketBuffer Alloc, TFreePacketBuffer Free);
OXA_PROTOCOL_VISIBLE int32_t GetLibraryInfo(char *Buffer);
OXA_PROTOCOL_VISIBLE int32_t GetCommandList(char *Buffer);
OXA_PROTOCOL_VISIBLE int32_t GetCommandIndex(int32_t Position);
OXA_PROTOCOL_VISIBLE int32_t ProtocolEncode(TProtocolPacket *Packet);
OXA_PROTOCOL_VISIBLE int32_t ProtocolDecode(TProtocolPacket *Packet);
OXA_PROTOCOL_VISIBLE int32_t GetWizareInput(uintptr_t Window, TProtocolPacket *Packet);
OXA_PROTOCOL_VISIBLE int32_t ConfigLibrary(void);
OXA_PROTOCOL_VISIBLE void ClearDecodeBuffer(void);

#ifdef __cplusplus
}
#endif

#endif
