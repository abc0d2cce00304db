#pragma once

#include <cstdint>
#include <string>
#include <utility>

// What the user last typed (or pasted) into the Normal Input editor and has
// not yet been sent. In the automatic character mode the editor's change
// handler takes it and sends it, so each typed character goes out once; a
// change that no key made (undo, redo, a drop, an echo of another sender)
// finds nothing to send. Code that changes that editor itself (the String
// Input, the protocol send, the decoder) resets it first all the same.
class LastTypedChar {
public:
    // The last character typed, 0 when none waits.
    std::uint8_t Value() const { return pending_.empty() ? 0 : static_cast<std::uint8_t>(pending_.back()); }
    void Typed(char character) { pending_.assign(1, character); }
    // Pasted characters stand for typing them one after another.
    void Pasted(std::string characters) { pending_ = std::move(characters); }
    void Reset() { pending_.clear(); }
    // What waits, handed over once.
    std::string Take() { return std::exchange(pending_, std::string()); }

private:
    std::string pending_;
};
