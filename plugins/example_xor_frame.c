/* SPDX-License-Identifier: MIT */
/*
 * An example protocol library: the "XOR frame" protocol.
 *
 * A frame is 02, the command code, the count n of parameter bytes, the n
 * bytes, the XOR of the code, n and the bytes, and 03. The decoder collects
 * received blocks until a whole frame is there and shows it as text:
 * "CMD=02 DATA=12 34".
 *
 * Build it on its own with
 *   cc -shared -fPIC -I<OXA port>/protocol -o libxorframe.so example_xor_frame.c
 */
#include "OXAport_Protocol.h"

#include <stdio.h>
#include <string.h>

enum { STX = 0x02, ETX = 0x03, MAX_PARAMS = 255, PENDING_MAX = 1024 * 1024 };

static TInitPacket init_packet;
static TAllocPacketBuffer alloc_buffer;
static TFreePacketBuffer free_buffer;

/* Received bytes not decoded yet: a frame not complete, or what followed
 * the frame shown last; kept between ProtocolDecode calls. */
static uint8_t pending[PENDING_MAX];
static int32_t pending_count;

static const char info_text[] = "XOR frame protocol 1.0\rFrames: 02 code n data xor 03\r";
static const char command_text[] = "Read status\rWrite register\rPing\r";

static void report(TProtocolPacket *packet, int32_t code, const char *text)
{
    packet->OnMessage(code, text, (int32_t)strlen(text));
}

/* The two-step text exchange: length first, then the text itself. */
static int32_t give_text(const char *text, char *buffer)
{
    int32_t length = (int32_t)strlen(text);
    if (!buffer)
        return length;
    memcpy(buffer, text, (size_t)length); /* no terminator needed */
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
    return give_text(info_text, Buffer);
}

OXA_PROTOCOL_EXPORT int32_t GetCommandList(char *Buffer)
{
    return give_text(command_text, Buffer);
}

/* Commands 1..3 of the list have the codes 0x01..0x03. */
OXA_PROTOCOL_EXPORT int32_t GetCommandIndex(int32_t Position)
{
    return (Position >= 1 && Position <= 3) ? Position : -1;
}

OXA_PROTOCOL_EXPORT int32_t ProtocolEncode(TProtocolPacket *Packet)
{
    int32_t n = Packet->ParamLen;
    if (Packet->Command < 1 || Packet->Command > 3)
        return 1;
    if (n > MAX_PARAMS) {
        report(Packet, 2, "too many parameters");
        return 1;
    }
    alloc_buffer(Packet, OXA_BUFFER_FRAME, n + 5);
    if (!Packet->FrameData)
        return 1;
    uint8_t *frame = Packet->FrameData;
    uint8_t check = (uint8_t)Packet->Command ^ (uint8_t)n;
    frame[0] = STX;
    frame[1] = (uint8_t)Packet->Command;
    frame[2] = (uint8_t)n;
    for (int32_t i = 0; i < n; ++i) {
        frame[3 + i] = Packet->ParamData[i];
        check ^= Packet->ParamData[i];
    }
    frame[3 + n] = check;
    frame[4 + n] = ETX;
    return 0;
}

/* Keeps the bytes from `start` on and drops those before. */
static void keep_from(int32_t start)
{
    memmove(pending, pending + start, (size_t)(pending_count - start));
    pending_count -= start;
}

static int frame_is_valid(const uint8_t *frame)
{
    int32_t n = frame[2];
    uint8_t check = 0;
    for (int32_t i = 1; i < n + 3; ++i)
        check ^= frame[i];
    return check == frame[n + 3] && frame[n + 4] == ETX;
}

/* Each call costs time in proportion to the bytes it is given (and to the
 * few bytes kept from before), however the line cuts them into blocks. */
OXA_PROTOCOL_EXPORT int32_t ProtocolDecode(TProtocolPacket *Packet)
{
    const uint8_t *raw = Packet->RawData;
    int32_t count = Packet->RawLen;
    /* Only the newest PENDING_MAX bytes can matter. */
    if (count >= PENDING_MAX) {
        raw += count - PENDING_MAX;
        count = PENDING_MAX;
        pending_count = 0;
    }
    if (pending_count + count > PENDING_MAX)
        keep_from(pending_count + count - PENDING_MAX);
    memcpy(pending + pending_count, raw, (size_t)count);
    pending_count += count;

    int reported = 0;
    int32_t at = 0;
    while (at < pending_count) {
        if (pending[at] != STX) {
            ++at; /* noise before a frame start */
            continue;
        }
        if (pending_count - at < 3 || pending_count - at < pending[at + 2] + 5)
            break; /* wait for the rest of this frame */
        if (!frame_is_valid(pending + at)) {
            if (!reported)
                report(Packet, 1, "checksum error"); /* once a call, not once a byte */
            reported = 1;
            ++at;
            continue;
        }

        const uint8_t *frame = pending + at;
        int32_t n = frame[2];
        char text[16 + 3 * MAX_PARAMS];
        int length = snprintf(text, sizeof text, "CMD=%02X", frame[1]);
        for (int32_t i = 0; i < n; ++i)
            length += snprintf(text + length, sizeof text - (size_t)length, i == 0 ? " DATA=%02X" : " %02X",
                               frame[3 + i]);
        /* One packet a call: what follows this frame waits for the next. */
        keep_from(at + n + 5);
        alloc_buffer(Packet, OXA_BUFFER_DECODED, length);
        if (!Packet->DecodedData)
            return 1;
        memcpy(Packet->DecodedData, text, (size_t)length); /* no terminator needed */
        return 0;
    }
    keep_from(at);
    return 1;
}

/* No dialog here: the wizard proposes register 0, value 0 for Write register. */
OXA_PROTOCOL_EXPORT int32_t GetWizareInput(uintptr_t Window, TProtocolPacket *Packet)
{
    (void)Window;
    if (Packet->Command != 2)
        return 1;
    free_buffer(Packet, OXA_BUFFER_PARAM);
    alloc_buffer(Packet, OXA_BUFFER_PARAM, 2);
    if (!Packet->ParamData)
        return 1;
    Packet->ParamData[0] = 0;
    Packet->ParamData[1] = 0;
    return 0;
}

OXA_PROTOCOL_EXPORT int32_t ConfigLibrary(void)
{
    return -2; /* nothing to configure */
}

OXA_PROTOCOL_EXPORT void ClearDecodeBuffer(void)
{
    pending_count = 0;
}
