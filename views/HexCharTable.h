// SPDX-License-Identifier: MIT
#pragma once

#include "views/HexEditorTypes.h"

#include <cstdint>

// The character shown in the char field for a stored byte. A result below
// 0x20 is replaced by the mask character.
std::uint8_t shownCharacter(TMPHTranslationKind kind, int maskChar, std::uint8_t byte);

// The byte stored for a character typed into the char field (a Latin-1
// code), or -1 when the translation cannot store it.
int storedByte(TMPHTranslationKind kind, std::uint8_t character);
