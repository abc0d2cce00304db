// SPDX-License-Identifier: MIT
#include "views/BlockReserve.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

namespace {

// Maps one alignment more than needed and gives back the ends. The mask needs an alignment that is
// a power of two. With 0x200000 for both arguments and a mapping at 0x501000, the block starts at
// 0x600000; 0xFF000 bytes go back before it and 0x101000 after it.
std::uint8_t *mapAligned(std::size_t bytes, std::size_t alignment)
{
    void *raw = mmap(nullptr, bytes + alignment, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    auto *start = static_cast<std::uint8_t *>(raw);
    auto *aligned = reinterpret_cast<std::uint8_t *>((reinterpret_cast<std::uintptr_t>(start) + alignment - 1)
                                                     & ~(static_cast<std::uintptr_t>(alignment) - 1));
    if (aligned > start)
        munmap(start, static_cast<std::size_t>(aligned - start));
    const std::size_t tail = alignment - static_cast<std::size_t>(aligned - start);
    if (tail > 0)
        munmap(aligned + bytes, tail);
    return aligned;
}

} // namespace

std::uint8_t *BlockReserve::MapBlock()
{
    std::uint8_t *block = mapAligned(BlockBytes, BlockBytes);
    if (block)
        madvise(block, BlockBytes, MADV_HUGEPAGE);
    return block;
}

BlockReserve &BlockReserve::instance()
{
    static BlockReserve reserve;
    return reserve;
}

std::uint8_t *BlockReserve::Take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    std::uint8_t *block = nullptr;
    if (!ready_.empty()) {
        // Ownership passes to the caller; the destructor unmaps only blocks still in the list.
        block = ready_.back();
        ready_.pop_back();
    }
    wanted_.notify_one();
    return block;
}

BlockReserve::~BlockReserve()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so the thread can't miss it between testing the condition and going
        // to sleep.
        stop_ = true;
    }
    wanted_.notify_one();
    if (thread_.joinable())
        thread_.join();
    for (std::uint8_t *block : ready_)
        munmap(block, BlockBytes);
}

void BlockReserve::run()
{
    const sched_param idle{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wanted_.wait(lock, [this] { return stop_ || ready_.size() < Ahead; });
        if (stop_)
            return;
        // Mapping and touching run unlocked, so Take doesn't wait for them.
        lock.unlock();
        std::uint8_t *block = MapBlock();
        if (block)
            for (std::size_t at = 0; at < BlockBytes; at += 4096)
                block[at] = 0; // one write a page makes the system back it
        lock.lock();
        // The ended thread stays joinable, so Take won't start another and goes on handing out
        // what is left, then null.
        if (!block)
            return; // no memory to spare: blocks are mapped as needed
        ready_.push_back(block);
    }
}
