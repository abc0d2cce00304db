// SPDX-License-Identifier: MIT
#include "serial/ComHeldBytes.h"

#include <algorithm>
#include <cstring>

std::span<std::uint8_t> ComHeldBytes::Room()
{
    if (start_ > 0) {
        // The ranges may overlap, hence memmove. With start_ 3 and count_ 5, bytes 3 to 7 move to
        // 0 to 4.
        std::memmove(buffer_.data(), buffer_.data() + start_, count_);
        start_ = 0;
    }
    return {buffer_.data() + count_, buffer_.size() - count_};
}

std::size_t ComHeldBytes::Take(std::size_t count, std::uint8_t *into)
{
    const std::size_t taken = std::min(count, count_);
    if (into)
        std::memcpy(into, buffer_.data() + start_, taken);
    start_ += taken;
    count_ -= taken;
    // Once empty, restarting at 0 spares the next Room its move.
    if (count_ == 0)
        start_ = 0;
    return taken;
}
