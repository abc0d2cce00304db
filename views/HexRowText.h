// SPDX-License-Identifier: MIT
#pragma once

#include "views/HexEditorTypes.h"
#include "views/HexLayout.h"
#include "views/HexOffsetFormat.h"

#include <QString>

#include <cstdint>

class PagedByteStore;

// The hex editor as text, a row at a time as the row looks on screen: the
// offset, the bytes as hex pairs with the gaps between columns and blocks,
// and the same bytes as characters. Every row is as wide as the widest, so
// a byte's place in the text is arithmetic and no row is read to find it:
// "00000010: 48 65 6C 6C 6F           Hello      ".
class HexRowText {
public:
    HexRowText(const HexLayout::Metrics &metrics, const HexOffsetFormat &format,
               TMPHTranslationKind translation, int maskChar, const PagedByteStore &bytes,
               std::int64_t byteCount);

    std::int64_t RowCount() const { return layout_.RowCount(byteCount_); }
    // A row's characters without its line break.
    std::int64_t RowWidth() const { return charStart_ + metrics_.bytesPerRow; }
    // The rows joined by line breaks.
    std::int64_t CharacterCount() const { return RowCount() * (RowWidth() + 1) - 1; }
    std::int64_t RowStart(std::int64_t row) const { return row * (RowWidth() + 1); }
    std::int64_t RowOf(std::int64_t offset) const;
    QString Row(std::int64_t row) const;

    // Where a byte's cell begins in the text (its first hex digit, or its character).
    std::int64_t OffsetOf(std::int64_t position, HexField field) const;
    // The byte whose cell holds a character offset; the offset gutter and the
    // gaps count as the byte that follows.
    struct Cell {
        std::int64_t position;
        HexField field;
    };
    Cell CellAt(std::int64_t offset) const;

private:
    int hexColumn(int column) const;

    HexLayout::Metrics metrics_;
    HexLayout layout_;
    const HexOffsetFormat &format_;
    TMPHTranslationKind translation_;
    int maskChar_;
    const PagedByteStore &bytes_;
    std::int64_t byteCount_;
    int offsetWidth_ = 0;
    int hexStart_ = 0;
    int charStart_ = 0;
};
