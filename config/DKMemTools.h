// SPDX-License-Identifier: MIT
#pragma once

#include "common/AppError.h"

#include <cstddef>

// Zero-filled memory blocks taken back by pointer. Every record of
// the node tree and of the INI store lives in such a block.

inline constexpr const char *kOutOfMemory = "Out of memory";

// Raised when a block cannot be had.
class EOutOfMemory : public AppError {
public:
    EOutOfMemory() : AppError(kOutOfMemory) {}
};

// A block of Size bytes, all zero. A block of 0 bytes is still a distinct
// block that FreeBlock takes back.
void *AllocBlock(std::size_t Size);

// Releases a block that AllocBlock returned; null is ignored.
void FreeBlock(void *Block);
