// SPDX-License-Identifier: MIT
#include "input/transfer/XmodemReceiver.h"

#include "input/transfer/XmodemCheck.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <string_view>

namespace {
// Receives files by XMODEM, XMODEM-1K or YMODEM and writes them to disk. Received gathers a block
// byte by byte in frame_, and frameDone checks it: a good one goes on to header or accept, a bad
// one to reject. The method answer queues a reply and restarts the time-out that Tick acts on. In
// YMODEM a header numbered 0 comes before each file, so expectHeader_ and expected_ are set
// together whenever a file starts or ends. Start has to come first, as it opens the XMODEM file
// and asks for the first block.
constexpr int kMaxTries = 10;
constexpr int kCrcStarts = 3; // then XMODEM asks for checksums with NAK
constexpr auto kStartWait = std::chrono::seconds(3);
constexpr auto kBlockWait = std::chrono::seconds(10);
constexpr auto kCharacterWait = std::chrono::seconds(1); // inside a block
constexpr std::size_t kShortBlock = 128;
constexpr std::size_t kLongBlock = 1024;
constexpr int kMaxNewNames = 999;

bool UsableName(const std::string &name)
{
    // The caller has already cut the folders off, so the name holds no slash, and it is empty if
    // the sent path ended in one. Taking each character as unsigned lets bytes from 0x80 up, as in
    // UTF-8 names, pass.
    return !name.empty() && name != "." && name != ".."
           && std::none_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

// A name as a status line can show it: control characters as \xNN.
std::string Visible(const std::string &name)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : name) {
        // As a signed char, a byte from 0x80 up would be negative and count as a control
        // character. Byte 0x1B comes out as \x1B.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
        else
            out += c;
    }
    return out;
}

// The digits of a header's size, when the number fits a file's size.
std::optional<std::uint64_t> SizeOf(std::string_view digits)
{
    constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    std::uint64_t size = 0;
    for (const char c : digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so nothing can overflow. Were the largest size 255, a size of
        // 25 could take a 5 (250 / 10 = 25) but not a 6 (249 / 10 = 24).
        if (size > (kLargest - digit) / 10)
            return std::nullopt;
        size = size * 10 + digit;
    }
    return size;
}
} // namespace

XmodemReceiver::XmodemReceiver(TransferProtocol protocol, std::string path)
    : protocol_(protocol)
    , path_(std::move(path))
    , ymodem_(protocol == TransferProtocol::Ymodem)
{
    // Data blocks count from 1; number 0 is the YMODEM header.
    expected_ = ymodem_ ? 0 : 1;
    expectHeader_ = ymodem_;
}

void XmodemReceiver::Start(TransferTime now)
{
    if (!ymodem_) {
        const std::size_t slash = path_.rfind('/');
        fileName_ = TransferFileName(path_);
        // "a/b.bin" is split into "a" and "b.bin". For "/b.bin" the folder is empty, and the slash
        // openNewFile adds makes the path whole again.
        if (!openNewFile(slash == std::string::npos ? std::string(".") : path_.substr(0, slash), fileName_))
            return;
    }
    status_ = kReceiverWaiting;
    startTries_ = 1;
    Offer(TransferByte::CrcStart);
    deadline_ = now + kStartWait;
}

void XmodemReceiver::Sent(std::size_t count, TransferTime /*now*/)
{
    Consume(count);
}

void XmodemReceiver::answer(std::uint8_t byte, TransferTime now)
{
    Offer(byte);
    deadline_ = now + kBlockWait;
}

void XmodemReceiver::Received(std::span<const std::uint8_t> bytes, TransferTime now)
{
    for (const std::uint8_t byte : bytes) {
        if (!Running())
            return;
        // Inside a block every byte is data, so values equal to CAN or EOT have no meaning there.
        if (inBlock_) {
            frame_.push_back(byte);
            if (frame_.size() == frameLength_) {
                inBlock_ = false;
                if (Cancelling()) { // in place of this block's answer
                    EndCancelled();
                    return;
                }
                frameDone(now);
            }
            continue;
        }
        // Has to see every byte between blocks, because any other byte breaks a pair of CANs.
        if (TakeCan(byte))
            continue;
        // The sender waits for an answer here. Ending now keeps eot from completing a file the
        // user has cancelled.
        if (Cancelling() && byte == TransferByte::Eot) {
            EndCancelled();
            return;
        }
        if (byte == TransferByte::Soh || byte == TransferByte::Stx) {
            inBlock_ = true;
            frame_.assign(1, byte);
            // Start byte, number and its complement, then data and check: a short block is 133
            // bytes with a CRC and 132 with a checksum, a long one 1029 or 1028. Tick changes crc_
            // only outside a block, so frameDone splits the frame the same way.
            frameLength_ = 3 + (byte == TransferByte::Soh ? kShortBlock : kLongBlock) + (crc_ ? 2 : 1);
        } else if (byte == TransferByte::Eot) {
            eot(now);
        }
        // Anything else between blocks is line noise.
    }
    // Each call that leaves a block unfinished restarts the one-second wait, so a slow block is
    // fine as long as its bytes keep coming.
    if (Running() && inBlock_)
        deadline_ = now + kCharacterWait;
}

void XmodemReceiver::Tick(TransferTime now)
{
    if (!Running() || now < deadline_)
        return;
    if (Cancelling()) { // the sender waits for an answer by now
        EndCancelled();
        return;
    }
    if (inBlock_) { // the rest of the block did not come
        // Bytes that come later are then looked at as the start of a block again.
        inBlock_ = false;
        reject(now);
        return;
    }
    if (!started_) {
        if (startTries_ >= kMaxTries) {
            Fail(std::string(kTransferNoAnswer), true);
            return;
        }
        ++startTries_;
        // Start sent the first 'C', so the second and third requests are 'C' too and the fourth is
        // a NAK. YMODEM stays with 'C'. After ten requests, three seconds apart, the transfer
        // fails.
        if (!ymodem_ && startTries_ > kCrcStarts)
            crc_ = false;
        Offer(crc_ ? TransferByte::CrcStart : TransferByte::Nak);
        deadline_ = now + kStartWait;
        return;
    }
    if (expectHeader_) { // YMODEM: the next header is asked for with 'C'
        if (++tries_ >= kMaxTries) {
            Fail(std::string(kTransferNoAnswer), true);
            return;
        }
        answer(TransferByte::CrcStart, now);
        return;
    }
    reject(now);
}

void XmodemReceiver::reject(TransferTime now)
{
    // Counts failures in a row, since frameDone clears tries_ on each new good block. Nine are
    // answered with NAK and the tenth ends the transfer.
    if (++tries_ >= kMaxTries) {
        Fail(std::string(kTransferNoAnswer), true);
        return;
    }
    ++progress_.retries;
    answer(TransferByte::Nak, now);
}

void XmodemReceiver::frameDone(TransferTime now)
{
    const std::uint8_t number = frame_[1];
    const std::size_t size = frame_.size() - 3 - (crc_ ? 2 : 1);
    const auto data = std::span<const std::uint8_t>(frame_).subspan(3, size);
    // The number and its complement add up to 0xFF, as 0x05 and 0xFA do.
    bool good = static_cast<std::uint8_t>(number + frame_[2]) == 0xFF;
    if (crc_) {
        const std::uint16_t crc = XmodemCrc16(data);
        good = good && frame_[3 + size] == (crc >> 8) && frame_[4 + size] == (crc & 0xFF);
    } else {
        good = good && frame_[3 + size] == XmodemChecksum(data);
    }
    if (!good) {
        reject(now);
        return;
    }
    // Numbers are one byte and wrap, so the block before 0 is 255. Without started_, a block 0 at
    // the start of XMODEM would pass for a repeat and be acknowledged.
    if (started_ && number == static_cast<std::uint8_t>(expected_ - 1)) {
        // Sent again because our answer was lost: answer again, keep nothing.
        answer(TransferByte::Ack, now);
        // A repeated header needs the same two bytes that header() sent: the sender waits for the
        // 'C' before its data.
        if (ymodem_ && number == 0 && !expectHeader_)
            Offer(TransferByte::CrcStart);
        return;
    }
    if (number != expected_) {
        reject(now);
        return;
    }
    started_ = true;
    tries_ = 0;
    if (expectHeader_) {
        header(data, now);
        return;
    }
    accept(data);
    // A failed write has already ended the transfer, and an ACK would land behind its cancel
    // bytes.
    if (!Running())
        return;
    ++expected_;
    answer(TransferByte::Ack, now);
}

void XmodemReceiver::accept(std::span<const std::uint8_t> data)
{
    if (!ymodem_) {
        status_ = std::string(kReceiverReceiving) + fileName_;
        // Writes the block before this one. The newest stays in held_, because only an EOT tells
        // that it was the last and that its padding can be cut.
        if (!write(held_))
            return;
        held_.assign(data.begin(), data.end());
        progress_.bytesDone += data.size();
        ++progress_.blocksDone;
        return;
    }
    std::size_t keep = data.size();
    // Cuts the padding by the size in the header: a file of 300 bytes in short blocks keeps 128,
    // 128 and 44.
    if (sizeKnown_)
        keep = static_cast<std::size_t>(std::min<std::uint64_t>(keep, fileSize_ - fileWritten_));
    if (!write(data.first(keep)))
        return;
    fileWritten_ += keep;
    progress_.bytesDone = earlierFiles_ + fileWritten_;
    ++progress_.blocksDone;
    if (sizeKnown_) {
        const std::uint64_t left = fileSize_ - fileWritten_;
        // Worked out anew after each block, as the sender may change the block size. For 1500
        // bytes, the first long block leaves 476, which is one more block, so the total is 2.
        progress_.blocksTotal =
            progress_.blocksDone + static_cast<std::uint32_t>((left + data.size() - 1) / data.size());
    }
}

bool XmodemReceiver::write(std::span<const std::uint8_t> data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        // A write may take only part of the data, so the loop goes on from where it stopped.
        const ssize_t n = ::write(file_.Get(), data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            Fail(TransferFileError(kTransferCannotWrite, filePath_, errno), true);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void XmodemReceiver::eot(TransferTime now)
{
    if (!ymodem_) {
        // The last block's padding is cut: XMODEM carries no size.
        while (!held_.empty() && held_.back() == TransferByte::Sub) {
            // Three short blocks with 84 padding bytes at the end go from 384 bytes to 300.
            held_.pop_back();
            --progress_.bytesDone;
        }
        if (!write(held_))
            return;
        // Queued only after the last write went well. Succeed leaves the output alone, so the ACK
        // still reaches the sender.
        Offer(TransferByte::Ack);
        progress_.filesDone = 1;
        progress_.bytesTotal = progress_.bytesDone;
        progress_.blocksTotal = progress_.blocksDone;
        std::string text =
            std::string(kTransferReceived) + TransferNameAndSize(fileName_, progress_.bytesDone);
        if (renamed_)
            text += std::string(kReceiverSavedAs) + writtenName_ + std::string(kReceiverKeptExisting);
        Succeed(std::move(text));
        return;
    }
    // No file is open between headers, so there is nothing for this EOT to end.
    if (expectHeader_)
        return;
    // YMODEM: the first EOT is refused, to be sure it was not noise.
    if (!eotSeen_) {
        eotSeen_ = true;
        answer(TransferByte::Nak, now);
        return;
    }
    // Has to follow the last write, which would change the time again, and come before the close,
    // as it needs the descriptor.
    if (fileTime_) {
        // The file keeps the time the sender gave, as other receivers do.
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(*fileTime_), 0}};
        ::futimens(file_.Get(), times);
    }
    file_.Close();
    ++progress_.filesDone;
    // Later files add to this sum, so the bytes done grow over the whole batch.
    earlierFiles_ += fileWritten_;
    progress_.bytesDone = progress_.bytesTotal = earlierFiles_;
    expectHeader_ = true;
    expected_ = 0;
    eotSeen_ = false;
    answer(TransferByte::Ack, now);
    Offer(TransferByte::CrcStart);
}

void XmodemReceiver::header(std::span<const std::uint8_t> data, TransferTime now)
{
    // The name ends at the first zero byte, and the size and time follow it as text. With no zero
    // in the block, all of it is the name and both fields are missing.
    const auto end = std::find(data.begin(), data.end(), std::uint8_t{0});
    const std::string sent(data.begin(), end);
    if (sent.empty()) { // the batch is over
        Offer(TransferByte::Ack);
        finishBatch();
        return;
    }
    // Only the last part is used, so "src/a.txt" is saved as "a.txt" in the chosen folder.
    fileName_ = TransferFileName(sent);
    if (!UsableName(fileName_)) {
        Fail(std::string(kReceiverRefusedName) + Visible(sent), true);
        return;
    }
    // Cleared for each file, or one without these fields would take over those of the file before
    // it.
    sizeKnown_ = false;
    fileSize_ = 0;
    fileTime_.reset();
    if (end != data.end()) {
        const auto first = end + 1;
        auto digit = first;
        while (digit != data.end() && *digit >= '0' && *digit <= '9')
            ++digit;
        // A size that does not fit is no size, as a missing one: the file keeps what comes.
        if (const auto size = SizeOf(std::string(first, digit)); digit != first && size) {
            // A size of 0 that was sent is known too, and accept then keeps nothing. With no
            // digits the size stays unknown and whole blocks are kept.
            sizeKnown_ = true;
            fileSize_ = *size;
        }
        // Then, optionally, the time of the last change in octal seconds.
        if (digit != data.end() && *digit == ' ') {
            std::int64_t seconds = 0;
            bool any = false;
            // The limit is tested before each digit is added, so seconds stays below 2^43 and
            // cannot overflow. The digits "17" give 1 * 8 + 7 = 15.
            for (++digit;
                 digit != data.end() && *digit >= '0' && *digit <= '7' && seconds < (std::int64_t{1} << 40);
                 ++digit) {
                seconds = seconds * 8 + (*digit - '0');
                any = true;
            }
            if (any && seconds > 0)
                fileTime_ = seconds;
        }
    }
    // A leading dot would make a hidden file (a shell's start-up file, say).
    const bool hidden = fileName_.front() == '.';
    if (!openNewFile(path_, hidden ? '_' + fileName_.substr(1) : fileName_))
        return;
    // Stays set for the rest of the batch, as renamed_ does, because finishBatch reports on all
    // files together.
    undotted_ = undotted_ || hidden;
    fileWritten_ = 0;
    status_ = std::string(kReceiverReceiving) + fileName_;
    if (writtenName_ != fileName_)
        status_ += std::string(kReceiverSavedAs) + writtenName_;
    progress_.bytesTotal = earlierFiles_ + fileSize_;
    expectHeader_ = false;
    expected_ = 1;
    // The ACK accepts the header, and the 'C' after it asks for the file's first data block.
    answer(TransferByte::Ack, now);
    Offer(TransferByte::CrcStart);
}

// Creates name in folder, or NAME.1, NAME.2, ... beside a file of that
// name, which is never overwritten.
bool XmodemReceiver::openNewFile(const std::string &folder, const std::string &name)
{
    writtenName_ = name;
    for (int attempt = 0;; ++attempt) {
        if (attempt > 0)
            writtenName_ = name + '.' + std::to_string(attempt);
        filePath_ = folder + '/' + writtenName_;
        // O_EXCL makes the check and the creation one step, so a file that appears in between is
        // not overwritten either.
        file_ = FileHandle(::open(filePath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file_.IsOpen())
            break;
        // Only a taken name is worth another try. After the plain name, .1 to .999 are tried;
        // then, as with any other error, the transfer fails.
        if (errno != EEXIST || attempt == kMaxNewNames) {
            Fail(TransferFileError(kTransferCannotWrite, filePath_, errno), true);
            return false;
        }
    }
    renamed_ = renamed_ || writtenName_ != name;
    return true;
}

void XmodemReceiver::finishBatch()
{
    std::string text = std::string(kTransferReceived);
    // The empty header that ends a batch leaves fileName_ and writtenName_ alone, so they still
    // name the one file. A batch with no files takes the other branch.
    if (progress_.filesDone == 1) {
        text += TransferNameAndSize(fileName_, earlierFiles_);
        if (renamed_ || undotted_)
            text += std::string(kReceiverSavedAs) + writtenName_;
        if (renamed_)
            text += kReceiverKeptExisting;
        if (undotted_)
            text += (renamed_ ? "; " : ": ") + std::string(kReceiverHiddenName);
    } else {
        text += std::to_string(progress_.filesDone) + std::string(kReceiverFiles)
                + std::to_string(earlierFiles_) + " bytes)";
        if (renamed_)
            text += kReceiverRenamed;
        if (undotted_)
            text += kReceiverHiddenNames;
    }
    Succeed(std::move(text));
}
