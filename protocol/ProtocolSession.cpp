// SPDX-License-Identifier: MIT
#include "protocol/ProtocolSession.h"

#include "common/MessageSink.h"
#include "config/DKStrTools.h"
#include "protocol/OXAport_Library.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>

namespace host = OXAport_Library;

namespace {

constexpr const char *NotStartedText = "Protocol Library not start";
constexpr const char *NoCommandText = "Please choose command";
constexpr const char *NothingToConfigText = "It is needless to config protocol";
constexpr const char *ConfigFailedText = "Config Protocol library error";
// LibraryText fills the places in order: the function's name, the length it claimed and the length
// found.
constexpr const char *ClaimedLengthText = "%1 claimed %2 bytes for a text of %3 bytes; only the text is read";

QString LoadErrorText(const QString &path)
{
    return QStringLiteral("Load ") + path + QStringLiteral(" Error");
}

std::vector<std::uint8_t> BufferBytes(const std::uint8_t *data, std::int32_t length)
{
    // The length is signed and comes from the library. A negative one would put the end of the
    // range before its start, so it gives an empty result, as a null pointer does.
    if (!data || length <= 0)
        return {};
    return {data, data + length};
}

// A zeroed block for a text the library says is `size` bytes long: mapped,
// not allocated, so that only the pages the library writes cost memory,
// however much it claims.
class TextBlock {
public:
    explicit TextBlock(std::size_t size) : size_(size)
    {
        // Anonymous pages read as zero until written, so the text has an end even if the library
        // writes no terminator. mmap refuses a size of 0; the caller's extra byte keeps the size
        // above that.
        void *pages =
            mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (pages == MAP_FAILED)
            throw std::bad_alloc();
        data_ = static_cast<char *>(pages);
    }
    ~TextBlock() { munmap(data_, size_); }
    // A copy would unmap the same pages a second time in its destructor.
    TextBlock(const TextBlock &) = delete;
    TextBlock &operator=(const TextBlock &) = delete;

    char *data() const { return data_; }

private:
    std::size_t size_;
    char *data_ = nullptr;
};

// The two-step exchange for a text of `length` bytes (> 0): a block one byte
// longer. The text ends at its first zero byte, so a length claimed beyond
// what the library wrote is told of and costs nothing.
std::optional<std::string> LibraryText(TGetLibraryInfo exchange, const char *name, std::int32_t length)
{
    // The length is widened before 1 is added, so the largest 32-bit value does not overflow. A
    // length of 5 maps 6 bytes.
    const TextBlock block(static_cast<std::size_t>(length) + 1);
    // Any answer but 0 means there is no text; the caller then leaves that list empty and goes on.
    if (exchange(block.data()) != 0)
        return std::nullopt;
    // The search stops at length, so a text that fills it exactly is accepted without a report. If
    // 10 bytes were claimed and "abc" was written, written is 3, the claim is reported and 3 bytes
    // are returned.
    const std::size_t written = strnlen(block.data(), static_cast<std::size_t>(length));
    if (written < static_cast<std::size_t>(length))
        host::ReportLibraryFault(
            "claim", name,
            QString::fromLatin1(ClaimedLengthText).arg(name).arg(length).arg(written).toStdString());
    return std::string(block.data(), written);
}

bool Blank(std::string_view line)
{
    return TrimBlanks(std::string(line), 0).empty();
}

} // namespace

QStringList SplitLibraryLines(std::string_view text, BlankLines blanks)
{
    // Without a zero byte find() returns npos, and substr then keeps the whole text.
    text = text.substr(0, text.find('\0'));
    QStringList lines;
    auto add = [&](std::string_view line) {
        if (blanks == BlankLines::Keep || !Blank(line))
            lines.append(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
    };
    std::size_t start = 0;
    // For "a\r\nb" the CR at 1 adds "a", the LF at 2 is skipped as part of the same break, and
    // start becomes 3, leaving "b" for the end. "a\n\nb" gives "a", an empty line and "b".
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
    // The host keeps this pointer until the destructor sets it back to null, so the sink must
    // outlive the session.
    host::SetMessageSink(&sink_);
}

ProtocolSession::~ProtocolSession()
{
    // Only the sink is withdrawn here; the destructor does not unload a library, so call Stop
    // first where that is wanted.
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
    // Success is judged by whether the host holds a library afterwards, which also covers one that
    // was loaded before this call.
    if (!host::ProtocolLibraryLoaded()) {
        listing.loadError = LoadErrorText(path);
        return listing;
    }
    listing.started = true;

    // A null buffer asks only for the length. Zero ends the listing as started but empty, while a
    // negative length skips just the info and still asks for the commands.
    const std::int32_t infoLength = host::GetLibraryInfo(nullptr);
    if (infoLength == 0)
        return listing; // nor is the command list asked for
    if (infoLength > 0) {
        if (const auto text = LibraryText(host::GetLibraryInfo, "GetLibraryInfo", infoLength))
            listing.info = SplitLibraryLines(*text, BlankLines::Keep);
    }
    const std::int32_t commandLength = host::GetCommandList(nullptr);
    if (commandLength > 0) {
        if (const auto text = LibraryText(host::GetCommandList, "GetCommandList", commandLength))
            listing.commands = SplitLibraryLines(*text, BlankLines::LeaveOut);
    }
    return listing;
}

bool ProtocolSession::Stop()
{
    if (host::ProtocolLibraryLoaded())
        host::UnloadProtocolLibrary();
    // The state is asked again after the unload, because the library may still be held.
    return !host::ProtocolLibraryLoaded();
}

void ProtocolSession::Config()
{
    if (!host::ProtocolLibraryLoaded()) {
        sink_.ShowMessage(NotStartedText);
        return;
    }
    const std::int32_t result = host::ConfigLibrary();
    // Only -2 and -1 have a message; any other result, 0 included, is passed over silently.
    if (result == -2)
        sink_.ShowMessage(NothingToConfigText);
    else if (result == -1)
        sink_.ShowMessage(ConfigFailedText);
}

// Encode and Wizard share this check. The library is tested first, so with neither a library nor a
// command the user is told about the library.
bool ProtocolSession::ready(int command) const
{
    if (!host::ProtocolLibraryLoaded()) {
        sink_.ShowMessage(NotStartedText);
        return false;
    }
    if (command < 0) {
        sink_.ShowMessage(NoCommandText);
        return false;
    }
    return true;
}

ProtocolCall ProtocolSession::Encode(int command, const std::uint8_t *params, std::int32_t count)
{
    ProtocolCall call;
    if (!ready(command))
        return call;
    host::ClearDecodeBuffer();
    // A negative count is taken as 0, and then params is not read and may be null.
    count = std::max(count, 0);
    host::LentPacket packet;
    // One byte more than the parameters, so even none get a block.
    host::AllocPacketBuffer(packet.get(), OXA_BUFFER_PARAM, count + 1);
    // A failed allocation shows only as a null pointer, so it has to be tested before the copy
    // below.
    if (!packet->ParamData)
        throw std::bad_alloc();
    // Our commands count from 0 and GetCommandIndex is given numbers from 1: the first item, 0, is
    // passed as 1.
    packet->Command = host::GetCommandIndex(command + 1);
    packet->OnMessage = &host::ShowProtocolMessage;
    packet->ParamLen = count;
    if (count > 0)
        std::copy(params, params + count, packet->ParamData);
    // A result of -1 is also the default, so this flag is what tells a library that answered -1
    // from a call that was refused.
    call.called = true;
    call.result = host::ProtocolEncode(packet.get());
    // Check must come before the frame pointer and length are read, since the library may have
    // changed both. The bytes are then copied, because the packet's buffers go when this method
    // returns.
    packet.Check();
    if (call.result == 0)
        call.bytes = BufferBytes(packet->FrameData, packet->FrameLen);
    return call;
}

ProtocolCall ProtocolSession::Decode(const std::uint8_t *block, std::int32_t count)
{
    std::vector<std::uint8_t> bytes;
    ProtocolCall call = Decode(block, count, [&bytes](const std::uint8_t *data, std::int32_t length) {
        // The data is valid only while this callback runs, so it is copied out here and moved into
        // the result afterwards.
        bytes = BufferBytes(data, length);
    });
    call.bytes = std::move(bytes);
    return call;
}

ProtocolCall ProtocolSession::Decode(const std::uint8_t *block, std::int32_t count, const PacketView &show)
{
    ProtocolCall call;
    // Unlike Encode, this shows no message when no library is loaded; the caller sees only that
    // called is false.
    if (!host::ProtocolLibraryLoaded() || count <= 0)
        return call;
    host::LentPacket packet;
    host::AllocPacketBuffer(packet.get(), OXA_BUFFER_RAW, count);
    packet->Command = 0;
    packet->OnMessage = &host::ShowProtocolMessage;
    if (!packet->RawData)
        throw std::bad_alloc();
    std::copy(block, block + count, packet->RawData);
    call.called = true;
    call.result = host::ProtocolDecode(packet.get());
    packet.Check();
    // The view runs while packet still owns the buffer and must not keep the pointer. BufferBytes'
    // test for null or a length of 0 or less is not made here, so the view has to cope with both.
    if (call.result == 0)
        show(packet->DecodedData, packet->DecodedLen);
    return call;
}

ProtocolCall ProtocolSession::Wizard(int command, std::uintptr_t window)
{
    ProtocolCall call;
    if (!ready(command))
        return call;
    // No parameter buffer is allocated beforehand; the input is whatever the library leaves in
    // ParamData and ParamLen.
    host::LentPacket packet;
    packet->Command = host::GetCommandIndex(command + 1);
    packet->OnMessage = &host::ShowProtocolMessage;
    call.called = true;
    call.result = host::GetWizareInput(window, packet.get());
    packet.Check();
    if (call.result == 0)
        call.bytes = BufferBytes(packet->ParamData, packet->ParamLen);
    return call;
}
