// SPDX-License-Identifier: MIT
#pragma once

#include "views/PagedByteStore.h"

#include <cstdint>
#include <string>
#include <string_view>

// Every line of the String View: the text of all lines one after the other
// in one growing byte store, and where each line starts. Adding a line costs
// the same however many are held; nothing is ever copied to make room.
class StringLineStore {
public:
    std::int64_t LineCount() const { return entries_.size() / static_cast<std::int64_t>(sizeof(Entry)); }
    std::int64_t ByteCount() const { return bytes_.size(); }
    bool empty() const { return entries_.empty(); }

    // time: when the line was finished, in milliseconds since the epoch.
    void AppendLine(const char *text, std::size_t length, std::int64_t time = 0);
    void clear();
    // Lines may hold ESC and BEL as themselves from now on (terminal escapes
    // kept); the readers below still give 0x7F for them, as for any other
    // control byte, so copies and saves do not change.
    void NoteKeptControls() { controlsKept_ = true; }

    // line is 0..lineCount()-1.
    std::int64_t LineLength(std::int64_t line) const;
    // Where a line's bytes begin among all lines' (ByteCount() for LineCount()).
    std::int64_t LineByteStart(std::int64_t line) const
    {
        return line < LineCount() ? start(line) : ByteCount();
    }
    void ReadLine(std::int64_t line, std::string &text) const;
    std::string Line(std::int64_t line) const;
    std::int64_t LineTime(std::int64_t line) const { return entry(line).time; }
    // At most count bytes of a line from offset on (less at its end).
    void ReadLinePart(std::int64_t line, std::int64_t offset, std::int64_t count, std::string &text) const;
    // Lines first..last (inclusive, clamped), joined by lineBreak.
    std::string Text(std::int64_t first, std::int64_t last, std::string_view lineBreak) const;
    // As ReadLinePart, with the kept control bytes as they are: what is drawn.
    void ReadRawLinePart(std::int64_t line, std::int64_t offset, std::int64_t count, std::string &text) const;

private:
    struct Entry {
        std::int64_t start; // in bytes_
        std::int64_t time;  // 8 bytes a line
    };
    // The entries are held as bytes in a store of their own: its pages never
    // move, and a large one takes them from huge-page blocks.
    Entry entry(std::int64_t line) const
    {
        Entry value;
        entries_.Read(line * static_cast<std::int64_t>(sizeof(Entry)), sizeof(Entry),
                      reinterpret_cast<std::uint8_t *>(&value));
        return value;
    }
    std::int64_t start(std::int64_t line) const { return entry(line).start; }

    void plain(std::string &text) const;

    PagedByteStore bytes_;
    PagedByteStore entries_;
    bool controlsKept_ = false;
};
