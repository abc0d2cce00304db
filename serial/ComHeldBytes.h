// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The bytes a port has taken from its reader and not yet handed over, in a
// buffer of fixed size. Taking from the front leaves the rest in place, so a
// span of them stays valid until the next Room; Room moves them to the front
// so that each fill gets all the free space.
class ComHeldBytes {
public:
    // Sized when the port opens, so a closed port holds no buffer; the size
    // stays the same from one open to the next, so the buffer stays in place.
    void Reserve(std::size_t capacity) { buffer_.resize(capacity); }

    std::span<const std::uint8_t> Held() const { return {buffer_.data() + start_, count_}; }
    std::size_t Count() const { return count_; }
    bool Full() const { return count_ == buffer_.size(); }

    // The free space after the held bytes, to be filled and then Added.
    std::span<std::uint8_t> Room();
    void Added(std::size_t count) { count_ += count; }
    // Takes up to count bytes from the front into `into` (when given); returns how many.
    std::size_t Take(std::size_t count, std::uint8_t *into = nullptr);
    void Clear() { start_ = count_ = 0; }

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0; // first held byte
    std::size_t count_ = 0;
};
