// SPDX-License-Identifier: MIT
#include "views/HexCharTable.h"

namespace {

// Translates between stored bytes and the characters shown for them. A table has two halves: the
// first gives the byte stored for a typed character, the second, from CharTableDisplayHalf on, the
// character shown for a byte. storedByte() reads the first half and shownCharacter() the second,
// so a change to one direction needs its match in the other.
TMPHCharTable identityTable()
{
    TMPHCharTable table{};
    for (int i = 0; i < 256; ++i) {
        table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
        table[static_cast<std::size_t>(CharTableDisplayHalf) + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(i);
    }
    return table;
}

TMPHCharTable viewTable()
{
    TMPHCharTable table = identityTable();
    for (int b = 0; b < 256; ++b) {
        // Only the display half changes: 0x0A shows as a dot, yet typed characters still map to
        // themselves.
        if (b < 0x20 || b > 0x7F)
            table[static_cast<std::size_t>(CharTableDisplayHalf) + static_cast<std::size_t>(b)] = '.';
    }
    return table;
}

} // namespace

const TMPHCharTable ViewCharTable = viewTable();

TMPHCharTable &CustomCharTable()
{
    // Built at the first call and shared by all callers, so a write through the reference changes
    // the custom translation everywhere.
    static TMPHCharTable table = identityTable();
    return table;
}

std::uint8_t shownCharacter(TMPHTranslationKind kind, int maskChar, std::uint8_t byte)
{
    int shown = byte;
    switch (kind) {
    case tkAsIs:
        break;
    case tkASCII:
        if (byte >= 0x80)
            shown = maskChar;
        break;
    case tkCustom:
        shown = CustomCharTable()[static_cast<std::size_t>(CharTableDisplayHalf)
                                  + static_cast<std::size_t>(byte)];
        break;
    }
    // This holds for every translation: with tkAsIs, byte 0x0A also shows as the mask character.
    if (shown < 0x20)
        shown = maskChar;
    return static_cast<std::uint8_t>(shown);
}

int storedByte(TMPHTranslationKind kind, std::uint8_t character)
{
    switch (kind) {
    case tkAsIs:
        return character;
    case tkASCII:
        return character < 0x80 ? character : -1;
    case tkCustom:
        return CustomCharTable()[character];
    }
    return -1;
}
