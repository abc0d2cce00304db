/* SPDX-License-Identifier: MIT */
/*
 * A protocol library that makes the usual mistakes with the host's packets,
 * for the host's tests. OXA_TEST_MISTAKE names the mistake it makes in the
 * call that can make it; unset, it behaves: ProtocolEncode frames the
 * parameters between 02 and 03, ProtocolDecode answers with the block back
 * to front, GetWizareInput gives A1 B2 C3.
 *
 * Like the plain test library it appends one line per event to the file
 * named by OXA_TEST_LIBRARY_LOG; "block <address>" names a block it got from
 * the host and dropped or spoiled, which the host must have freed after the
 * call, and "resident <kB>" is the program's resident memory when
 * GetLibraryInfo is called.
 *
 * ProtocolEncode:
 *   FrameOfItsOwn        FrameData points at the library's own 4 bytes
 *   FreesItsOwnFrame     the same, then the library asks the host to free it
 *   FrameLenBeyondBlock  a 4-byte frame with FrameLen 65536
 *   NegativeFrameLen     a 4-byte frame with FrameLen -1
 *   FrameAllocatedTwice  a second block allocated over the first
 *   InitsHostPacket      InitPacket on the host's packet, dropping buffer 1
 *   MessageBeyondText    "CRC error" reported with Length 65536; the text
 *                        ends right before a page that cannot be read
 *   MessageBeyondBlock   "CRC error" written, unterminated, into a 9-byte
 *                        block and reported with Length 4096
 * ProtocolDecode:
 *   DecodedOfItsOwn, DecodedLenBeyondBlock, InitsHostPacket (drops buffer 3)
 * GetWizareInput:
 *   ParamsOfItsOwn, ParamLenBeyondBlock
 * GetLibraryInfo:
 *   HugeInfoLength       claims 2^28 bytes for its one-line info
 */
#define _GNU_SOURCE
#include "OXAport_Protocol.h"
#include "test_library_record.h"

#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

static TInitPacket init_packet;
static TAllocPacketBuffer alloc_buffer;
static TFreePacketBuffer free_buffer;

static uint8_t own_bytes[4] = {0x02, 0xAA, 0xBB, 0x03};
static const char info_text[] = "Careless test library\r";
static const char command_text[] = "Echo\r";
static const char crc_error[] = "CRC error";

static int mistake(const char *name)
{
    const char *chosen = getenv("OXA_TEST_MISTAKE");
    return chosen && strcmp(chosen, name) == 0;
}

static void record_block(const uint8_t *block)
{
    record("block %" PRIxPTR, (uintptr_t)block);
}

static long resident_kilobytes(void)
{
    long pages = 0, resident = 0;
    FILE *statm = fopen("/proc/self/statm", "r");
    if (!statm)
        return -1;
    if (fscanf(statm, "%ld %ld", &pages, &resident) != 2)
        resident = -1;
    fclose(statm);
    return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

/* "CRC error" and its terminator as the last bytes of a readable page, the
 * next page unreadable: reading past the terminator faults at once. */
static const char *text_before_a_wall(void)
{
    static char *text;
    if (text)
        return text;
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    char *pages = mmap(NULL, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        return NULL;
    mprotect(pages + page, page, PROT_NONE);
    text = pages + page - sizeof crc_error;
    memcpy(text, crc_error, sizeof crc_error);
    return text;
}

static int32_t two_step_text(const char *text, char *buffer)
{
    if (!buffer)
        return (int32_t)strlen(text);
    memcpy(buffer, text, strlen(text));
    return 0;
}

OXA_PROTOCOL_EXPORT void SetMemoryManage(TInitPacket Init, TAllocPacketBuffer Alloc, TFreePacketBuffer Free)
{
    init_packet = Init;
    alloc_buffer = Alloc;
    free_buffer = Free;
}

OXA_PROTOCOL_EXPORT int32_t GetLibraryInfo(char *Buffer)
{
    record("GetLibraryInfo %s resident %ld", Buffer ? "buffer" : "null", resident_kilobytes());
    if (!Buffer && mistake("HugeInfoLength"))
        return (int32_t)1 << 28;
    return two_step_text(info_text, Buffer);
}

OXA_PROTOCOL_EXPORT int32_t GetCommandList(char *Buffer)
{
    return two_step_text(command_text, Buffer);
}

OXA_PROTOCOL_EXPORT int32_t GetCommandIndex(int32_t Position)
{
    return Position;
}

static int32_t frame_of_four(TProtocolPacket *packet)
{
    alloc_buffer(packet, OXA_BUFFER_FRAME, 4);
    if (!packet->FrameData)
        return 1;
    memcpy(packet->FrameData, own_bytes, 4);
    packet->FrameData[1] = 0x10;
    packet->FrameData[2] = 0x20;
    return 0;
}

OXA_PROTOCOL_EXPORT int32_t ProtocolEncode(TProtocolPacket *Packet)
{
    if (mistake("FrameOfItsOwn") || mistake("FreesItsOwnFrame")) {
        Packet->FrameData = own_bytes;
        Packet->FrameLen = 4;
        if (mistake("FreesItsOwnFrame"))
            free_buffer(Packet, OXA_BUFFER_FRAME);
        return 0;
    }
    if (mistake("FrameLenBeyondBlock") || mistake("NegativeFrameLen")) {
        if (frame_of_four(Packet) != 0)
            return 1;
        record_block(Packet->FrameData);
        Packet->FrameLen = mistake("FrameLenBeyondBlock") ? 65536 : -1;
        return 0;
    }
    if (mistake("FrameAllocatedTwice")) {
        alloc_buffer(Packet, OXA_BUFFER_FRAME, 4);
        record_block(Packet->FrameData);
        return frame_of_four(Packet);
    }
    if (mistake("InitsHostPacket")) {
        record_block(Packet->ParamData);
        init_packet(Packet, OXA_BUFFER_ALL);
        return 1;
    }
    if (mistake("MessageBeyondText")) {
        const char *text = text_before_a_wall();
        if (text)
            Packet->OnMessage(12, text, 65536);
        return 1;
    }
    if (mistake("MessageBeyondBlock")) {
        alloc_buffer(Packet, OXA_BUFFER_FRAME, 9);
        if (!Packet->FrameData)
            return 1;
        memcpy(Packet->FrameData, crc_error, 9);
        Packet->OnMessage(12, (const char *)Packet->FrameData, 4096);
        return 1;
    }
    alloc_buffer(Packet, OXA_BUFFER_FRAME, Packet->ParamLen + 2);
    if (!Packet->FrameData)
        return 1;
    Packet->FrameData[0] = 0x02;
    if (Packet->ParamLen > 0)
        memcpy(Packet->FrameData + 1, Packet->ParamData, (size_t)Packet->ParamLen);
    Packet->FrameData[Packet->ParamLen + 1] = 0x03;
    return 0;
}

OXA_PROTOCOL_EXPORT int32_t ProtocolDecode(TProtocolPacket *Packet)
{
    if (mistake("DecodedOfItsOwn")) {
        Packet->DecodedData = own_bytes;
        Packet->DecodedLen = 4;
        return 0;
    }
    if (mistake("InitsHostPacket")) {
        record_block(Packet->RawData);
        init_packet(Packet, OXA_BUFFER_ALL);
        return 1;
    }
    alloc_buffer(Packet, OXA_BUFFER_DECODED, Packet->RawLen);
    if (!Packet->DecodedData)
        return 1;
    for (int32_t i = 0; i < Packet->RawLen; ++i)
        Packet->DecodedData[i] = Packet->RawData[Packet->RawLen - 1 - i];
    if (mistake("DecodedLenBeyondBlock"))
        Packet->DecodedLen = 65536;
    return 0;
}

OXA_PROTOCOL_EXPORT int32_t GetWizareInput(uintptr_t Window, TProtocolPacket *Packet)
{
    static const uint8_t parameters[] = {0xA1, 0xB2, 0xC3};
    (void)Window;
    if (mistake("ParamsOfItsOwn")) {
        Packet->ParamData = own_bytes;
        Packet->ParamLen = 4;
        return 0;
    }
    free_buffer(Packet, OXA_BUFFER_PARAM);
    alloc_buffer(Packet, OXA_BUFFER_PARAM, (int32_t)sizeof parameters);
    if (!Packet->ParamData)
        return 1;
    memcpy(Packet->ParamData, parameters, sizeof parameters);
    if (mistake("ParamLenBeyondBlock"))
        Packet->ParamLen = 65536;
    return 0;
}

OXA_PROTOCOL_EXPORT int32_t ConfigLibrary(void)
{
    return -2;
}

OXA_PROTOCOL_EXPORT void ClearDecodeBuffer(void) {}
