// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// How a character is drawn after the colour and weight sequences before it.
struct TextStyle {
    static constexpr std::uint32_t DefaultColour = 0xFF000000; // no 0xRRGGBB has this bit
    std::uint32_t foreground = DefaultColour;                  // 0xRRGGBB
    std::uint32_t background = DefaultColour;
    bool bold = false;
    bool inverse = false;

    bool operator==(const TextStyle &) const = default;
};

// The colour of an entry of the 256-colour table: 16 basic colours, a
// 6 x 6 x 6 cube and 24 greys.
std::uint32_t PaletteColour(int index);

// Finds the control sequences a terminal reads in a stream of bytes, one
// byte at a time, so a sequence may arrive in pieces: CSI (ESC [ parameters
// final byte), the strings OSC (ESC ]), DCS, SOS, PM and APC ended by BEL or
// ESC \, and ESC with one final byte (after any intermediates). Their bytes
// are not drawn. SGR sequences (CSI ... m) change the style of what follows:
// bold, inverse, the 16 colours, 256 colours and 24-bit colours, for text
// and background; bold text in one of the eight basic colours takes its
// bright form, as terminals draw it (the dark blue of a prompt's path is
// unreadable on black otherwise). Everything else (cursor moves, clearing, modes) has no
// effect. A sequence broken by a byte that cannot belong to it ends there,
// and that byte is drawn; one longer than any real sequence is given up, so
// that a stray ESC cannot hide the rest of the text.
class TerminalEscapeScanner {
public:
    static constexpr int MaxControlLength = 64; // CSI and ESC sequences, in bytes after ESC [
    static constexpr int MaxStringLength = 4096;

    // True when the byte is drawn, in Style().
    bool Take(std::uint8_t byte);
    const TextStyle &Style() const { return style_; }
    // Forgets an open sequence and the style, as at the start of a line.
    void Reset() { *this = TerminalEscapeScanner(); }

private:
    enum class State { Text, Escape, EscapeIntermediate, Control, String, StringEscape };

    bool takeAfterEscape(std::uint8_t byte);
    void applySgr();

    // The basic colour (0..7) the text was given, while it has one.
    int basicForeground_ = -1;
    State state_ = State::Text;
    int length_ = 0;
    bool intermediates_ = false;
    std::array<char, MaxControlLength> parameters_{};
    TextStyle style_;
};
