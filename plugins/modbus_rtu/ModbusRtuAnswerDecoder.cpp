// SPDX-License-Identifier: MIT
#include "ModbusRtuAnswerDecoder.h"

#include "ModbusRtuCrc.h"

#include <algorithm>

namespace modbus_rtu {

namespace {

constexpr size_t NeedMore = 0;
constexpr size_t NoFrame = SIZE_MAX;

// What a slave echoes to a write is a request it accepted: a coil value
// FF 00 or 00 00, a quantity within the command's limits.
bool EchoFieldsValid(const Command &command, const uint8_t *bytes)
{
    const unsigned address = unsigned(bytes[2]) << 8 | bytes[3];
    const unsigned second = unsigned(bytes[4]) << 8 | bytes[5];
    switch (command.kind) {
    case RequestKind::WriteSingleCoil:
        return second == CoilOn || second == CoilOff;
    case RequestKind::WriteMultipleCoils:
    case RequestKind::WriteMultipleRegisters:
        return second >= 1 && second <= unsigned(QuantityRuleOf(command).maximum)
               && address + second <= 0x10000;
    default:
        return true;
    }
}

// The length of the answer that would begin at bytes, as far as the bytes
// there tell it: NoFrame when they begin no answer, NeedMore when the length
// is not known yet.
size_t AnswerLength(const uint8_t *bytes, size_t available)
{
    if (available < 1)
        return NeedMore;
    if (bytes[0] < 1 || bytes[0] > MaxUnitAddress)
        return NoFrame;
    if (available < 2)
        return NeedMore;
    const uint8_t functionCode = bytes[1];
    if (functionCode & 0x80) {
        if (!FindCommand(functionCode & 0x7F))
            return NoFrame;
        // Exception codes run from 01 (illegal function) to 0B (gateway target failed).
        if (available >= 3 && (bytes[2] < 0x01 || bytes[2] > 0x0B))
            return NoFrame;
        return 5;
    }
    const Command *command = FindCommand(functionCode);
    if (!command)
        return NoFrame;
    if (!IsRead(command->kind)) {
        if (available >= 6 && !EchoFieldsValid(*command, bytes))
            return NoFrame;
        return 8; // slave, code, address, quantity or value, CRC
    }
    if (available < 3)
        return NeedMore;
    const size_t byteCount = bytes[2];
    const size_t most = DataByteCount(command->kind, size_t(QuantityRuleOf(*command).maximum));
    if (byteCount < 1 || byteCount > most || (command->kind == RequestKind::ReadRegisters && byteCount % 2))
        return NoFrame;
    return 3 + byteCount + 2;
}

} // namespace

void AnswerDecoder::ExpectAnswerTo(const Bytes &request)
{
    const Command *command = request.size() >= 6 ? FindCommand(request[1]) : nullptr;
    if (!command || request[0] == 0) {
        expected_.reset(); // a broadcast: no slave answers it
        return;
    }
    const unsigned quantity = unsigned(request[4]) << 8 | request[5];
    const int byteCount = IsRead(command->kind) ? int(DataByteCount(command->kind, quantity)) : -1;
    expected_ = ExpectedAnswer{request[0], command->functionCode, byteCount};
}

bool AnswerDecoder::BeginsExpectedAnswer(const uint8_t *bytes, size_t available) const
{
    if (!expected_ || bytes[0] != expected_->slave)
        return false;
    if (available < 2 || bytes[1] == (expected_->functionCode | 0x80))
        return true;
    if (bytes[1] != expected_->functionCode)
        return false;
    return available < 3 || expected_->byteCount < 0 || bytes[2] == expected_->byteCount;
}

size_t AnswerDecoder::FindLaterAnswer(const uint8_t *start, size_t available) const
{
    // Frames that were complete at the last look have been checked already.
    for (size_t at = 1; at < available; ++at) {
        const size_t length = AnswerLength(start + at, available - at);
        if (length != NoFrame && length != NeedMore && at + length <= available
            && at + length > lookaheadChecked_ && CrcMatches(start + at, length))
            return at;
    }
    return 0;
}

bool AnswerDecoder::HeadIsAnswer(const uint8_t *start, size_t available) const
{
    return afterAnswer_ || BeginsExpectedAnswer(start, available);
}

size_t AnswerDecoder::Scan(const uint8_t *bytes, size_t size, Result &result, bool keep)
{
    size_t head = 0;
    while (head < size) {
        const uint8_t *start = bytes + head;
        const size_t available = size - head;
        const size_t length = AnswerLength(start, available);
        if (length == NoFrame) {
            Skipped(NoModbusAnswer, result);
            ++head;
        } else if (length != NeedMore && length <= available) {
            if (!CrcMatches(start, length)) {
                Skipped(CrcError, result);
                ++head;
                continue;
            }
            if (keep)
                kept_.insert(kept_.end(), start, start + length);
            else
                result.Add(start, length);
            head += length;
            lookaheadChecked_ = 0;
            runReported_ = false;
            afterAnswer_ = true;
        } else if (HeadIsAnswer(start, available)) {
            // Where one answer ended the next begins, and an answer to the
            // request sent is what the slave says next: either is whole only
            // when all its bytes are here, and a run inside it that looks
            // like a frame is its data.
            break;
        } else {
            // Anything else may be noise that only looks like the start of a
            // long answer: a complete good frame further on proves it is, and
            // must not wait behind it.
            const size_t goodAt = FindLaterAnswer(start, available);
            if (!goodAt) {
                lookaheadChecked_ = available;
                break;
            }
            Skipped(NoModbusAnswer, result);
            head += goodAt;
        }
    }
    return head;
}

size_t AnswerDecoder::HeldBytesWanted() const
{
    if (!HeadIsAnswer(pending_.data(), pending_.size()))
        return SIZE_MAX; // the look-ahead searches all there is
    const size_t length = AnswerLength(pending_.data(), pending_.size());
    return length == NeedMore ? 1 : length - pending_.size();
}

AnswerDecoder::Result AnswerDecoder::Feed(const uint8_t *data, size_t count)
{
    Result result;
    // An answer begun in an earlier block is completed in the decoder's own
    // memory, taking from the new bytes only what it lacks; the rest is
    // decoded where it lies.
    kept_.clear();
    size_t used = 0;
    while (!pending_.empty() && used < count) {
        const size_t taken = std::min(count - used, HeldBytesWanted());
        pending_.insert(pending_.end(), data + used, data + used + taken);
        used += taken;
        const size_t head = Scan(pending_.data(), pending_.size(), result, true);
        pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(head));
    }
    if (!kept_.empty())
        result.Add(kept_.data(), kept_.size());
    if (used < count) {
        const size_t head = Scan(data + used, count - used, result, false);
        pending_.assign(data + used + head, data + count);
    }
    return result;
}

void AnswerDecoder::Result::Add(const uint8_t *frame, size_t length)
{
    if (!frames.empty() && frames.back().data + frames.back().size == frame)
        frames.back().size += length;
    else
        frames.push_back({frame, length});
    size += length;
}

void AnswerDecoder::Skipped(ErrorCode reason, Result &result)
{
    lookaheadChecked_ = 0;
    afterAnswer_ = false;
    if (runReported_)
        return;
    runReported_ = true;
    if (!result.message)
        result.message =
            reason == CrcError
                ? Message{CrcError, "CRC error: bytes skipped up to the next good answer"}
                : Message{NoModbusAnswer, "Received bytes that begin no Modbus RTU answer: skipped up to "
                                          "the next good answer"};
}

void AnswerDecoder::Clear()
{
    pending_.clear();
    lookaheadChecked_ = 0;
    afterAnswer_ = false;
}

} // namespace modbus_rtu
