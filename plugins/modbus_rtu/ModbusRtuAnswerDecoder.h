// SPDX-License-Identifier: MIT
#pragma once

// Modbus RTU answers: the decoder that finds answer frames in received bytes
// however the line cuts them.

#include "ModbusRtuCommands.h"

#include <optional>

namespace modbus_rtu {

// Collects received bytes and takes complete answer frames out of them.
// Bytes that begin no answer, or an answer whose CRC is wrong, are skipped one
// at a time, so the decoder finds the next good frame. A run of such bytes is
// reported once; the next report comes only after a good frame.
//
// An incomplete start right after a good answer, or one that begins the answer
// to the request sent last, is waited for until it is whole. Any other
// incomplete start may be noise: when a complete good frame lies behind it,
// the decoder skips to that frame at once instead of holding it back.
class AnswerDecoder {
public:
    struct Span {
        const uint8_t *data;
        size_t size;
    };
    struct Result {
        // The complete answers in their order, as runs of bytes that lie in
        // the block given to Feed or in the decoder; valid until the next
        // call of Feed or Clear.
        std::vector<Span> frames;
        size_t size = 0;                // of all the runs together
        std::optional<Message> message; // skipped bytes to report

        void Add(const uint8_t *frame, size_t length);
    };

    Result Feed(const uint8_t *data, size_t count);
    void Clear(); // forgets a partial frame

    // The request frame just sent (as EncodeRequest made it): its answer is
    // what the slave sends next.
    void ExpectAnswerTo(const Bytes &request);

    size_t PendingCount() const { return pending_.size(); }

private:
    struct ExpectedAnswer {
        uint8_t slave;
        uint8_t functionCode;
        int byteCount; // of a read's answer; -1 for a write's echo
    };

    bool BeginsExpectedAnswer(const uint8_t *bytes, size_t available) const;
    // Whether the incomplete start is known to begin an answer, so that it is
    // waited for instead of looked past.
    bool HeadIsAnswer(const uint8_t *start, size_t available) const;
    // Where the first complete good frame after the start begins, 0 for none.
    size_t FindLaterAnswer(const uint8_t *start, size_t available) const;
    // Takes the complete answers out of bytes (into kept_ when keep is set,
    // since the bytes are pending_'s); returns where the unused rest begins.
    size_t Scan(const uint8_t *bytes, size_t size, Result &result, bool keep);
    // How many new bytes the held ones need before they are scanned again.
    size_t HeldBytesWanted() const;
    // Called for bytes the caller skips: the held start begins somewhere else.
    void Skipped(ErrorCode reason, Result &result);

    Bytes pending_;               // the start of an answer that is not complete yet
    Bytes kept_;                  // answers completed in pending_ during this call
    size_t lookaheadChecked_ = 0; // bytes after the held start already searched for a frame
    bool runReported_ = false;
    bool afterAnswer_ = false; // the held start is where a good answer ended
    std::optional<ExpectedAnswer> expected_;
};

} // namespace modbus_rtu
