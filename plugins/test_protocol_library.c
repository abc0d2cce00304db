/* SPDX-License-Identifier: MIT */
/*
 * A protocol library for the host's tests. Built several times: complete,
 * and with OXA_TEST_WITHOUT_<export> leaving that export out. It appends one
 * line per call it receives to the file named by OXA_TEST_LIBRARY_LOG, so
 * tests can read the order of the calls even after the library is gone.
 *
 * Commands (position: code): 1: 10 frames the parameters between 02 and 03;
 * 2: 20 reports "CRC error" with code 12; 3: 30 resets its packet with the
 * host's InitPacket and then reports; 4: 40 succeeds with no frame.
 * ProtocolDecode answers with the block back to front; a block that starts
 * with FF is not a packet (result 1).
 *
 * Tests shape its answers through the environment: OXA_TEST_INFO and
 * OXA_TEST_COMMANDS replace the two texts, OXA_TEST_INFO_LENGTH the length
 * given for the info text, OXA_TEST_CONFIG_RESULT the result of
 * ConfigLibrary.
 *
 * Built with Qt (test_protocol_library_qt.cpp), its wizard records which
 * widget its dialog would be a child of.
 *
 * Built as C++ with OXA_TEST_THROW_IN_CALLS it throws "Library call failed"
 * from ProtocolEncode for command 50, from ProtocolDecode for a block that
 * starts with EE and from GetWizareInput for command 50, each time after it
 * has allocated a buffer in the packet.
 */
#include "OXAport_Protocol.h"
#include "test_library_record.h"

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

static const char *setting(const char *name, const char *fallback)
{
    const char *value = getenv(name);
    return value ? value : fallback;
}

static void fail_after_allocating(TProtocolPacket *packet, int selector)
{
    alloc_buffer(packet, (uint32_t)selector, 32);
#ifdef OXA_TEST_THROW_IN_CALLS
    throw std::runtime_error("Library call failed");
#endif
}

#ifndef OXA_TEST_WITHOUT_SetMemoryManage
OXA_PROTOCOL_EXPORT void SetMemoryManage(TInitPacket Init, TAllocPacketBuffer Alloc, TFreePacketBuffer Free)
{
    record("SetMemoryManage %" PRIxPTR " %" PRIxPTR " %" PRIxPTR, (uintptr_t)Init, (uintptr_t)Alloc,
           (uintptr_t)Free);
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
    const char *text = setting("OXA_TEST_INFO", "Test protocol library\rRecords every call\r");
    record("GetLibraryInfo %s", Buffer ? "buffer" : "null");
    if (!Buffer && getenv("OXA_TEST_INFO_LENGTH"))
        return (int32_t)atoi(getenv("OXA_TEST_INFO_LENGTH"));
    return two_step_text(text, (int32_t)strlen(text), Buffer);
}
#endif

#ifndef OXA_TEST_WITHOUT_GetCommandList
OXA_PROTOCOL_EXPORT int32_t GetCommandList(char *Buffer)
{
    const char *text = setting("OXA_TEST_COMMANDS", "Echo\rReport CRC error\rSilenced report\rEmpty frame\r");
    record("GetCommandList %s", Buffer ? "buffer" : "null");
    return two_step_text(text, (int32_t)strlen(text), Buffer);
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
    /* The block holds one byte more than the parameters: touch it. */
    Packet->ParamData[Packet->ParamLen] = 0xAA;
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
    case 50:
        fail_after_allocating(Packet, OXA_BUFFER_FRAME);
        return 3;
    default:
        return 2;
    }
}
#endif

#ifndef OXA_TEST_WITHOUT_ProtocolDecode
OXA_PROTOCOL_EXPORT int32_t ProtocolDecode(TProtocolPacket *Packet)
{
    record("ProtocolDecode %d %d", (int)Packet->Command, (int)Packet->RawLen);
    if (Packet->RawLen <= 0 || Packet->RawData[0] == 0xFF)
        return 1;
    if (Packet->RawData[0] == 0xEE) {
        fail_after_allocating(Packet, OXA_BUFFER_DECODED);
        return 3;
    }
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
#ifdef OXA_TEST_QT_WIZARD
    record("wizard dialog parent %s", WizardParent(Window).c_str());
#endif
    if (Packet->Command == 50) {
        fail_after_allocating(Packet, OXA_BUFFER_PARAM);
        return 3;
    }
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
    return (int32_t)atoi(setting("OXA_TEST_CONFIG_RESULT", "-2"));
}
#endif

#ifndef OXA_TEST_WITHOUT_ClearDecodeBuffer
OXA_PROTOCOL_EXPORT void ClearDecodeBuffer(void)
{
    record("ClearDecodeBuffer");
}
#endif
