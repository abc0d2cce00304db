// SPDX-License-Identifier: MIT
#include "input/transfer/EngineBase.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// Keeps the output queue and the ways to end that the engines share. Offer appends bytes, Output
// shows the part not yet written, and Consume moves a start index past what was written. Every end
// sets the state and the status text and then calls Release, so that files get closed. A failure
// or a cancel throws away what was queued, while a success keeps it, so that a last answer still
// goes out.
std::string TransferNameAndSize(std::string_view name, std::uint64_t bytes)
{
    return std::string(name) + " (" + std::to_string(bytes) + " bytes)";
}

std::string TransferFileName(std::string_view path)
{
    const std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string TransferFileError(std::string_view lead, std::string_view path, int errorNumber)
{
    return std::string(lead) + std::string(path) + ": " + std::strerror(errorNumber);
}

std::span<const std::uint8_t> TransferEngineBase::Output() const
{
    return std::span<const std::uint8_t>(output_).subspan(outputStart_);
}

TransferTime TransferEngineBase::Deadline() const
{
    // An ended engine wants no more ticks, whatever deadline_ still holds.
    return Running() ? deadline_ : TransferTime::max();
}

void TransferEngineBase::Cancel()
{
    // A second Cancel while the first one waits changes nothing, and one after the end cannot
    // replace the final state.
    if (!Running() || cancelling_)
        return;
    // CANs written in the middle of a block are read as its data and lost:
    // the device hears them only where a block starts or an answer is due.
    if (CancelTellsDevice() && !CancelAtOnce()) {
        cancelling_ = true;
        status_ = kTransferCancelling;
        return;
    }
    EndCancelled();
}

void TransferEngineBase::EndCancelled()
{
    // Must come before OfferCancel, or the cancel bytes would be dropped with the rest.
    ForgetOutput();
    if (CancelTellsDevice())
        OfferCancel();
    state_ = TransferState::Cancelled;
    status_ = kTransferCancelled;
    Release();
}

void TransferEngineBase::Offer(std::span<const std::uint8_t> bytes)
{
    // Growing the vector can move its bytes, so a span taken from Output() earlier must not be
    // used after this.
    output_.insert(output_.end(), bytes.begin(), bytes.end());
}

void TransferEngineBase::Offer(std::uint8_t byte)
{
    output_.push_back(byte);
}

void TransferEngineBase::ForgetOutput()
{
    output_.clear();
    outputStart_ = 0;
}

bool TransferEngineBase::Consume(std::size_t count)
{
    // A count above what is left is cut to it: with 10 bytes queued, start 4 and count 100, the
    // start moves by 6 to 10 and the queue is cleared.
    outputStart_ += std::min(count, output_.size() - outputStart_);
    if (outputStart_ < output_.size())
        return false;
    ForgetOutput();
    return true;
}

void TransferEngineBase::OfferCancel()
{
    // As lrzsz does: enough CANs to get through a block being read, then
    // backspaces that erase them where a shell listens.
    for (int i = 0; i < 8; ++i)
        Offer(TransferByte::Can);
    for (int i = 0; i < 8; ++i)
        Offer(TransferByte::Backspace);
}

void TransferEngineBase::Succeed(std::string text)
{
    state_ = TransferState::Succeeded;
    status_ = std::move(text);
    Release();
}

void TransferEngineBase::Fail(std::string text, bool cancel)
{
    // Whatever was still to go is void now.
    ForgetOutput();
    if (cancel)
        OfferCancel();
    state_ = TransferState::Failed;
    status_ = std::move(text);
    Release();
}

bool TransferEngineBase::TakeCan(std::uint8_t byte)
{
    if (byte != TransferByte::Can) {
        lastWasCan_ = false;
        return false;
    }
    // Only CANs next to each other count, as another byte resets lastWasCan_ above. The caller
    // still gets true here and has to check Running() before it goes on.
    if (lastWasCan_)
        Fail(std::string(kTransferDeviceCancelled), false);
    lastWasCan_ = true;
    return true;
}

bool TransferEngineBase::OpenToSend(FileHandle &file, const std::string &path, struct stat &info)
{
    file = FileHandle(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    info = {};
    // The size is asked of the open descriptor, not of the path, so it belongs to the very file
    // that will be read.
    if (!file.IsOpen() || ::fstat(file.Get(), &info) != 0) {
        Fail(TransferFileError(kTransferCannotRead, path, errno), false);
        return false;
    }
    progress_.bytesTotal = static_cast<std::uint64_t>(info.st_size);
    return true;
}
