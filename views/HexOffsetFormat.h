// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The gutter's offset format "[unit%][digits!]radix:prefix|suffix", its
// numbers written in hex: "8!10:|:" shows offsets as 8 upper-case hex digits
// followed by ":". A format comes only from parse, so its numbers always lie
// in their ranges (unit at least 1, at most 64 digits, radix 2..16).
class HexOffsetFormat {
public:
    static constexpr int MaximumDigits = 64;

    // Plain upper-case hex without padding or affixes.
    HexOffsetFormat() = default;

    // Nothing for a malformed format.
    static std::optional<HexOffsetFormat> Parse(const QString &text);
    QString Format(std::int64_t position) const;

    const QString &Text() const { return text_; }
    std::int64_t Unit() const { return unit_; }
    int MinimumDigits() const { return minimumDigits_; }
    int Radix() const { return radix_; }
    const QString &Prefix() const { return prefix_; }
    const QString &Suffix() const { return suffix_; }

private:
    QString text_ = QStringLiteral("10:|");
    std::int64_t unit_ = 1;
    int minimumDigits_ = 0;
    int radix_ = 16;
    QString prefix_;
    QString suffix_;
};
