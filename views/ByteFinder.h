// SPDX-License-Identifier: MIT
#pragma once

#include "common/Latin1Text.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class PagedByteStore;
class StringLineStore;

// What the find bar looks for: its text as the bytes to find, or why it is none.
struct FindText {
    std::vector<std::uint8_t> Bytes;
    std::string Error; // empty when Bytes holds the pattern
};

// The find field's text as bytes: with hex, hex digits in pairs ("0D 0A", "0d0a",
// "0x0D 0x0A"), white space between pairs; else the characters as bytes in the encoding the views show
// text in (Latin-1: a character beyond it is an error).
FindText ReadFindText(const QString &text, bool hex, TextEncoding encoding = TextEncoding::Latin1);

inline constexpr const char *FindNotHexText = "Not hex: \"%1\"";
inline constexpr const char *FindOddDigitsText = "Odd number of hex digits";
inline constexpr const char *FindNotLatin1Text = "\"%1\" never shows in the views";

// Where a match of text lies in the lines.
struct LineMatch {
    std::int64_t Line;
    std::int64_t Offset;
    friend bool operator==(const LineMatch &, const LineMatch &) = default;
};

// Finds a byte pattern in the bytes where they lie, page by page with no copy.
// A match may run across the store's pages. Without match case, letters match
// in either case: ASCII and Latin-1 ones, or in UTF-8 the ASCII ones alone
// (the other bytes there are parts of sequences, not letters).
class ByteFinder {
public:
    ByteFinder(std::vector<std::uint8_t> pattern, bool matchCase,
               TextEncoding encoding = TextEncoding::Latin1);

    std::size_t size() const { return pattern_.size(); }

    // The first / last match lying wholly in [from, to) of the store; none when
    // there is none (or the pattern is empty).
    std::optional<std::int64_t> FindFirst(const PagedByteStore &store, std::int64_t from,
                                          std::int64_t to) const;
    std::optional<std::int64_t> FindLast(const PagedByteStore &store, std::int64_t from,
                                         std::int64_t to) const;

    // The first match at or after (line, offset) / the last one starting
    // before it; a match never runs across two lines.
    std::optional<LineMatch> FindNext(const StringLineStore &lines, LineMatch from) const;
    std::optional<LineMatch> FindPrevious(const StringLineStore &lines, LineMatch before) const;

private:
    static constexpr std::size_t NoMatch = static_cast<std::size_t>(-1);
    // The first match starting at index from or later, lying wholly in data[0, length).
    std::size_t search(const std::uint8_t *data, std::size_t length, std::size_t from) const;
    // Hands each match in [from, to) to take in order until take returns false.
    template <typename Take>
    void scan(const PagedByteStore &store, std::int64_t from, std::int64_t to, Take &&take) const;

    std::vector<std::uint8_t> pattern_; // folded
    std::uint8_t fold_[256];
    std::size_t skip_[256];
};
