#include "protocol/ProtocolSession.h"

#include "common/MessageSink.h"
#include "config/DKStrTools.h"
#include "protocol/OXAport_Library.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>

namespace host = OXAport_Library;

namespace {

constexpr const char *NotStartedText = "Protocol Library not start";
constexpr const char *NoCommandText = "Please choose command";
constexpr const char *NothingToConfigText = "It is needless to config protocol";
constexpr const char *ConfigFailedText = "Config Protocol library error";

QString LoadErrorText(const QString &path)
{
    return QStringLiteral("Load ") + path + QStringLiteral(" Error");
}

// A packet for one call: set up as the host hands it over, and released with
// every block in it when it goes, whichever way the call ends.
class HeldPacket {
public:
    HeldPacket()
    {
        host::InitPacket(&packet, OXA_BUFFER_ALL);
    }
    ~HeldPacket()
    {
        // An empty parameter list still gets a one-byte block, which a length
        // of 0 keeps FreePacketBuffer from releasing.
        if (emptyParams && packet.ParamData == emptyParams && packet.ParamLen == 0) {
            packet.ParamLen = 1;
            host::FreePacketBuffer(&packet, OXA_BUFFER_PARAM);
        }
        host::FreePacketBuffer(&packet, OXA_BUFFER_ALL);
    }
    HeldPacket(const HeldPacket &) = delete;
    HeldPacket &operator=(const HeldPacket &) = delete;

    TProtocolPacket *operator->() { return &packet; }
    TProtocolPacket *get() { return &packet; }

    TProtocolPacket packet{};
    const std::uint8_t *emptyParams = nullptr;
};

std::vector<std::uint8_t> BufferBytes(const std::uint8_t *data, std::int32_t length)
{
    if (!data || length <= 0)
        return {};
    return {data, data + length};
}

// The two-step exchange for a text of `length` bytes (> 0): a block one byte
// longer, terminated here whatever the library wrote.
std::optional<std::string> LibraryText(TGetLibraryInfo exchange, std::int32_t length)
{
    std::vector<char> block(static_cast<std::size_t>(length) + 1);
    if (exchange(block.data()) != 0)
        return std::nullopt;
    block[static_cast<std::size_t>(length)] = '\0';
    return std::string(block.data());
}

bool Blank(std::string_view line)
{
    return TrimBlanks(std::string(line), 0).empty();
}

} // namespace

QStringList SplitLibraryLines(std::string_view text, BlankLines blanks)
{
    text = text.substr(0, text.find('\0'));
    QStringList lines;
    auto add = [&](std::string_view line) {
        if (blanks == BlankLines::Keep || !Blank(line))
            lines.append(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        add(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // The piece after the last break, or the whole text when it has none.
    if (start < text.size() || start == 0)
        add(text.substr(start));
    return lines;
}

ProtocolSession::ProtocolSession(MessageSink &sink) : sink_(sink)
{
    host::SetMessageSink(&sink_);
}

ProtocolSession::~ProtocolSession()
{
    host::SetMessageSink(nullptr);
}

bool ProtocolSession::Loaded() const
{
    return host::ProtocolLibraryLoaded();
}

ProtocolListing ProtocolSession::Start(const QString &path)
{
    ProtocolListing listing;
    if (!host::ProtocolLibraryLoaded())
        host::LoadProtocolLibrary(path);
    if (!host::ProtocolLibraryLoaded()) {
        listing.loadError = LoadErrorText(path);
        return listing;
    }
    listing.started = true;

    const std::int32_t infoLength = host::GetLibraryInfo(nullptr);
    if (infoLength == 0)
        return listing; // nor is the command list asked for
    if (infoLength > 0) {
        if (const auto text = LibraryText(host::GetLibraryInfo, infoLength))
            listing.info = SplitLibraryLines(*text, BlankLines::Keep);
    }
    const std::int32_t commandLength = host::GetCommandList(nullptr);
    if (commandLength > 0) {
        if (const auto text = LibraryText(host::GetCommandList, commandLength))
            listing.commands = SplitLibraryLines(*text, BlankLines::LeaveOut);
    }
    return listing;
}

bool ProtocolSession::Stop()
{
    if (host::ProtocolLibraryLoaded())
        host::UnloadProtocolLibrary();
    return !host::ProtocolLibraryLoaded();
}

void ProtocolSession::Config()
{
    if (!host::ProtocolLibraryLoaded()) {
        sink_.showMessage(NotStartedText);
        return;
    }
    const std::int32_t result = host::ConfigLibrary();
    if (result == -2)
        sink_.showMessage(NothingToConfigText);
    else if (result == -1)
        sink_.showMessage(ConfigFailedText);
}

bool ProtocolSession::Ready(int command) const
{
    if (!host::ProtocolLibraryLoaded()) {
        sink_.showMessage(NotStartedText);
        return false;
    }
    if (command < 0) {
        sink_.showMessage(NoCommandText);
        return false;
    }
    return true;
}

ProtocolCall ProtocolSession::Encode(int command, const std::uint8_t *params, std::int32_t count)
{
    ProtocolCall call;
    if (!Ready(command))
        return call;
    host::ClearDecodeBuffer();
    count = std::max(count, 0);
    HeldPacket packet;
    // One byte more than the parameters, so even none get a block.
    host::AllocPacketBuffer(packet.get(), OXA_BUFFER_PARAM, count + 1);
    if (!packet->ParamData)
        throw std::bad_alloc();
    if (count == 0)
        packet.emptyParams = packet->ParamData;
    packet->Command = host::GetCommandIndex(command + 1);
    packet->OnMessage = &host::ShowProtocolMessage;
    packet->ParamLen = count;
    if (count > 0)
        std::copy(params, params + count, packet->ParamData);
    call.called = true;
    call.result = host::ProtocolEncode(packet.get());
    if (call.result == 0)
        call.bytes = BufferBytes(packet->FrameData, packet->FrameLen);
    return call;
}

ProtocolCall ProtocolSession::Decode(const std::uint8_t *block, std::int32_t count)
{
    std::vector<std::uint8_t> bytes;
    ProtocolCall call = Decode(block, count, [&bytes](const std::uint8_t *data, std::int32_t length) {
        bytes = BufferBytes(data, length);
    });
    call.bytes = std::move(bytes);
    return call;
}

ProtocolCall ProtocolSession::Decode(const std::uint8_t *block, std::int32_t count, const PacketView &show)
{
    ProtocolCall call;
    if (!host::ProtocolLibraryLoaded() || count <= 0)
        return call;
    HeldPacket packet;
    host::AllocPacketBuffer(packet.get(), OXA_BUFFER_RAW, count);
    packet->Command = 0;
    packet->OnMessage = &host::ShowProtocolMessage;
    if (!packet->RawData)
        throw std::bad_alloc();
    std::copy(block, block + count, packet->RawData);
    call.called = true;
    call.result = host::ProtocolDecode(packet.get());
    if (call.result == 0)
        show(packet->DecodedData, std::max(packet->DecodedLen, 0));
    return call;
}

ProtocolCall ProtocolSession::Wizard(int command, std::uintptr_t window)
{
    ProtocolCall call;
    if (!Ready(command))
        return call;
    HeldPacket packet;
    packet->Command = host::GetCommandIndex(command + 1);
    packet->OnMessage = &host::ShowProtocolMessage;
    call.called = true;
    call.result = host::GetWizareInput(window, packet.get());
    if (call.result == 0)
        call.bytes = BufferBytes(packet->ParamData, packet->ParamLen);
    return call;
}
