#include "views/StringLineAssembler.h"

#include "config/DKStrTools.h"

#include <algorithm>
#include <array>

namespace {

// What each received byte becomes in a line: itself when printable, the
// placeholder 0x7F otherwise, and EndsLine for the bytes that end a line.
constexpr char EndsLine = 0;

constexpr std::array<char, 256> shownBytes()
{
    std::array<char, 256> shown{};
    for (int byte = 0; byte < 256; ++byte)
        shown[static_cast<std::size_t>(byte)] = byte >= 0x20 && byte <= 0x7F ? static_cast<char>(byte) : 0x7F;
    shown[0x0D] = shown[0x0A] = shown[0x00] = EndsLine;
    return shown;
}

constexpr std::array<char, 256> Shown = shownBytes();

} // namespace

void StringLineAssembler::finishLine(LineSink *sink)
{
    if (sink)
        sink->addLine(line_.data(), held_);
    held_ = 0;
}

std::int64_t StringLineAssembler::assemble(const std::uint8_t *bytes, std::int64_t count, LineSink *sink)
{
    if (bytes == nullptr || count <= 0)
        return 0;
    // Room for the whole block after the pending line: no line of this block
    // can be longer, so the loop writes without checks.
    const std::size_t room = held_ + static_cast<std::size_t>(count);
    if (line_.size() < room)
        line_.resize(std::max(room, 2 * line_.size()));
    std::int64_t finished = 0;
    char *out = line_.data() + held_;
    for (std::int64_t i = 0; i < count; ++i) {
        const char shown = Shown[bytes[i]];
        if (shown != EndsLine) {
            *out++ = shown;
            continue;
        }
        switch (bytes[i]) {
        case 0x0D:
            lastEnd_ = LineEnd::CR;
            if (i + 1 < count && bytes[i + 1] == 0x0A) {
                lastEnd_ = LineEnd::CRLF;
                ++i;
            }
            break;
        case 0x0A:
            lastEnd_ = LineEnd::LF;
            break;
        default:
            lastEnd_ = LineEnd::NUL;
            break;
        }
        held_ = static_cast<std::size_t>(out - line_.data());
        finishLine(sink);
        out = line_.data();
        ++finished;
    }
    held_ = static_cast<std::size_t>(out - line_.data());
    return finished;
}

std::string StringLineAssembler::endFlagText(LineEnd end)
{
    switch (end) {
    case LineEnd::None:
        return std::string();
    case LineEnd::CR:
        return "0x0D";
    case LineEnd::CRLF:
        return "0x0D0A";
    case LineEnd::LF:
        return "0x" + ByteToHex(0x0A);
    case LineEnd::NUL:
        return "0x" + ByteToHex(0x00);
    }
    return std::string();
}
