// SPDX-License-Identifier: MIT
#include "input/transfer/RawSender.h"

#include <algorithm>
#include <cerrno>

namespace {
// Unpaced, large pieces let the driver keep the line full.
constexpr std::size_t kUnpacedChunk = 64 * 1024;
} // namespace

RawSender::RawSender(std::string path, RawPacing pacing)
    : path_(std::move(path))
    , name_(TransferFileName(path_))
    , pacing_(pacing)
{
    // The block size is a divisor in the block counts, and a paced read of 0 bytes would look like
    // the end of the file in offerNext.
    pacing_.blockSize = std::max(1, pacing_.blockSize);
    pacing_.pauseMs = std::max(0, pacing_.pauseMs);
}

void RawSender::Start(TransferTime /*now*/)
{
    struct stat info {};
    if (!OpenToSend(file_, path_, info))
        return;
    const auto block = static_cast<std::uint64_t>(pacing_.blockSize);
    // Rounds up, so a short last block counts: 2500 bytes in blocks of 1024 give 3523 / 1024 = 3.
    progress_.blocksTotal = static_cast<std::uint32_t>((progress_.bytesTotal + block - 1) / block);
    status_ = std::string(kRawSending) + name_;
    offerNext();
}

void RawSender::Received(std::span<const std::uint8_t> /*bytes*/, TransferTime /*now*/) {}

// Runs only when the output is empty, so one buffer's worth at most is queued.
void RawSender::offerNext()
{
    const std::size_t want =
        pacing_.pauseMs == 0 ? kUnpacedChunk : static_cast<std::size_t>(pacing_.blockSize);
    buffer_.resize(want);
    std::size_t got = 0;
    while (got < want) {
        // A read may return less than asked for. Reading on until the buffer is full leaves only
        // the file's last piece short.
        const ssize_t n = ::read(file_.Get(), buffer_.data() + got, want - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            Fail(TransferFileError(kTransferCannotRead, path_, errno), false);
            return;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    // Reading nothing is the one sign of success. An empty file gets here straight from Start.
    if (got == 0) {
        progress_.bytesTotal = progress_.bytesDone; // the file may have shrunk meanwhile
        updateBlocks();
        Succeed(std::string(kTransferSent) + TransferNameAndSize(name_, progress_.bytesDone));
        return;
    }
    Offer(std::span<const std::uint8_t>(buffer_.data(), got));
}

void RawSender::updateBlocks()
{
    const auto block = static_cast<std::uint64_t>(pacing_.blockSize);
    progress_.blocksDone = static_cast<std::uint32_t>((progress_.bytesDone + block - 1) / block);
}

void RawSender::Sent(std::size_t count, TransferTime now)
{
    if (!Running())
        return;
    const std::size_t before = Output().size();
    // Has to be counted before Consume changes the size of the output.
    progress_.bytesDone += std::min(count, before);
    updateBlocks();
    if (!Consume(count))
        return;
    if (pacing_.pauseMs == 0) {
        offerNext();
        return;
    }
    // The pause follows the block; after the last one there is nothing to wait for.
    if (progress_.bytesDone >= progress_.bytesTotal) {
        offerNext();
        return;
    }
    // The pause runs from the moment the whole block is reported written. The output stays empty
    // until Tick.
    deadline_ = now + std::chrono::milliseconds(pacing_.pauseMs);
}

void RawSender::Tick(TransferTime now)
{
    if (!Running() || now < deadline_)
        return;
    // Cleared first, so that Tick is not due again while the next block is being written.
    deadline_ = TransferTime::max();
    offerNext();
}
