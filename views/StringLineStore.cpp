// SPDX-License-Identifier: MIT
#include "views/StringLineStore.h"

#include "views/StringLineAssembler.h"

#include <algorithm>

// Keeps lines in two byte stores that grow together: the text bytes in one, a fixed-size record of
// start and time in the other. No length is stored: a line ends where the next record starts, or
// at the end of the bytes for the last line. Reads go through the record to the bytes, and plain()
// then hides kept control bytes, except in the raw reader.
void StringLineStore::AppendLine(const char *text, std::size_t length, std::int64_t time)
{
    // Taken before the bytes go in, so size() is the new line's first byte: after "ab", "cde"
    // starts at 2. An empty line adds just a record.
    const Entry added{bytes_.size(), time};
    entries_.Append(reinterpret_cast<const std::uint8_t *>(&added), sizeof added);
    if (length > 0)
        bytes_.Append(reinterpret_cast<const std::uint8_t *>(text), static_cast<std::int64_t>(length));
}

void StringLineStore::clear()
{
    bytes_.clear();
    entries_.clear();
    controlsKept_ = false;
}

void StringLineStore::plain(std::string &text) const
{
    if (!controlsKept_)
        return;
    // Replaces byte for byte, so offsets and LineLength() still hold.
    for (char &byte : text)
        if (StringLineAssembler::KeptControl(static_cast<std::uint8_t>(byte)))
            byte = 0x7F;
}

std::int64_t StringLineStore::LineLength(std::int64_t line) const
{
    const std::int64_t end = line + 1 < LineCount() ? start(line + 1) : bytes_.size();
    return end - start(line);
}

void StringLineStore::ReadLine(std::int64_t line, std::string &text) const
{
    const std::int64_t length = LineLength(line);
    text.resize(static_cast<std::size_t>(length));
    bytes_.Read(start(line), length, reinterpret_cast<std::uint8_t *>(text.data()));
    plain(text);
}

void StringLineStore::ReadLinePart(std::int64_t line, std::int64_t offset, std::int64_t count,
                                   std::string &text) const
{
    ReadRawLinePart(line, offset, count, text);
    plain(text);
}

void StringLineStore::ReadRawLinePart(std::int64_t line, std::int64_t offset, std::int64_t count,
                                      std::string &text) const
{
    const std::int64_t length = LineLength(line);
    // Offset first, as count depends on it: with length 10, offset 8 and count 5 give 2 bytes,
    // offset 12 gives none.
    offset = std::clamp<std::int64_t>(offset, 0, length);
    count = std::clamp<std::int64_t>(count, 0, length - offset);
    text.resize(static_cast<std::size_t>(count));
    bytes_.Read(start(line) + offset, count, reinterpret_cast<std::uint8_t *>(text.data()));
}

std::string StringLineStore::Line(std::int64_t line) const
{
    std::string text;
    ReadLine(line, text);
    return text;
}

std::string StringLineStore::Text(std::int64_t first, std::int64_t last, std::string_view lineBreak) const
{
    first = std::max<std::int64_t>(first, 0);
    last = std::min(last, LineCount() - 1);
    if (first > last)
        return std::string();
    const std::int64_t from = start(first);
    const std::int64_t to = last + 1 < LineCount() ? start(last + 1) : bytes_.size();
    std::string result;
    // One break fewer than there are lines.
    result.reserve(static_cast<std::size_t>(to - from)
                   + static_cast<std::size_t>(last - first) * lineBreak.size());
    std::string line;
    for (std::int64_t i = first; i <= last; ++i) {
        if (i > first)
            result += lineBreak;
        ReadLine(i, line);
        result += line;
    }
    return result;
}
