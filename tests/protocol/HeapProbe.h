// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own query; g++ ships no header for it.
extern "C" int __sanitizer_get_ownership(const volatile void *p);
#endif

// Whether the block starting at `address` is still allocated: a block the host
// dropped would leak, one it freed twice would already have been reported.
// Only the sanitizer's allocator can tell; elsewhere the answer is unknown.
inline std::optional<bool> StillAllocated(std::uintptr_t address)
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_ownership(reinterpret_cast<const void *>(address)) != 0;
#else
    (void)address;
    return std::nullopt;
#endif
}
