#include "views/StringLineAssembler.h"

#include "config/DKStrTools.h"

namespace {

constexpr char Placeholder = 0x7F;

bool printable(std::uint8_t byte)
{
    return byte >= 0x20 && byte <= 0x7F;
}

} // namespace

void StringLineAssembler::finishLine(LineSink *sink)
{
    if (sink)
        sink->addLine(pending_.data(), pending_.size());
    pending_.clear();
}

std::int64_t StringLineAssembler::assemble(const std::uint8_t *bytes, std::int64_t count, LineSink *sink)
{
    if (bytes == nullptr || count <= 0)
        return 0;
    std::int64_t finished = 0;
    std::int64_t i = 0;
    while (i < count) {
        // A run of printable bytes goes in at once.
        const std::int64_t runStart = i;
        while (i < count && printable(bytes[i]))
            ++i;
        if (i > runStart)
            pending_.append(reinterpret_cast<const char *>(bytes + runStart), static_cast<std::size_t>(i - runStart));
        if (i == count)
            break;
        const std::uint8_t byte = bytes[i++];
        switch (byte) {
        case 0x0D:
            lastEnd_ = LineEnd::CR;
            if (i < count && bytes[i] == 0x0A) {
                lastEnd_ = LineEnd::CRLF;
                ++i;
            }
            break;
        case 0x0A:
            lastEnd_ = LineEnd::LF;
            break;
        case 0x00:
            lastEnd_ = LineEnd::NUL;
            break;
        default:
            pending_ += Placeholder;
            continue;
        }
        finishLine(sink);
        ++finished;
    }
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
