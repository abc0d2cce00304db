// SPDX-License-Identifier: MIT
#include "serial/ComNetLink.h"

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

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
    std::vector<TelnetCommand> commands;
    const std::size_t kept = receiver_.Decode(bytes, count, commands);
    if (!commands.empty()) {
        const std::lock_guard hold(foundLock_);
        std::move(commands.begin(), commands.end(), std::back_inserter(found_));
    }
    return kept;
}

int ComNetLink::Start(const ComLineSettings &settings, bool dtr, bool rts)
{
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

int ComNetLink::Service(bool *refusedNow)
{
    *refusedNow = false;
    if (!Telnet())
        return 0;
    std::vector<TelnetCommand> commands;
    {
        const std::lock_guard hold(foundLock_);
        commands.swap(found_);
    }
    std::vector<std::uint8_t> answers;
    for (const TelnetCommand &command : commands) {
        if (command.Verb == Telnet::SB) {
            if (command.Option == Telnet::ComPortOption)
                TakeComPortAnswer(command.Payload, line_);
            continue;
        }
        const bool wasRefused = options_.ComPortRefused();
        const auto answer = options_.Answer(command.Verb, command.Option);
        answers.insert(answers.end(), answer.begin(), answer.end());
        if (!wasRefused && options_.ComPortRefused())
            *refusedNow = true;
    }
    if (!answers.empty()) {
        if (const int error = sendControl(answers); error != 0)
            return error;
    }
    if (options_.ComPortAgreed() && !agreedSent_)
        return sendLine();
    if (!options_.ComPortAgreed())
        agreedSent_ = false;
    return flushPending(Clock::now());
}

ComLineSample ComNetLink::Sample() const
{
    return line_.Modem.value_or(ComLineSample{});
}

int ComNetLink::sendControl(const std::vector<std::uint8_t> &bytes)
{
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    return flushPending(Clock::now());
}

int ComNetLink::flushPending(Clock::time_point deadline)
{
    if (pending_.empty())
        return 0;
    const TComWritten sent =
        WriteUntil(fd_, pending_.data(), static_cast<int>(pending_.size()), deadline, true);
    pending_.erase(pending_.begin(), pending_.begin() + sent.Count);
    return sent.Error;
}

TComWritten ComNetLink::Write(const void *buffer, int count, std::int64_t timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto *bytes = static_cast<const std::uint8_t *>(buffer);
    if (!Telnet())
        return WriteUntil(fd_, bytes, count, deadline, true);
    TComWritten done;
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
    for (int index = 0; index < count && at < written; ++index) {
        const std::uint8_t byte = bytes[index];
        const std::size_t length = byte == Telnet::IAC || (byte == Telnet::CR && !binary) ? 2 : 1;
        ++done.Count;
        if (at + length > written)
            pending_.assign(encoded_.begin() + static_cast<std::ptrdiff_t>(written),
                            encoded_.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    return done;
}
