#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The gutter's offset format "[unit%][digits!]radix:prefix|suffix", its
// numbers written in hex: "8!10:|:" shows offsets as 8 upper-case hex digits
// followed by ":".
struct HexOffsetFormat {
    std::int64_t unit = 1;
    int minimumDigits = 0;
    int radix = 16;
    QString prefix;
    QString suffix;

    // Nothing for a malformed format.
    static std::optional<HexOffsetFormat> parse(const QString &text);
    QString format(std::int64_t position) const;
};
