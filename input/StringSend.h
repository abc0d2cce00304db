// SPDX-License-Identifier: MIT
#pragma once

#include "common/Latin1Text.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The bytes a hex text stands for: every character but a hex digit is
// dropped, the digits are paired in order, and an odd last digit d gives the
// byte d0 ("1B 5B" is 1B 5B, "ABC" is AB C0, "1" is 10, "xyz" is nothing).
std::vector<std::uint8_t> HexStrToBytes(const QString &text);

// What one String Input send does: the history line, then the blocks written
// in order (prefix, text, suffix; a prefix or suffix only when its box is
// checked). A block may be empty: it writes and echoes nothing.
struct StringSend {
    QString HistoryLine; // "->[1B]AT[0A]": prefix and suffix as typed
    std::vector<std::string> Blocks;
};

// prefix and suffix are the hex texts of the checked boxes, nothing for an
// unchecked one; the text goes out in the given encoding.
StringSend MakeStringSend(const QString &text, const std::optional<QString> &prefix,
                          const std::optional<QString> &suffix, TextEncoding encoding = TextEncoding::Latin1);
