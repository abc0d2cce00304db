// SPDX-License-Identifier: MIT
#include "views/HexRowText.h"

#include "views/HexCharTable.h"
#include "views/PagedByteStore.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {
// Lays the hex editor out as fixed-width text rows and converts between byte positions and
// character offsets. The constructor works out once where the hex and character fields start; Row,
// OffsetOf and CellAt all place cells by these numbers and hexColumn, so they agree. The format
// and the byte store are held by reference and have to outlive the object.
constexpr std::array<char, 16> Digits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                         '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
}

HexRowText::HexRowText(const HexLayout::Metrics &metrics, const HexOffsetFormat &format,
                       TMPHTranslationKind translation, int maskChar, const PagedByteStore &bytes,
                       std::int64_t byteCount)
    : metrics_(metrics)
    , layout_(metrics)
    , format_(format)
    , translation_(translation)
    , maskChar_(maskChar)
    , bytes_(bytes)
    , byteCount_(byteCount)
{
    // The last row's offset is the longest one.
    offsetWidth_ = static_cast<int>(
        std::max(format_.Format(0).size(), format_.Format(layout_.RowStart(RowCount() - 1)).size()));
    hexStart_ = offsetWidth_ + 1;
    // With a 9-character offset, 16 bytes a row, a space after each byte and no blocks, hexStart_
    // is 10 and charStart_ is 10 + 45 + 2 + 2 = 59: the last pair's two digits, then two spaces.
    charStart_ = hexStart_ + hexColumn(metrics_.bytesPerRow - 1) + 2 + 2;
}

int HexRowText::hexColumn(int column) const
{
    // As the layout spaces the hex pairs: a space after every column group, one more after every block.
    int chars = 2 * column + column / metrics_.bytesPerColumn;
    if (metrics_.bytesPerBlock > 0)
        chars += column / metrics_.bytesPerBlock;
    return chars;
}

std::int64_t HexRowText::RowOf(std::int64_t offset) const
{
    // The + 1 counts the line break, which belongs to the row it ends.
    return std::clamp<std::int64_t>(offset / (RowWidth() + 1), 0, RowCount() - 1);
}

QString HexRowText::Row(std::int64_t row) const
{
    QString text(static_cast<qsizetype>(RowWidth()), QLatin1Char(' '));
    const QString offset = format_.Format(layout_.RowStart(row));
    text.replace(offsetWidth_ - offset.size(), offset.size(), offset);
    const std::int64_t start = layout_.RowStart(row);
    // A short last row keeps its spaces, so its width stays the same.
    const int count = static_cast<int>(std::clamp<std::int64_t>(byteCount_ - start, 0, metrics_.bytesPerRow));
    std::vector<std::uint8_t> data(static_cast<std::size_t>(count));
    bytes_.Read(start, count, data.data());
    for (int c = 0; c < count; ++c) {
        const std::uint8_t byte = data[static_cast<std::size_t>(c)];
        const int at = hexStart_ + hexColumn(c);
        text[at] = QLatin1Char(Digits[byte >> 4]);
        text[at + 1] = QLatin1Char(Digits[byte & 0xF]);
        text[charStart_ + c] = QChar(shownCharacter(translation_, maskChar_, byte));
    }
    return text;
}

std::int64_t HexRowText::OffsetOf(std::int64_t position, HexField field) const
{
    const int column = layout_.ColumnOf(position);
    return RowStart(layout_.RowOf(position))
           + (field == HexField::Hex ? hexStart_ + hexColumn(column) : charStart_ + column);
}

HexRowText::Cell HexRowText::CellAt(std::int64_t offset) const
{
    const std::int64_t row = RowOf(offset);
    const std::int64_t inRow = offset - RowStart(row);
    const std::int64_t first = layout_.RowStart(row);
    // An empty cell past the data maps to byteCount_, the place after the last byte.
    auto clamped = [&](int column) { return std::min(first + column, byteCount_); };
    if (inRow >= charStart_)
        return {clamped(std::min<int>(static_cast<int>(inRow - charStart_), metrics_.bytesPerRow - 1)),
                HexField::Char};
    int column = 0;
    // Moves on once inRow is past a pair's two digits. With hexStart_ 10, inRow 12 is the space
    // after the first pair: 10 + 0 + 2 <= 12 gives column 1.
    while (column + 1 < metrics_.bytesPerRow && hexStart_ + hexColumn(column) + 2 <= inRow)
        ++column;
    return {clamped(column), HexField::Hex};
}
