// SPDX-License-Identifier: MIT
#include "common/BlockWriter.h"

#include <cerrno>

#include <unistd.h>

int WriteAll(int fd, const char *data, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written > 0) {
            data += written;
            length -= static_cast<std::size_t>(written);
        } else if (written == 0) {
            // A zero return sets no errno, and retrying it could loop forever.
            return EIO;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

BlockWriter::BlockWriter(std::size_t blockBytes)
    : blockBytes_(blockBytes)
    , filling_(std::make_unique_for_overwrite<char[]>(blockBytes))
{
}

BlockWriter::~BlockWriter()
{
    Stop();
}

void BlockWriter::Start(int fd)
{
    if (Running())
        return;
    // The second block is allocated at the first Start and kept for later ones.
    if (!handedOver_)
        handedOver_ = std::make_unique_for_overwrite<char[]>(blockBytes_);
    // No thread runs yet, so these need no lock; an error from an earlier run is forgotten.
    full_ = quit_ = false;
    error_ = 0;
    thread_ = std::thread([this, fd] { writeHandedOver(fd); });
}

void BlockWriter::Stop()
{
    if (!Running())
        return;
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void BlockWriter::HandOver()
{
    if (filled_ == 0)
        return;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !full_; });
        if (error_ == 0) {
            // Swapping the pointers copies no bytes; full_ is false here, so the thread is not
            // reading handedOver_.
            std::swap(filling_, handedOver_);
            handedOverBytes_ = filled_;
            full_ = true;
        }
    }
    filled_ = 0;
    changed_.notify_all();
}

int BlockWriter::WaitWritten()
{
    if (!Running())
        return 0;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !full_; });
    return error_;
}

void BlockWriter::writeHandedOver(int fd)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return full_ || quit_; });
        // quit_ ends the loop only when full_ is clear, so a block handed over before Stop is
        // still written.
        if (!full_)
            return;
        // The write runs unlocked so the owner can go on filling; full_ stays set meanwhile, which
        // keeps HandOver from swapping the block away.
        lock.unlock();
        const int error = WriteAll(fd, handedOver_.get(), handedOverBytes_);
        lock.lock();
        full_ = false;
        const bool first = error != 0 && error_ == 0;
        if (first)
            error_ = error;
        changed_.notify_all();
        if (first && OnFirstError) {
            // Unlocked, so a slow callback does not hold up an owner that needs mutex_.
            lock.unlock();
            OnFirstError(error);
            lock.lock();
        }
    }
}
