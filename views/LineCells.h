// SPDX-License-Identifier: MIT
#pragma once

#include "common/Latin1Text.h"
#include "views/TerminalEscapes.h"
#include "views/Utf8Decoder.h"

#include <cstdint>
#include <string_view>
#include <vector>

// One character cell of a drawn line.
struct LineCell {
    char32_t character;
    TextStyle style;

    bool operator==(const LineCell &) const = default;
};

// The cells the String View draws for a line's bytes, one cell for each
// character: a byte in Latin-1, a sequence in UTF-8; with terminal escapes,
// without the bytes of the sequences, each character in the style the
// sequences before it set. The bytes come in pieces from the line's start;
// only the cells from firstColumn on, at most columns of them, are kept.
class LineCells {
public:
    LineCells(TextEncoding encoding, bool escapes, std::int64_t firstColumn, std::int64_t columns);

    // False once the cells wanted are all there: the rest need not be read.
    bool Take(std::string_view bytes);
    // The line's bytes are all taken. A line that ended shows a character cut
    // short as U+FFFD; the pending line waits for its missing bytes.
    void Finish(bool lineEnded);

    const std::vector<LineCell> &Cells() const { return cells_; }
    // The cells before the first one kept, and those kept (as far as taken).
    std::int64_t Columns() const { return column_; }

private:
    void add(char32_t character);

    bool utf8_;
    bool escapes_;
    std::int64_t first_;
    std::int64_t end_;
    std::int64_t column_ = 0;
    TerminalEscapeScanner scanner_;
    Utf8Decoder decoder_;
    std::vector<LineCell> cells_;
};
