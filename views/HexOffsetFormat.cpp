#include "views/HexOffsetFormat.h"

namespace {

constexpr int MaximumDigits = 64;

std::optional<std::int64_t> hexNumber(const QString &text)
{
    if (text.isEmpty() || text.size() > 15)
        return std::nullopt;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 16);
    if (!ok || value < 0)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<HexOffsetFormat> HexOffsetFormat::parse(const QString &text)
{
    HexOffsetFormat result;
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    QString head = text.left(colon);
    const QString affixes = text.mid(colon + 1);

    const qsizetype percent = head.indexOf(u'%');
    if (percent >= 0) {
        auto unit = hexNumber(head.left(percent));
        if (!unit || *unit < 1)
            return std::nullopt;
        result.unit = *unit;
        head = head.mid(percent + 1);
    }
    const qsizetype bang = head.indexOf(u'!');
    if (bang >= 0) {
        auto digits = hexNumber(head.left(bang));
        if (!digits || *digits > MaximumDigits)
            return std::nullopt;
        result.minimumDigits = static_cast<int>(*digits);
        head = head.mid(bang + 1);
    }
    auto radix = hexNumber(head);
    if (!radix || *radix < 2 || *radix > 16)
        return std::nullopt;
    result.radix = static_cast<int>(*radix);

    const qsizetype bar = affixes.indexOf(u'|');
    if (bar < 0)
        return std::nullopt;
    result.prefix = affixes.left(bar);
    result.suffix = affixes.mid(bar + 1);
    return result;
}

QString HexOffsetFormat::format(std::int64_t position) const
{
    static const char digits[] = "0123456789ABCDEF";
    std::uint64_t value = static_cast<std::uint64_t>(position < 0 ? 0 : position / unit);
    char buffer[MaximumDigits + 1];
    int length = 0;
    do {
        buffer[length++] = digits[value % static_cast<std::uint64_t>(radix)];
        value /= static_cast<std::uint64_t>(radix);
    } while (value != 0 && length < MaximumDigits);
    while (length < minimumDigits)
        buffer[length++] = '0';
    QString text;
    text.reserve(prefix.size() + length + suffix.size());
    text += prefix;
    for (int i = length - 1; i >= 0; --i)
        text += QLatin1Char(buffer[i]);
    text += suffix;
    return text;
}
