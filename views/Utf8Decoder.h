// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// Reads UTF-8 one byte at a time, so a character may arrive in pieces. Each
// well-formed sequence gives its character; each ill-formed piece (a stray
// continuation byte, a lead byte cut short, an overlong form, a surrogate, a
// value past U+10FFFF) gives one U+FFFD, the longest piece that could still
// have begun a character counting as one, as Unicode recommends.
class Utf8Decoder {
public:
    static constexpr char32_t Replacement = 0xFFFD;

    // Hands deliver(char32_t) what the byte completes: nothing while a sequence
    // is open, a character, or a replacement followed by what the byte
    // itself gives when it cannot continue the open sequence.
    template <typename Deliver>
    void Take(std::uint8_t byte, Deliver &&deliver)
    {
        if (need_ > 0) {
            if (byte >= low_ && byte <= high_) {
                code_ = (code_ << 6) | (byte & 0x3Fu);
                low_ = 0x80;
                high_ = 0xBF;
                if (--need_ == 0)
                    deliver(code_);
                return;
            }
            need_ = 0;
            deliver(Replacement);
        }
        start(byte, deliver);
    }

    // The text ends: a sequence still open is ill-formed.
    template <typename Deliver>
    void Finish(Deliver &&deliver)
    {
        if (need_ > 0)
            deliver(Replacement);
        need_ = 0;
    }

    // A sequence has begun and waits for its next byte.
    bool Open() const { return need_ > 0; }

private:
    template <typename Deliver>
    void start(std::uint8_t byte, Deliver &deliver)
    {
        // The second byte's range rules out overlong forms, surrogates and
        // values past U+10FFFF; later bytes are any continuation byte.
        low_ = 0x80;
        high_ = 0xBF;
        if (byte < 0x80) {
            deliver(static_cast<char32_t>(byte));
        } else if (byte >= 0xC2 && byte <= 0xDF) {
            open(1, byte & 0x1Fu);
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            open(2, byte & 0x0Fu);
            if (byte == 0xE0)
                low_ = 0xA0;
            else if (byte == 0xED)
                high_ = 0x9F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            open(3, byte & 0x07u);
            if (byte == 0xF0)
                low_ = 0x90;
            else if (byte == 0xF4)
                high_ = 0x8F;
        } else {
            deliver(Replacement);
        }
    }
    void open(int need, char32_t code)
    {
        need_ = need;
        code_ = code;
    }

    int need_ = 0;
    char32_t code_ = 0;
    std::uint8_t low_ = 0x80;
    std::uint8_t high_ = 0xBF;
};
