// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

// The reading thread's name, as tools that list threads show it.
inline constexpr char ComReaderThreadName[] = "oxa-serial-rx";

// Reads an open serial device on a thread of its own into a ring, so the line
// is drained at its own pace while the GUI thread shows what came; the GUI
// thread takes the bytes from the ring. When the ring is full the thread stops
// reading until bytes are taken, so they wait in the device and none is lost.
//
// One thread takes: Take, Waiting, Discard, Error and WakeFd belong to it.
class ComReader {
public:
    ComReader();
    ~ComReader();
    ComReader(const ComReader &) = delete;
    ComReader &operator=(const ComReader &) = delete;

    // Runs on the reading thread over each read's bytes in place: keeps the
    // data at the front and returns its length (a network line's Telnet
    // commands are taken out this way).
    using Filter = std::function<std::size_t(std::uint8_t *bytes, std::size_t count)>;
    // Starts reading fd, with an empty ring. Throws std::system_error when no
    // thread or event descriptor can be made. Does nothing while running.
    // zeroReadEnds: a read of nothing is the peer's end (a socket), not a
    // quiet line (a tty read with VMIN 0).
    void Start(int fd, Filter filter = {}, bool zeroReadEnds = false);
    // Stops reading and waits for the thread; the ring keeps what was read.
    void Stop();
    bool Running() const { return thread_.joinable(); }

    // Readable once bytes have come or reading has ended, until Rest.
    int WakeFd() const { return wakeGui_; }
    // Moves up to room bytes out of the ring; 0 when it is empty.
    std::size_t Take(std::uint8_t *into, std::size_t room);
    // The taker found the ring empty and waits for WakeFd: the wake-up it
    // had is spent, unless bytes it was for came meanwhile or reading has
    // ended. Bytes that come later wake it within a millisecond.
    void Rest();
    std::size_t Waiting() const;
    // Prompt: the taker is woken for every read, not for a batch. For a
    // dialogue of short answers (a file transfer's acknowledgements), where a
    // millisecond's batching would cost one per exchange. Any thread.
    void SetPrompt(bool prompt) { prompt_.store(prompt); }
    bool Prompt() const { return prompt_.load(); }
    // Drops what the ring holds; only while stopped.
    void Discard();
    // The errno value that ended reading (EIO for a hang-up), once every byte
    // read before it has been taken; 0 until then.
    int Error() const;

private:
    void run(int fd, const Filter &filter, bool zeroReadEnds);
    void publish(std::size_t count);
    void finish(int error);
    void signalGui();
    // Bytes put in since the GUI thread was last woken; the reading thread's.
    std::size_t unsignaled() const
    {
        return static_cast<std::size_t>(head_.load(std::memory_order_relaxed)
                                        - signaledHead_.load(std::memory_order_relaxed));
    }
    void waitForRoom();
    static void signal(int eventFd);
    static void drain(int eventFd);

    std::size_t capacity_;
    std::unique_ptr<std::uint8_t[]> ring_;
    // Counts of bytes ever put in and taken out; their difference is held.
    std::atomic<std::uint64_t> head_{0};
    std::atomic<std::uint64_t> tail_{0};
    std::atomic<std::uint64_t> signaledHead_{0}; // the head when the GUI thread was last woken
    std::atomic<bool> stop_{false};
    std::atomic<bool> roomWanted_{false};
    std::atomic<bool> prompt_{false};
    std::atomic<int> error_{0};
    using Clock = std::chrono::steady_clock;
    // For the bytes not yet told of: when the first came, and when the GUI
    // thread must be woken for them.
    Clock::time_point firstUnsignaledAt_;
    Clock::time_point signalBy_;
    int wakeGui_ = -1;    // the thread tells the GUI thread: bytes came, or reading ended
    int wakeReader_ = -1; // the GUI thread tells the thread: room was made, or stop
    std::thread thread_;
};
