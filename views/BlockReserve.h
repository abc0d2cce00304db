// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// The system clears a block's memory when it is first touched, which under a
// flood is a good part of what receiving costs. A thread that runs only when a
// processor would otherwise idle touches a few blocks ahead, so a growing
// store finds them ready; when none is ready, a block is mapped as it is needed.
class BlockReserve {
public:
    static constexpr std::size_t BlockBytes = 2 * 1024 * 1024;

    static BlockReserve &instance();
    // A touched block, or null when none is ready; starts the thread on first use.
    std::uint8_t *Take();
    // A fresh block aligned to its size, offered to the system for huge pages;
    // null when no memory is left.
    static std::uint8_t *MapBlock();

    ~BlockReserve();
    BlockReserve(const BlockReserve &) = delete;
    BlockReserve &operator=(const BlockReserve &) = delete;

private:
    static constexpr std::size_t Ahead = 4;

    BlockReserve() = default;
    void run();

    std::mutex mutex_;
    std::condition_variable wanted_;
    std::vector<std::uint8_t *> ready_;
    bool stop_ = false;
    std::thread thread_;
};
