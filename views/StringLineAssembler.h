// SPDX-License-Identifier: MIT
#pragma once

#include "common/Latin1Text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Takes the finished lines of the String View.
class LineSink {
public:
    virtual ~LineSink() = default;
    virtual void AddLine(const char *text, std::size_t length) = 0;
    // The line still waiting for its end, after each block; the text stays
    // valid until the next block is assembled. A line that ends is added
    // first, so the text only grows from one call to the next unless a line
    // was added in between.
    virtual void PendingLineChanged(std::string_view) {}
};

// Cuts received bytes into text lines. A line ends at CR, LF, CR LF (inside
// one block) or NUL; bytes outside 0x20..0x7F stand as 0x7F in the line. The
// start of a line whose end has not come yet waits in the pending line, from
// one block to the next, and nothing but a line end empties it.
//
// In UTF-8 the bytes from 0x80 on stay as they are, so that a line holds its
// characters' sequences, also those split across blocks. With terminal
// escapes kept, ESC and BEL stay too: the view finds the sequences they begin
// and end, and readers of the plain text see 0x7F for them (KeptControl).
class StringLineAssembler {
public:
    // How the last finished line ended.
    enum class LineEnd { None, CR, CRLF, LF, NUL };

    // Cuts one block into lines; each finished line goes to the sink, or
    // nowhere when it is null, and then the pending line. Returns how many
    // lines the block finished.
    std::int64_t Assemble(const std::uint8_t *bytes, std::int64_t count, LineSink *sink);

    std::string_view PendingLine() const { return {line_.data(), held_}; }
    LineEnd LastLineEnd() const { return lastEnd_; }
    // The End Flag text of a line end: "0x0D", "0x0D0A", "0x0A", "0x00", or
    // empty for none.
    static std::string EndFlagText(LineEnd end);

    // Apply from the next block on.
    void SetTextEncoding(TextEncoding encoding) { keepHigh_ = encoding == TextEncoding::Utf8; }
    void SetKeepEscapes(bool keep) { keepEscapes_ = keep; }
    // The control bytes a line holds as themselves while escapes are kept.
    static constexpr bool KeptControl(std::uint8_t byte) { return byte == 0x1B || byte == 0x07; }

private:
    void finishLine(LineSink *sink);
    template <bool KeepHigh, bool KeepEscapes>
    std::int64_t assemble(const std::uint8_t *bytes, std::int64_t count, LineSink *sink);

    std::vector<char> line_; // the pending line, then room for a block
    std::size_t held_ = 0;   // bytes of the pending line
    LineEnd lastEnd_ = LineEnd::None;
    bool keepHigh_ = false;
    bool keepEscapes_ = false;
};
