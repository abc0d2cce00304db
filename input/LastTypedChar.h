// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <utility>

// What the user last typed (or pasted) into the Normal Input editor and has
// not yet been sent. In the automatic character mode the editor's change
// handler takes it and sends it, so each typed character goes out once; a
// change that no key made (undo, redo, a drop, an echo of another sender)
// finds nothing to send. The page resets it too wherever it changes the
// editor for another sender.
class LastTypedChar {
public:
    void Typed(char character) { pending_.assign(1, character); }
    // Pasted characters stand for typing them one after another.
    void Pasted(std::string characters) { pending_ = std::move(characters); }
    void Reset() { pending_.clear(); }
    // What waits, handed over once.
    std::string Take() { return std::exchange(pending_, std::string()); }

private:
    std::string pending_;
};
