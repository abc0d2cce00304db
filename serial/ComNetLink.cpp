// SPDX-License-Identifier: MIT
#include "serial/ComNetLink.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kDecodeSlice = 4096;

} // namespace

ComNetLink::ComNetLink(const NetAddress &address, int fd) : address_(address), fd_(fd) {}

ComNetLink::~ComNetLink()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::size_t ComNetLink::Decode(std::uint8_t *bytes, std::size_t count)
{
    if (!Telnet())
        return count;
    // A slice at a time, so that a read of nothing but commands is never
    // held as a million of them.
    std::size_t kept = 0;
    // A read of 10,000 bytes is decoded as slices of 4096, 4096 and 1808.
    for (std::size_t at = 0; at < count; at += kDecodeSlice) {
        const std::size_t length = std::min(kDecodeSlice, count - at);
        const std::size_t data = receiver_.Decode(bytes + at, length, commands_);
        // Closes the gap left by commands in earlier slices. If the first slice keeps 4000 bytes,
        // the second one's data moves from 4096 down to 4000; the ranges can overlap, hence
        // memmove.
        std::memmove(bytes + kept, bytes + at, data);
        kept += data;
        // Plain data takes no lock: only new commands or a changed overlong total are passed on.
        if (commands_.empty() && receiver_.Overlong() == overlongPassed_)
            continue;
        const std::lock_guard hold(foundLock_);
        overlong_ = overlongPassed_ = receiver_.Overlong();
        for (TelnetCommand &command : commands_) {
            if (found_.size() >= MaxFound)
                break;
            // Only the newest queued command is compared, so A, A, B, A is kept as A, B, A and the
            // order survives.
            if (found_.empty() || !(found_.back() == command))
                found_.push_back(std::move(command));
        }
        commands_.clear();
    }
    return kept;
}

std::size_t ComNetLink::Found()
{
    const std::lock_guard hold(foundLock_);
    return found_.size();
}

int ComNetLink::Start(const ComLineSettings &settings, bool dtr, bool rts)
{
    // Kept even when nothing is sent yet: sendLine reads these three once the server has agreed.
    settings_ = settings;
    dtr_ = dtr;
    rts_ = rts;
    if (!Telnet())
        return 0;
    return sendControl(options_.Start());
}

int ComNetLink::sendLine()
{
    std::vector<std::uint8_t> out = ComPortLineRequests(settings_);
    for (const bool dtr : {true, false}) {
        const auto level = ComPortLineLevel(dtr, dtr ? dtr_ : rts_);
        out.insert(out.end(), level.begin(), level.end());
    }
    const auto mask = ComPortModemMask();
    out.insert(out.end(), mask.begin(), mask.end());
    // Keeps Service from sending the full line state on each call. Service clears it while the
    // option is not agreed, so a later agreement sends everything again.
    agreedSent_ = true;
    return sendControl(out);
}

int ComNetLink::Apply(const ComLineSettings &settings)
{
    settings_ = settings;
    if (!Telnet() || !options_.ComPortAgreed())
        return 0;
    return sendControl(ComPortLineRequests(settings_));
}

int ComNetLink::SetLevel(bool dtr, bool on)
{
    (dtr ? dtr_ : rts_) = on;
    if (!Telnet() || !options_.ComPortAgreed())
        return 0;
    return sendControl(ComPortLineLevel(dtr, on));
}

int ComNetLink::Service(ComNetEvents &events)
{
    events = {};
    if (!Telnet())
        return 0;
    std::vector<TelnetCommand> commands;
    {
        const std::lock_guard hold(foundLock_);
        // The swap keeps the lock short; the answers are worked out and sent without holding up
        // the reader.
        commands.swap(found_);
        events.OverlongNow = overlong_ > 0 && !overlongTold_;
    }
    overlongTold_ = overlongTold_ || events.OverlongNow;
    std::vector<std::uint8_t> answers;
    for (const TelnetCommand &command : commands) {
        if (command.Verb == Telnet::SB) {
            if (command.Option == Telnet::ComPortOption)
                TakeComPortAnswer(command.Payload, line_);
            continue;
        }
        // Compared before and after each answer, so only the command that brings the refusal
        // raises the event.
        const bool wasRefused = options_.ComPortRefused();
        const auto answer = options_.Answer(command.Verb, command.Option);
        answers.insert(answers.end(), answer.begin(), answer.end());
        if (!wasRefused && options_.ComPortRefused())
            events.RefusedNow = true;
    }
    // Cleared first, so that below an ETIMEDOUT from the socket itself is told apart from a queue
    // without room.
    queueFull_ = false;
    int error = answers.empty() ? 0 : sendControl(answers);
    if (error == 0) {
        if (options_.ComPortAgreed() && !agreedSent_) {
            error = sendLine();
        } else {
            if (!options_.ComPortAgreed())
                agreedSent_ = false;
            // A deadline of now makes one attempt and does not wait, so Service does not block the
            // GUI thread.
            error = flushPending(Clock::now());
        }
    }
    // A server that takes nothing more is told once, as a write that timed
    // out; the line stays open, as a serial line does.
    if (error == ETIMEDOUT && queueFull_) {
        error = 0;
        // flushPending clears stallTold_ when the queue runs empty, which lets a later stall be
        // told again.
        if (!stallTold_)
            stallTold_ = events.StalledNow = true;
    }
    return error;
}

ComLineSample ComNetLink::Sample() const
{
    return line_.Modem.value_or(ComLineSample{});
}

// Whole sequences only: one that finds no room is dropped, as a write that
// times out (the server has read nothing for as long as the queue took to fill).
int ComNetLink::sendControl(const std::vector<std::uint8_t> &bytes)
{
    // Older bytes go first, so that a sequence sent in part is finished before the next one
    // starts.
    if (const int error = flushPending(Clock::now()); error != 0)
        return error;
    // The limit is 65,536: with 65,530 bytes waiting, a sequence of 6 still fits and one of 10
    // does not.
    queueFull_ = pending_.size() + bytes.size() > MaxQueued;
    if (queueFull_)
        return ETIMEDOUT;
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    return flushPending(Clock::now());
}

int ComNetLink::flushPending(Clock::time_point deadline)
{
    if (pending_.empty())
        return 0;
    const TComWritten sent =
        WriteUntil(fd_, pending_.data(), static_cast<int>(pending_.size()), deadline, true);
    // What the socket did not take stays at the front for the next call.
    pending_.erase(pending_.begin(), pending_.begin() + sent.Count);
    if (pending_.empty())
        stallTold_ = false; // the server reads again
    return sent.Error;
}

TComWritten ComNetLink::Write(const void *buffer, int count, std::int64_t timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto *bytes = static_cast<const std::uint8_t *>(buffer);
    if (!Telnet())
        return WriteUntil(fd_, bytes, count, deadline, true);
    TComWritten done;
    // Waiting control bytes share the caller's deadline. While some remain no data is sent and
    // Count is 0, because data inside a half-sent sequence would be read as part of it.
    done.Error = flushPending(deadline);
    if (done.Error != 0 || !pending_.empty())
        return done;
    encoded_.clear();
    const bool binary = options_.ClientBinary();
    TelnetEncode({bytes, static_cast<std::size_t>(count)}, binary, encoded_);
    const TComWritten sent =
        WriteUntil(fd_, encoded_.data(), static_cast<int>(encoded_.size()), deadline, true);
    done.Error = sent.Error;
    if (static_cast<std::size_t>(sent.Count) == encoded_.size()) {
        done.Count = count;
        return done;
    }
    // A byte whose escape was cut in two counts as written: its second half goes first next time.
    std::size_t at = 0;
    const auto written = static_cast<std::size_t>(sent.Count);
    // Maps encoded bytes sent back to the caller's bytes. Data 41 FF 42 is encoded as 41 FF FF 42;
    // if 2 bytes went out, 41 and FF count as written, and the second FF goes to pending_. That
    // queue is empty here, so the assignment loses nothing.
    for (int index = 0; index < count && at < written; ++index) {
        const std::uint8_t byte = bytes[index];
        // Must agree with TelnetEncode on which bytes take two places, or the count drifts from
        // what was sent.
        const std::size_t length = byte == Telnet::IAC || (byte == Telnet::CR && !binary) ? 2 : 1;
        ++done.Count;
        if (at + length > written)
            pending_.assign(encoded_.begin() + static_cast<std::ptrdiff_t>(written),
                            encoded_.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    return done;
}
