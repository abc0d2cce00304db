// SPDX-License-Identifier: MIT
#include "views/HexOffsetFormat.h"

#include "common/HexText.h"

namespace {

// Parses an offset format by cutting it at its separators and formats positions with the result.
// The order of the cuts matters: the colon splits numbers from affixes, then the unit and digit
// count are taken off the head, leaving the radix. For example, "10%8!10:|" has unit 16, so
// position 0x120 shows as 00000012.
std::optional<std::int64_t> number(const QString &text)
{
    return hexNumber(text.toLatin1().toStdString());
}

} // namespace

std::optional<HexOffsetFormat> HexOffsetFormat::Parse(const QString &text)
{
    HexOffsetFormat result;
    result.text_ = text;
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    QString head = text.left(colon);
    const QString affixes = text.mid(colon + 1);

    const qsizetype percent = head.indexOf(u'%');
    if (percent >= 0) {
        auto unit = number(head.left(percent));
        // Format divides by the unit, so zero is refused.
        if (!unit || *unit < 1)
            return std::nullopt;
        result.unit_ = *unit;
        head = head.mid(percent + 1);
    }
    const qsizetype bang = head.indexOf(u'!');
    if (bang >= 0) {
        auto digits = number(head.left(bang));
        // Format pads into a buffer of MaximumDigits characters, so this limit keeps the padding
        // within it.
        if (!digits || *digits > MaximumDigits)
            return std::nullopt;
        result.minimumDigits_ = static_cast<int>(*digits);
        head = head.mid(bang + 1);
    }
    auto radix = number(head);
    if (!radix || *radix < 2 || *radix > 16)
        return std::nullopt;
    result.radix_ = static_cast<int>(*radix);

    // The bar is required even when both affixes are empty.
    const qsizetype bar = affixes.indexOf(u'|');
    if (bar < 0)
        return std::nullopt;
    result.prefix_ = affixes.left(bar);
    result.suffix_ = affixes.mid(bar + 1);
    return result;
}

QString HexOffsetFormat::Format(std::int64_t position) const
{
    const auto radix = static_cast<std::uint64_t>(radix_);
    std::uint64_t value = static_cast<std::uint64_t>(position < 0 ? 0 : position / unit_);
    // 64 binary digits are the most a 64-bit value needs.
    char buffer[MaximumDigits];
    int length = 0;
    // Runs at least once, so zero still gives a digit. Digits come out lowest first; the padding
    // therefore goes at the end, and the copy below runs backwards.
    do {
        buffer[length++] = hexDigit(static_cast<int>(value % radix));
        value /= radix;
    } while (value != 0);
    while (length < minimumDigits_)
        buffer[length++] = '0';
    QString text;
    text.reserve(prefix_.size() + length + suffix_.size());
    text += prefix_;
    for (int i = length - 1; i >= 0; --i)
        text += QLatin1Char(buffer[i]);
    text += suffix_;
    return text;
}
