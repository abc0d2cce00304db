// SPDX-License-Identifier: MIT
#include "views/LineCells.h"

// Cuts a line's bytes down to a window of character cells, passing each byte through the escape
// scanner, if on, and the decoder, for UTF-8, to add.
LineCells::LineCells(TextEncoding encoding, bool escapes, std::int64_t firstColumn, std::int64_t columns)
    : utf8_(encoding == TextEncoding::Utf8)
    , escapes_(escapes)
    , first_(firstColumn)
    , end_(firstColumn + columns)
{
}

void LineCells::add(char32_t character)
{
    if (column_ >= first_ && column_ < end_)
        cells_.push_back({character, scanner_.Style()});
    // Counts characters outside the window too, so that first_ and end_ are columns of the whole
    // line.
    ++column_;
}

bool LineCells::Take(std::string_view bytes)
{
    for (const char c : bytes) {
        if (column_ >= end_)
            return false;
        const auto byte = static_cast<std::uint8_t>(c);
        if (escapes_ && !scanner_.Take(byte))
            continue;
        if (utf8_)
            decoder_.Take(byte, [this](char32_t character) { add(character); });
        else
            add(byte);
    }
    return column_ < end_;
}

void LineCells::Finish(bool lineEnded)
{
    if (lineEnded && column_ < end_)
        decoder_.Finish([this](char32_t character) { add(character); });
}
