// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Writes blocks of bytes to a file on a thread of its own: the owner fills
// one block while the thread writes the one handed over before, so no write
// holds up the owner longer than the block before it takes.
//
// One thread owns it; the file stays the owner's, to open and to close once
// the writing thread has ended.
class BlockWriter {
public:
    explicit BlockWriter(std::size_t blockBytes);
    ~BlockWriter(); // ends the thread once it has written what it was handed
    BlockWriter(const BlockWriter &) = delete;
    BlockWriter &operator=(const BlockWriter &) = delete;

    // Starts a thread writing to fd. Throws std::system_error when none can be made.
    void Start(int fd);
    // Ends the thread once it has written what it was handed; what is
    // filled but not handed over stays.
    void Stop();
    bool Running() const { return thread_.joinable(); }

    // The block being filled: Room() bytes free at Free(), of which Fill
    // counts those put there. Pages are touched only as they are filled.
    char *Free() { return filling_.get() + filled_; }
    std::size_t Room() const { return blockBytes_ - filled_; }
    void Fill(std::size_t count) { filled_ += count; }
    const char *Filled() const { return filling_.get(); }
    std::size_t FilledBytes() const { return filled_; }
    void Empty() { filled_ = 0; }

    // Hands the filled bytes to the thread, once it is done with the block
    // before. Drops them instead once a write has failed.
    void HandOver();
    // Waits until every block handed over is written: the errno value of the
    // first failed write, else 0.
    int WaitWritten();
    // Called on the writing thread at its first failed write, with the errno value.
    std::function<void(int error)> OnFirstError;

private:
    void writeHandedOver(int fd);

    const std::size_t blockBytes_;
    std::unique_ptr<char[]> filling_;
    std::size_t filled_ = 0;
    // Shared with the writing thread, under mutex_.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::unique_ptr<char[]> handedOver_; // the thread's while full_ is set
    std::size_t handedOverBytes_ = 0;
    bool full_ = false;
    bool quit_ = false;
    int error_ = 0;
    std::thread thread_;
};

// Writes all of data to fd, again after an interruption: the errno value of
// a failure (EIO when nothing could be written), else 0.
int WriteAll(int fd, const char *data, std::size_t length);
