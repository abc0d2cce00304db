// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>

#include <array>
#include <cstdint>

// Which field the caret is kept in when it is next placed.
enum TMPHLockCursorField { lcUnlock, lcHexField, lcCharField };

// How a byte turns into the character shown in the char field, and a typed
// character into a byte.
//   tkAsIs:   identity both ways (Latin-1).
//   tkASCII:  7-bit: bytes from 0x80 show as the mask character; characters
//             from 0x80 cannot be typed.
//   tkCustom: the process-wide CustomCharTable.
enum TMPHTranslationKind { tkAsIs, tkASCII, tkCustom };

// Colours of the editor; the defaults are the control's own (the window sets its own).
struct TMPHColors {
    QColor Background{255, 255, 255};
    QColor ChangedBackground{255, 255, 168};
    QColor ChangedText{128, 0, 0};
    QColor CursorFrame{0, 0, 128};
    QColor NonFocusCursorFrame{0, 255, 255};
    QColor Offset{0, 0, 0};
    QColor CurrentOffset{0, 0, 128};
    QColor OffsetBackGround{240, 240, 240};
    QColor CurrentOffsetBackground{210, 210, 230};
    QColor OddColumn{0, 0, 160};
    QColor EvenColumn{0, 0, 0};
    QColor Grid{230, 242, 252};
    QColor ActiveFieldBackground{255, 255, 255};
    QColor SelectionBackground{51, 102, 204};
    QColor SelectionText{255, 255, 255};
    QColor InactiveSelectionBackground{160, 160, 160};
    QColor InactiveSelectionText{0, 0, 0};
    QColor RulerText{128, 128, 128};

    bool operator==(const TMPHColors &) const = default;
};

// A character translation table: entries 0..255 turn a typed character into
// the byte stored (input half), entries 256..511 turn a stored byte into the
// character shown (display half).
using TMPHCharTable = std::array<std::uint8_t, 512>;
constexpr int CharTableDisplayHalf = 256;

// The translation table shared by every editor of the process under tkCustom.
// Both halves start as the identity. Editors read it when they paint, so
// repaint them after changing it.
TMPHCharTable &CustomCharTable();

// The program's view table: typed characters stored unchanged; bytes 0x20..0x7F
// shown as themselves, every other byte as ".".
extern const TMPHCharTable ViewCharTable;
