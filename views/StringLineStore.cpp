#include "views/StringLineStore.h"

#include <algorithm>

void StringLineStore::appendLine(const char *text, std::size_t length, std::int64_t time)
{
    const Entry added{bytes_.size(), time};
    entries_.append(reinterpret_cast<const std::uint8_t *>(&added), sizeof added);
    if (length > 0)
        bytes_.append(reinterpret_cast<const std::uint8_t *>(text), static_cast<std::int64_t>(length));
}

void StringLineStore::clear()
{
    bytes_.clear();
    entries_.clear();
}

std::int64_t StringLineStore::lineLength(std::int64_t line) const
{
    const std::int64_t end = line + 1 < lineCount() ? start(line + 1) : bytes_.size();
    return end - start(line);
}

void StringLineStore::readLine(std::int64_t line, std::string &text) const
{
    const std::int64_t length = lineLength(line);
    text.resize(static_cast<std::size_t>(length));
    bytes_.read(start(line), length, reinterpret_cast<std::uint8_t *>(text.data()));
}

void StringLineStore::readLinePart(std::int64_t line, std::int64_t offset, std::int64_t count,
                                   std::string &text) const
{
    const std::int64_t length = lineLength(line);
    offset = std::clamp<std::int64_t>(offset, 0, length);
    count = std::clamp<std::int64_t>(count, 0, length - offset);
    text.resize(static_cast<std::size_t>(count));
    bytes_.read(start(line) + offset, count, reinterpret_cast<std::uint8_t *>(text.data()));
}

std::string StringLineStore::line(std::int64_t line) const
{
    std::string text;
    readLine(line, text);
    return text;
}

std::string StringLineStore::text(std::int64_t first, std::int64_t last, std::string_view lineBreak) const
{
    first = std::max<std::int64_t>(first, 0);
    last = std::min(last, lineCount() - 1);
    if (first > last)
        return std::string();
    const std::int64_t from = start(first);
    const std::int64_t to = last + 1 < lineCount() ? start(last + 1) : bytes_.size();
    std::string result;
    result.reserve(static_cast<std::size_t>(to - from)
                   + static_cast<std::size_t>(last - first) * lineBreak.size());
    std::string line;
    for (std::int64_t i = first; i <= last; ++i) {
        if (i > first)
            result += lineBreak;
        readLine(i, line);
        result += line;
    }
    return result;
}
