// SPDX-License-Identifier: MIT
#include "views/StringLineAssembler.h"

#include "config/DKStrTools.h"
#include "views/LineEnds.h"

#include <algorithm>
#include <array>

namespace {

// What each received byte becomes in a line: itself when printable (or
// kept), the placeholder 0x7F otherwise, and LineEndMark for the bytes that
// end a line.
constexpr char LineEndMark = 0;

constexpr std::array<char, 256> shownBytes(bool keepHigh, bool keepEscapes)
{
    std::array<char, 256> shown{};
    for (int byte = 0; byte < 256; ++byte) {
        const auto code = static_cast<std::uint8_t>(byte);
        const bool kept = (byte >= 0x20 && byte <= 0x7F) || (keepHigh && byte >= 0x80)
                          || (keepEscapes && StringLineAssembler::KeptControl(code));
        shown[static_cast<std::size_t>(byte)] = EndsLine(code) ? LineEndMark
                                                : kept         ? static_cast<char>(byte)
                                                               : 0x7F;
    }
    return shown;
}

template <bool KeepHigh, bool KeepEscapes>
constexpr std::array<char, 256> Shown = shownBytes(KeepHigh, KeepEscapes);

} // namespace

void StringLineAssembler::finishLine(LineSink *sink)
{
    if (sink)
        sink->AddLine(line_.data(), held_);
    held_ = 0;
}

std::int64_t StringLineAssembler::Assemble(const std::uint8_t *bytes, std::int64_t count, LineSink *sink)
{
    if (bytes == nullptr || count <= 0)
        return 0;
    // One loop for each choice, so the usual one pays nothing for the others.
    if (keepHigh_)
        return keepEscapes_ ? assemble<true, true>(bytes, count, sink)
                            : assemble<true, false>(bytes, count, sink);
    return keepEscapes_ ? assemble<false, true>(bytes, count, sink)
                        : assemble<false, false>(bytes, count, sink);
}

template <bool KeepHigh, bool KeepEscapes>
std::int64_t StringLineAssembler::assemble(const std::uint8_t *bytes, std::int64_t count, LineSink *sink)
{
    // Room for the whole block after the pending line: no line of this block
    // can be longer, so the loop writes without checks.
    const std::size_t room = held_ + static_cast<std::size_t>(count);
    if (line_.size() < room)
        line_.resize(std::max(room, 2 * line_.size()));
    std::int64_t finished = 0;
    char *out = line_.data() + held_;
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i placeholder = _mm_set1_epi8(0x7F);
#endif
    std::int64_t i = 0;
    while (i < count) {
#if defined(__SSE2__)
        // Sixteen bytes at a time up to the next line end. What is written
        // past it is overwritten later: the output never runs ahead of the
        // input, so the room above holds these sixteen.
        if (count - i >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
            // Below 0x20 or from 0x80 on (negative as signed bytes): the placeholder.
            __m128i unprintable = _mm_cmplt_epi8(block, space);
            if constexpr (KeepHigh)
                unprintable = _mm_and_si128(unprintable, _mm_cmpgt_epi8(block, _mm_set1_epi8(-1)));
            if constexpr (KeepEscapes)
                unprintable = _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(0x1B)),
                                                            _mm_cmpeq_epi8(block, _mm_set1_epi8(0x07))),
                                               unprintable);
            _mm_storeu_si128(
                reinterpret_cast<__m128i *>(out),
                _mm_or_si128(_mm_and_si128(unprintable, placeholder), _mm_andnot_si128(unprintable, block)));
            const int mask = LineEndMask(block);
            if (mask == 0) {
                out += 16;
                i += 16;
                continue;
            }
            const int before = __builtin_ctz(static_cast<unsigned>(mask));
            out += before;
            i += before;
        }
#endif
        const std::uint8_t byte = bytes[i++];
        const char shown = Shown<KeepHigh, KeepEscapes>[byte];
        if (shown != LineEndMark) {
            *out++ = shown;
            continue;
        }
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
    if (sink)
        sink->PendingLineChanged(PendingLine());
    return finished;
}

std::string StringLineAssembler::EndFlagText(LineEnd end)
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
