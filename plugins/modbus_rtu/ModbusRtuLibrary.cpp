// SPDX-License-Identifier: MIT
// The Modbus RTU protocol library: the nine exports the program calls.

#include "ModbusRtuAnswerDecoder.h"
#include "ModbusRtuDialogs.h"
#include "ModbusRtuRequest.h"
#include "OXAport_Protocol.h"

#include <QApplication>
#include <QWidget>

#include <cstring>
#include <map>

using namespace modbus_rtu;

namespace {

// Adapts the exported C calls to the codec and the dialogs. All calls share the state below: the
// program's allocator pair, one decoder, the default slave address and the wizard's fields.
// SetMemoryManage has to come before any call that hands a block back, since those go through the
// two allocator pointers. ProtocolEncode tells the decoder which answer to expect, and
// ProtocolDecode then feeds it received bytes. Encoding, decoding and the wizard return 0 when
// they delivered a block and 1 otherwise.
TAllocPacketBuffer alloc_buffer;
TFreePacketBuffer free_buffer;

// Lives across calls, so an answer cut in two by the line is completed by a later ProtocolDecode.
AnswerDecoder decoder;
int defaultSlave = 1;
std::map<int32_t, WizardFields> wizardFields; // what the user typed last, per command

// The text is passed with its length and belongs to message, so the pointer holds only as long as
// message does.
void Report(TProtocolPacket *packet, const Message &message)
{
    if (packet->OnMessage)
        packet->OnMessage(message.code, message.text.data(), int32_t(message.text.size()));
}

// A null buffer asks for the length; the second call copies that many bytes, so the buffer must
// have room for them. The info text can change length between calls: a default slave going from 9
// to 10 adds a byte.
int32_t GiveText(const std::string &text, char *buffer)
{
    if (!buffer)
        return int32_t(text.size());
    // The caller asked for the length first; the text goes without a terminator.
    std::memcpy(buffer, text.data(), text.size()); // NOLINT(bugprone-not-null-terminated-result)
    return 0;
}

std::string InfoText()
{
    return "Modbus RTU master 1.0\r"
           "Parameters: slave address, then the request's fields after the function code, big-endian; "
           "the function code comes from the command, the CRC is added\r"
           "Default slave address: "
           + std::to_string(defaultSlave) + "\r";
}

std::string CommandText()
{
    std::string text;
    for (const Command &command : Commands) {
        char line[64];
        // Lines follow the table's order, the same one GetCommandIndex counts in.
        std::snprintf(line, sizeof line, "%02X %s\r", command.functionCode, command.name);
        text += line;
    }
    return text;
}

// A new block of size bytes in one of the packet's buffers, from the
// program's allocator; nullptr when there is none.
uint8_t *Allocate(TProtocolPacket *packet, uint32_t selector, size_t size)
{
    free_buffer(packet, selector);
    alloc_buffer(packet, selector, int32_t(size));
    // The allocator leaves the new block in the packet, so the pointer is read from there after
    // the call.
    return selector == OXA_BUFFER_PARAM   ? packet->ParamData
           : selector == OXA_BUFFER_FRAME ? packet->FrameData
                                          : packet->DecodedData;
}

bool Give(TProtocolPacket *packet, uint32_t selector, const Bytes &bytes)
{
    uint8_t *block = Allocate(packet, selector, bytes.size());
    if (!block)
        return false;
    std::memcpy(block, bytes.data(), bytes.size());
    return true;
}

// Joins the runs into one block: runs of 7 and 8 bytes fill 15. They may lie in the received block
// or in the decoder, so this has to happen before the next Feed or Clear.
bool GiveFrames(TProtocolPacket *packet, const AnswerDecoder::Result &decoded)
{
    uint8_t *block = Allocate(packet, OXA_BUFFER_DECODED, decoded.size);
    if (!block)
        return false;
    for (const AnswerDecoder::Span &span : decoded.frames) {
        std::memcpy(block, span.data, span.size);
        block += span.size;
    }
    return true;
}

// No exception may leave an export.
template <typename Call>
int32_t Guarded(Call call)
{
    try {
        return call();
    } catch (...) {
        return 1;
    }
}

} // namespace

OXA_PROTOCOL_EXPORT void SetMemoryManage(TInitPacket Init, TAllocPacketBuffer Alloc, TFreePacketBuffer Free)
{
    (void)Init;
    alloc_buffer = Alloc;
    free_buffer = Free;
}

OXA_PROTOCOL_EXPORT int32_t GetLibraryInfo(char *Buffer)
{
    return Guarded([&] { return GiveText(InfoText(), Buffer); });
}

OXA_PROTOCOL_EXPORT int32_t GetCommandList(char *Buffer)
{
    return Guarded([&] { return GiveText(CommandText(), Buffer); });
}

OXA_PROTOCOL_EXPORT int32_t GetCommandIndex(int32_t Position)
{
    const auto count = int32_t(std::size(Commands));
    // Positions count from 1: 7 gives 0x0F, while 0 and 9 give -1.
    return Position >= 1 && Position <= count ? Commands[Position - 1].functionCode : -1;
}

OXA_PROTOCOL_EXPORT int32_t ProtocolEncode(TProtocolPacket *Packet)
{
    return Guarded([&] {
        // A negative length counts as 0; cast directly to size_t it would become a huge count.
        const EncodeResult encoded = EncodeRequest(Packet->Command, Packet->ParamData,
                                                   Packet->ParamLen > 0 ? size_t(Packet->ParamLen) : 0);
        if (encoded.error) {
            Report(Packet, *encoded.error);
            return 1;
        }
        // Reached only for an accepted request, so a refused one leaves the decoder's expectation
        // as it was.
        decoder.ExpectAnswerTo(encoded.frame);
        return Give(Packet, OXA_BUFFER_FRAME, encoded.frame) ? 0 : 1;
    });
}

OXA_PROTOCOL_EXPORT int32_t ProtocolDecode(TProtocolPacket *Packet)
{
    return Guarded([&] {
        const AnswerDecoder::Result decoded =
            decoder.Feed(Packet->RawData, Packet->RawLen > 0 ? size_t(Packet->RawLen) : 0);
        // Without a complete answer nothing is allocated, and the packet's decoded buffer stays
        // untouched.
        const bool shown = decoded.size > 0 && GiveFrames(Packet, decoded);
        // Last: while the box is open the program may call in again, and finds
        // the decoder done with this block.
        if (decoded.message)
            Report(Packet, *decoded.message);
        return shown ? 0 : 1;
    });
}

OXA_PROTOCOL_EXPORT int32_t GetWizareInput(uintptr_t Window, TProtocolPacket *Packet)
{
    return Guarded([&] {
        const Command *command = FindCommand(Packet->Command);
        if (!command || !QApplication::instance())
            return 1;
        // Inserts an entry only on the command's first use, which then gets the defaults. The
        // reference stays valid while the dialog runs, because a map does not move its entries
        // when others are added.
        auto found = wizardFields.try_emplace(Packet->Command);
        WizardFields &fields = found.first->second;
        if (found.second)
            fields = WizardFields{.slave = std::to_string(defaultSlave),
                                  .address = "0",
                                  .quantity = "1",
                                  .value = "0",
                                  .coilOn = true,
                                  .values = {}};
        const std::optional<Bytes> params = RunWizard(QWidget::find(WId(Window)), *command, fields);
        return params && Give(Packet, OXA_BUFFER_PARAM, *params) ? 0 : 1;
    });
}

OXA_PROTOCOL_EXPORT int32_t ConfigLibrary(void)
{
    return Guarded([] {
        if (!QApplication::instance() || !RunConfig(QApplication::activeWindow(), defaultSlave))
            return 1; // cancelled: nothing to say
        // Commands already used keep their own slave text, so they need the new address too;
        // others take it on first use.
        for (auto &[command, fields] : wizardFields)
            fields.slave = std::to_string(defaultSlave);
        return 0;
    });
}

OXA_PROTOCOL_EXPORT void ClearDecodeBuffer(void)
{
    // Bytes held from earlier blocks will not be joined to the next one.
    decoder.Clear();
}
