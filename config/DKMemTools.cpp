// SPDX-License-Identifier: MIT
#include "config/DKMemTools.h"

#include <cstdint>
#include <cstdlib>

void *AllocBlock(std::size_t Size)
{
    // No allocator can serve more than PTRDIFF_MAX bytes; refusing here also
    // keeps sanitizer builds from aborting on such a request.
    if (Size > static_cast<std::size_t>(PTRDIFF_MAX))
        throw EOutOfMemory();
    // calloc zero-fills, and starts the lifetime of the plain records placed in it.
    void *block = std::calloc(Size == 0 ? 1 : Size, 1);
    if (!block)
        throw EOutOfMemory();
    return block;
}

void FreeBlock(void *Block)
{
    std::free(Block);
}
