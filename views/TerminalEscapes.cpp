// SPDX-License-Identifier: MIT
#include "views/TerminalEscapes.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::uint8_t Escape = 0x1B;
constexpr std::uint8_t Bell = 0x07;

// The basic colours as xterm draws them.
constexpr std::array<std::uint32_t, 16> BasicColours = {
    0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
    0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// A parameter with no digits keeps value 0, so ESC [ m acts as ESC [ 0 m and resets the style.
struct Parameter {
    int value = 0;
    bool joined = false; // follows the one before after ':' (a sub-parameter)
};

std::uint32_t rgb(int red, int green, int blue)
{
    // Without the clamp a part past 255 would spill into the next channel: 300 as green would set
    // the lowest bit of red. The top byte stays zero, so no result equals
    // TextStyle::DefaultColour.
    auto part = [](int value) { return static_cast<std::uint32_t>(std::clamp(value, 0, 255)); };
    return part(red) << 16 | part(green) << 8 | part(blue);
}

} // namespace

std::uint32_t PaletteColour(int index)
{
    // The index may come straight from a sequence; 300 becomes 255, the lightest grey 0xEEEEEE,
    // and the table below is never read out of bounds.
    index = std::clamp(index, 0, 255);
    if (index < 16)
        return BasicColours[static_cast<std::size_t>(index)];
    if (index < 232) {
        const int cube = index - 16;
        // The six steps are 0, 95, 135, 175, 215 and 255. Index 208 is cube entry 192: red step 5,
        // green step 2, blue step 0, so 0xFF8700.
        auto level = [](int step) { return step == 0 ? 0 : 55 + 40 * step; };
        return rgb(level(cube / 36), level(cube / 6 % 6), level(cube % 6));
    }
    const int grey = 8 + 10 * (index - 232);
    return rgb(grey, grey, grey);
}

bool TerminalEscapeScanner::Take(std::uint8_t byte)
{
    switch (state_) {
    case State::Text:
        if (byte != Escape)
            return true;
        state_ = State::Escape;
        return false;
    case State::Escape:
        return takeAfterEscape(byte);
    case State::EscapeIntermediate:
        // Only a byte in the range is counted. The one past MaxControlLength fails both tests
        // here, leaves the switch and is drawn as text.
        if (byte >= 0x20 && byte <= 0x2F && ++length_ <= MaxControlLength)
            return false;
        if (byte >= 0x30 && byte <= 0x7E) {
            state_ = State::Text;
            return false;
        }
        break;
    case State::Control:
        if (byte >= 0x20 && byte <= 0x3F) {
            // The test also keeps the index inside parameters_: 64 bytes fill entries 0 to 63, and
            // the next ends the sequence.
            if (length_ < MaxControlLength) {
                intermediates_ = intermediates_ || byte <= 0x2F;
                parameters_[static_cast<std::size_t>(length_++)] = static_cast<char>(byte);
                return false;
            }
            break; // overlong
        }
        if (byte >= 0x40 && byte <= 0x7E) {
            // An intermediate byte before the m makes it a different sequence, which is swallowed
            // without touching the style.
            if (byte == 'm' && !intermediates_)
                applySgr();
            state_ = State::Text;
            return false;
        }
        break;
    case State::String:
        if (byte == Bell) {
            state_ = State::Text;
            return false;
        }
        if (byte == Escape) {
            state_ = State::StringEscape;
            return false;
        }
        // String bytes are counted but not stored. Line breaks are swallowed too, so the limit is
        // what brings the text back after a string that never ends.
        if (++length_ <= MaxStringLength)
            return false;
        break; // overlong
    case State::StringEscape:
        if (byte == '\\') {
            state_ = State::Text;
            return false;
        }
        // After an open string, ESC [ 1 m still sets bold: the ESC closed the string and the [
        // opens a control sequence.
        return takeAfterEscape(byte); // the string ended; a new sequence may begin
    }
    // The sequence ends at a byte that cannot belong to it; a new one may begin there.
    state_ = State::Text;
    // The state is Text by now, so this goes one call deep at most: an ESC opens a new sequence,
    // any other byte is drawn.
    return Take(byte);
}

// Handles the byte after an ESC and returns what Take returns. Both counters restart here for each
// new sequence; parameters_ keeps its old bytes, which is harmless to reading because only the
// first length_ count.
bool TerminalEscapeScanner::takeAfterEscape(std::uint8_t byte)
{
    length_ = 0;
    intermediates_ = false;
    if (byte == '[') {
        state_ = State::Control;
    } else if (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
        state_ = State::String;
    } else if (byte == Escape) {
        state_ = State::Escape; // the first one ended with nothing
    } else if (byte >= 0x20 && byte <= 0x2F) {
        state_ = State::EscapeIntermediate;
        length_ = 1;
    } else if (byte >= 0x30 && byte <= 0x7E) {
        state_ = State::Text;
    } else {
        // A control byte, DEL or a byte from 0x80 up cannot follow ESC: it is drawn, and only the
        // ESC is lost.
        state_ = State::Text;
        return true;
    }
    return false;
}

void TerminalEscapeScanner::applySgr()
{
    // A private marker (<, =, >, ?) makes it no SGR.
    if (length_ > 0 && parameters_[0] >= '<')
        return;
    std::vector<Parameter> list(1);
    // "1;38:5:208" becomes 1, 38, 5, 208 with the last two joined to the 38. Values stop at 99999,
    // so a long run of digits cannot overflow the int.
    for (int i = 0; i < length_; ++i) {
        const char c = parameters_[static_cast<std::size_t>(i)];
        if (c >= '0' && c <= '9')
            list.back().value = std::min(list.back().value * 10 + (c - '0'), 99999);
        else if (c == ';' || c == ':')
            list.push_back({0, c == ':'});
        else
            return; // a marker inside: not SGR
    }
    const std::size_t count = list.size();
    for (std::size_t i = 0; i < count; ++i) {
        const int value = list[i].value;
        // The end of this parameter's sub-parameters.
        std::size_t groupEnd = i + 1;
        while (groupEnd < count && list[groupEnd].joined)
            ++groupEnd;
        if (value == 38 || value == 48) {
            std::uint32_t colour = TextStyle::DefaultColour;
            if (groupEnd > i + 1) {
                // 38:5:n, 38:2:r:g:b or 38:2:space:r:g:b
                const std::size_t subs = groupEnd - i - 1;
                // Red, green and blue are counted from the group's end, so the optional colour
                // space is skipped: 38:2::255:128:0 has five sub-parameters and still gives 255,
                // 128, 0.
                if (list[i + 1].value == 5 && subs >= 2)
                    colour = PaletteColour(list[i + 2].value);
                else if (list[i + 1].value == 2 && subs >= 4)
                    colour =
                        rgb(list[groupEnd - 3].value, list[groupEnd - 2].value, list[groupEnd - 1].value);
                i = groupEnd - 1;
            } else if (i + 2 < count && list[i + 1].value == 5) {
                colour = PaletteColour(list[i + 2].value);
                i += 2;
            } else if (i + 4 < count && list[i + 1].value == 2) {
                colour = rgb(list[i + 2].value, list[i + 3].value, list[i + 4].value);
                i += 4;
            } else {
                return; // incomplete: the rest cannot be read
            }
            if (colour != TextStyle::DefaultColour) {
                (value == 38 ? style_.foreground : style_.background) = colour;
                // A colour given outright replaces the basic one; otherwise the last step of this
                // method would paint over it.
                if (value == 38)
                    basicForeground_ = -1;
            }
            continue;
        }
        // Sub-parameters of other codes are skipped, so the 7 of 4:7 does not turn on inverse.
        i = groupEnd - 1;
        if (value == 0) {
            style_ = TextStyle();
            basicForeground_ = -1;
        } else if (value == 1)
            style_.bold = true;
        else if (value == 22)
            style_.bold = false;
        else if (value == 7)
            style_.inverse = true;
        else if (value == 27)
            style_.inverse = false;
        else if (value >= 30 && value <= 37)
            basicForeground_ = value - 30;
        else if (value >= 90 && value <= 97) {
            style_.foreground = PaletteColour(value - 90 + 8);
            basicForeground_ = -1;
        } else if (value == 39) {
            style_.foreground = TextStyle::DefaultColour;
            basicForeground_ = -1;
        } else if (value >= 40 && value <= 47)
            style_.background = PaletteColour(value - 40);
        else if (value >= 100 && value <= 107)
            style_.background = PaletteColour(value - 100 + 8);
        else if (value == 49)
            style_.background = TextStyle::DefaultColour;
    }
    // Done after the loop so that the order of codes does not matter: 1;34 and 34;1 both give
    // entry 12, 0x5C5CFF. A later 22 takes the text back to entry 4, 0x0000EE, because
    // basicForeground_ outlives the sequence.
    if (basicForeground_ >= 0)
        style_.foreground = PaletteColour(basicForeground_ + (style_.bold ? 8 : 0));
}
