/*
 * A protocol library for the host's tests. Built several times: complete,
 * and with OXA_TEST_WITHOUT_<export> leaving that export out. It appends one
 * line per call it receives to the file named by OXA_TEST_LIBRARY_LOG, so
 * tests can read the order of the calls even after the library is gone.
 *
 * Commands (position: code): 1: 10 frames the parameters between 02 and 03;
 * 2: 20 reports "CRC error" with code 12; 3: 30 resets its packet with the
 * host's InitPacket and then reports; 4: 40 succeeds with no frame.
 */
#include "OXAport_Protocol.h"

#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef __cplusplus
#include <stdexcept>
#endif

#ifdef __cplusplus
/* Error types of the library's own: their destructors live in this library. */
class LibraryStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    ~LibraryStartError() override;
};
LibraryStartError::~LibraryStartError() = default;

struct LibraryStartFailure {
    ~LibraryStartFailure();
    int code;
};
LibraryStartFailure::~LibraryStartFailure() = default;
#endif

static TInitPacket init_packet;
static TAllocPacketBuffer alloc_buffer;
static TFreePacketBuffer free_buffer;

static void record(const char *format, ...)
{
    const char *path = getenv("OXA_TEST_LIBRARY_LOG");
    if (!path || !*path)
        return;
    FILE *log = fopen(path, "a");
    if (!log)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(log, format, args);
    va_end(args);
    fputc('\n', log);
    fclose(log);
}

__attribute__((constructor)) static void on_load(void)
{
    record("loaded");
}

__attribute__((destructor)) static void on_unload(void)
{
    record("unloaded");
}

static int32_t two_step_text(const char *text, int32_t length, char *buffer)
{
    if (!buffer)
        return length;
    memcpy(buffer, text, (size_t)length);
    return 0;
}

#ifndef OXA_TEST_WITHOUT_SetMemoryManage
OXA_PROTOCOL_EXPORT void SetMemoryManage(TInitPacket Init, TAllocPacketBuffer Alloc, TFreePacketBuffer Free)
{
    record("SetMemoryManage %" PRIxPTR " %" PRIxPTR " %" PRIxPTR,
           (uintptr_t)Init, (uintptr_t)Alloc, (uintptr_t)Free);
#if defined(OXA_TEST_THROW_OWN_ERROR)
    throw LibraryStartError("Test library refuses to start");
#elif defined(OXA_TEST_THROW_UNKNOWN)
    throw LibraryStartFailure{7};
#elif defined(OXA_TEST_THROW_IN_SET_MEMORY_MANAGE)
    throw std::runtime_error("Test library refuses to start");
#endif
    init_packet = Init;
    alloc_buffer = Alloc;
    free_buffer = Free;
}
#endif

#ifndef OXA_TEST_WITHOUT_GetLibraryInfo
OXA_PROTOCOL_EXPORT int32_t GetLibraryInfo(char *Buffer)
{
    static const char info_text[] = "Test protocol library\rRecords every call\r";
    record("GetLibraryInfo %s", Buffer ? "buffer" : "null");
    return two_step_text(info_text, (int32_t)strlen(info_text), Buffer);
}
#endif

#ifndef OXA_TEST_WITHOUT_GetCommandList
OXA_PROTOCOL_EXPORT int32_t GetCommandList(char *Buffer)
{
    static const char command_text[] = "Echo\rReport CRC error\rSilenced report\rEmpty frame\r";
    record("GetCommandList %s", Buffer ? "buffer" : "null");
    return two_step_text(command_text, (int32_t)strlen(command_text), Buffer);
}
#endif

#ifndef OXA_TEST_WITHOUT_GetCommandIndex
OXA_PROTOCOL_EXPORT int32_t GetCommandIndex(int32_t Position)
{
    record("GetCommandIndex %d", (int)Position);
    return Position * 10;
}
#endif

#ifndef OXA_TEST_WITHOUT_ProtocolEncode
OXA_PROTOCOL_EXPORT int32_t ProtocolEncode(TProtocolPacket *Packet)
{
    record("ProtocolEncode %d %d", (int)Packet->Command, (int)Packet->ParamLen);
    switch (Packet->Command) {
    case 10:
        alloc_buffer(Packet, OXA_BUFFER_FRAME, Packet->ParamLen + 2);
        if (!Packet->FrameData)
            return 1;
        Packet->FrameData[0] = 0x02;
        if (Packet->ParamLen > 0)
            memcpy(Packet->FrameData + 1, Packet->ParamData, (size_t)Packet->ParamLen);
        Packet->FrameData[Packet->ParamLen + 1] = 0x03;
        return 0;
    case 20:
        Packet->OnMessage(12, "CRC error", 9);
        return 1;
    case 30:
        init_packet(Packet, 7);
        Packet->OnMessage(13, "silenced", 8);
        return 1;
    case 40:
        return 0;
    default:
        return 2;
    }
}
#endif

#ifndef OXA_TEST_WITHOUT_ProtocolDecode
OXA_PROTOCOL_EXPORT int32_t ProtocolDecode(TProtocolPacket *Packet)
{
    record("ProtocolDecode %d %d", (int)Packet->Command, (int)Packet->RawLen);
    if (Packet->RawLen <= 0)
        return 1;
    /* The decoded packet is the block, back to front. */
    alloc_buffer(Packet, OXA_BUFFER_DECODED, Packet->RawLen);
    if (!Packet->DecodedData)
        return 1;
    for (int32_t i = 0; i < Packet->RawLen; ++i)
        Packet->DecodedData[i] = Packet->RawData[Packet->RawLen - 1 - i];
    return 0;
}
#endif

#ifndef OXA_TEST_WITHOUT_GetWizareInput
OXA_PROTOCOL_EXPORT int32_t GetWizareInput(uintptr_t Window, TProtocolPacket *Packet)
{
    static const uint8_t parameters[] = {0xA1, 0xB2, 0xC3};
    record("GetWizareInput %" PRIuPTR " %d", Window, (int)Packet->Command);
    /* Whatever the host left in buffer 1 goes first. */
    free_buffer(Packet, OXA_BUFFER_PARAM);
    alloc_buffer(Packet, OXA_BUFFER_PARAM, (int32_t)sizeof parameters);
    if (!Packet->ParamData)
        return 1;
    memcpy(Packet->ParamData, parameters, sizeof parameters);
    return 0;
}
#endif

#ifndef OXA_TEST_WITHOUT_ConfigLibrary
OXA_PROTOCOL_EXPORT int32_t ConfigLibrary(void)
{
    record("ConfigLibrary");
    return -2;
}
#endif

#ifndef OXA_TEST_WITHOUT_ClearDecodeBuffer
OXA_PROTOCOL_EXPORT void ClearDecodeBuffer(void)
{
    record("ClearDecodeBuffer");
}
#endif
