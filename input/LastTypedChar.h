#pragma once

#include <cstdint>

// The last character typed into the Normal Input editor, which the editor's
// change handler sends in the automatic character mode. Code that changes
// that editor itself (the String Input, the protocol send, the decoder)
// resets it first, so that its change sends nothing.
class LastTypedChar {
public:
    std::uint8_t Value() const { return value_; }
    void Typed(char character) { value_ = static_cast<std::uint8_t>(character); }
    void Reset() { value_ = 0; }

private:
    std::uint8_t value_ = 0;
};
