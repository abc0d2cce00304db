// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

class MessageSink;

// What Start found: the library's info lines and commands, or why it could
// not start.
struct ProtocolListing {
    bool started = false;
    QString loadError;    // "Load <path> Error" when the library could not be loaded
    QStringList info;     // every line, blank ones too
    QStringList commands; // the non-blank lines; position i + 1 is command i
};

// One call into the library with a packet: whether the call was made at all,
// what it returned, and the buffer read back when it returned 0.
struct ProtocolCall {
    bool called = false;
    std::int32_t result = -1;
    std::vector<std::uint8_t> bytes;
    bool Succeeded() const { return called && result == 0; }
};

// The protocol side of the window without any widget: starting, stopping and
// configuring the library the host holds, encoding a command, decoding a
// received block and running the library's wizard. Each packet lives for one
// call and is released with every block in it on every path, also when the
// library throws; the error then goes on to the caller. What the library
// leaves in a packet is used only as far as the host can trust it (see
// OXAport_Library::LentPacket). The fixed messages
// go to the sink, and so do the library's own (the session hands the sink to
// the host while it lives). GUI thread only.
class ProtocolSession {
public:
    explicit ProtocolSession(MessageSink &sink);
    ~ProtocolSession();
    ProtocolSession(const ProtocolSession &) = delete;
    ProtocolSession &operator=(const ProtocolSession &) = delete;

    bool Loaded() const;

    // Loads the library at `path` unless one is loaded, then asks for its info
    // and its command list.
    ProtocolListing Start(const QString &path);

    // True when no library is held afterwards (also when none was).
    bool Stop();

    // Lets the library configure itself; says what it answered.
    void Config();

    // Encodes the command at `command` (0-based in the listing's commands, -1
    // for none chosen) with the parameter bytes; `bytes` is the frame to send.
    ProtocolCall Encode(int command, const std::uint8_t *params, std::int32_t count);

    // Decodes one received block (count >= 1); `bytes` is the packet to show.
    ProtocolCall Decode(const std::uint8_t *block, std::int32_t count);

    // The same, handing the packet to show (when the library returned 0) to
    // `show` where the library put it, without a copy, before its buffer is
    // released; `bytes` stays empty.
    using PacketView = std::function<void(const std::uint8_t *bytes, std::int32_t count)>;
    ProtocolCall Decode(const std::uint8_t *block, std::int32_t count, const PacketView &show);

    // Runs the library's wizard for the command, its dialog above `window`;
    // `bytes` are the parameters that replace the protocol input.
    ProtocolCall Wizard(int command, std::uintptr_t window);

private:
    bool ready(int command) const;

    MessageSink &sink_;
};

// Cuts a library text into lines. The text ends at its first zero byte. CR,
// CR LF and a lone LF each end a line; a last piece with no break after it is
// a line too, and a text without any break is one line, even when empty.
// Blank lines (empty, or spaces only) are kept or left out as asked. Bytes
// are Latin-1.
enum class BlankLines { Keep, LeaveOut };
QStringList SplitLibraryLines(std::string_view text, BlankLines blanks);
