// SPDX-License-Identifier: MIT
#include "views/ByteFinder.h"

#include "common/HexText.h"
#include "views/PagedByteStore.h"
#include "views/StringLineStore.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Searching backwards goes through windows this large, each scanned forwards.
constexpr std::int64_t kBackwardWindow = 1 << 20;

// Folds one byte to lower case, for the table the finder builds. In Latin-1, 0xC4 becomes 0xE4. In
// UTF-8 only the ASCII letters change, since bytes from 0x80 up are parts of longer sequences and
// can't be folded one by one.
std::uint8_t foldCase(std::uint8_t byte, bool matchCase, TextEncoding encoding)
{
    if (matchCase)
        return byte;
    // Latin-1 upper-case letters lie 0x20 below their lower-case ones; 0xD7 (×) is no letter.
    const bool latin1Letter =
        encoding == TextEncoding::Latin1 && byte >= 0xC0 && byte <= 0xDE && byte != 0xD7;
    if ((byte >= 'A' && byte <= 'Z') || latin1Letter)
        return static_cast<std::uint8_t>(byte + 0x20);
    return byte;
}

} // namespace

// Turns the typed text into the bytes to look for, or into a message with no bytes. Empty text
// gives neither, and a finder made from no bytes matches nothing.
FindText ReadFindText(const QString &text, bool hex, TextEncoding encoding)
{
    FindText found;
    if (!hex && encoding == TextEncoding::Utf8) {
        const QByteArray utf8 = text.toUtf8();
        found.Bytes.assign(utf8.begin(), utf8.end());
        return found;
    }
    if (!hex) {
        for (const QChar character : text) {
            if (character.unicode() > 0xFF)
                return {{}, QString::fromUtf8(FindNotLatin1Text).arg(character).toStdString()};
            found.Bytes.push_back(static_cast<std::uint8_t>(character.unicode()));
        }
        return found;
    }
    // Digits are gathered across the groups, so spaces don't mark byte borders: "0x1A 2b3C" gives
    // the three bytes 1A 2B 3C, and "1 2" gives the single byte 12. The even count is therefore
    // checked on the whole.
    std::string digits;
    const QStringList groups = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (QString group : groups) {
        if (group.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
            group.remove(0, 2);
        for (const QChar character : group) {
            // The range test comes first because the cast keeps only the low byte: U+0141 would
            // otherwise pass as 0x41, the digit A.
            if (character.unicode() > 0x7F || hexDigitValue(static_cast<char>(character.unicode())) < 0)
                return {{}, QString::fromUtf8(FindNotHexText).arg(character).toStdString()};
            digits.push_back(static_cast<char>(character.unicode()));
        }
    }
    if (digits.size() % 2 != 0)
        return {{}, FindOddDigitsText};
    found.Bytes = hexToBytes(digits, HexReading::DigitsOnly);
    return found;
}

ByteFinder::ByteFinder(std::vector<std::uint8_t> pattern, bool matchCase, TextEncoding encoding)
    : pattern_(std::move(pattern))
{
    // Data bytes go through this table during the search and the pattern is folded once below, so
    // both sides are compared in the same form.
    for (int byte = 0; byte < 256; ++byte)
        fold_[byte] = foldCase(static_cast<std::uint8_t>(byte), matchCase, encoding);
    for (std::uint8_t &byte : pattern_)
        byte = fold_[byte];
    // Horspool's shifts: how far the last byte under the pattern lets it move on.
    const std::size_t length = pattern_.size();
    // A byte absent from the pattern moves it by its whole length. The minimum of 1 keeps an empty
    // pattern from having a shift of zero.
    std::fill(std::begin(skip_), std::end(skip_), std::max<std::size_t>(length, 1));
    // The last byte is left out, as it would get a shift of 0 and the search would stand still.
    // Later places overwrite earlier ones: for "abcab" the shifts are a 1, b 3, c 2 and 5 for the
    // rest.
    for (std::size_t i = 0; i + 1 < length; ++i)
        skip_[pattern_[i]] = length - 1 - i;
}

std::size_t ByteFinder::search(const std::uint8_t *data, std::size_t length, std::size_t from) const
{
    const std::size_t size = pattern_.size();
    // Also keeps the unsigned subtraction in the loop from wrapping round.
    if (size == 0 || length < size)
        return NoMatch;
    const std::uint8_t last = pattern_[size - 1];
    for (std::size_t at = from; at <= length - size;) {
        // The byte under the pattern's end is tested first and sets the shift whether or not the
        // rest matches. It has to be folded, as the shifts are stored by folded bytes.
        const std::uint8_t under = fold_[data[at + size - 1]];
        if (under == last) {
            std::size_t i = 0;
            while (i + 1 < size && fold_[data[at + i]] == pattern_[i])
                ++i;
            if (i + 1 >= size)
                return at;
        }
        at += skip_[under];
    }
    return NoMatch;
}

// Reports the matches that lie wholly within [from, to), in ascending order, until take returns
// false. Each run is searched in place; only the bytes around a border between runs are copied.
template <typename Take>
void ByteFinder::scan(const PagedByteStore &store, std::int64_t from, std::int64_t to, Take &&take) const
{
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, store.size());
    const std::size_t size = pattern_.size();
    if (size == 0 || to - from < static_cast<std::int64_t>(size))
        return;
    // The last size-1 bytes before the run, for matches that start in one run and end in another.
    std::vector<std::uint8_t> carried, joined;
    std::int64_t carriedStart = from;
    std::int64_t runStart = from;
    bool stopped = false;
    store.ForEachRun(from, to - from, [&](const std::uint8_t *run, std::size_t length) {
        // Returning from the callback ends just one run, so the flag makes the remaining ones pass
        // without a search.
        if (stopped)
            return;
        if (!carried.empty()) {
            joined.assign(carried.begin(), carried.end());
            joined.insert(joined.end(), run, run + std::min(length, size - 1));
            // Only matches starting in the carried bytes count here; the search of the run itself
            // finds the others. With carried bytes from 97 and a run at 100, index 1 is position
            // 98.
            for (std::size_t at = search(joined.data(), joined.size(), 0); at < carried.size();
                 at = search(joined.data(), joined.size(), at + 1))
                if (!take(carriedStart + static_cast<std::int64_t>(at))) {
                    stopped = true;
                    return;
                }
        }
        for (std::size_t at = search(run, length, 0); at != NoMatch; at = search(run, length, at + 1))
            if (!take(runStart + static_cast<std::int64_t>(at))) {
                stopped = true;
                return;
            }
        carried.insert(carried.end(), run + length - std::min(length, size - 1), run + length);
        // Runs may be shorter than the carry, so it grows over several: for a pattern of 5 and
        // runs of 2 it holds 2, then 4, then 6 cut to 4. It is always too short for a full match,
        // so none is reported twice.
        if (carried.size() > size - 1)
            carried.erase(carried.begin(), carried.end() - static_cast<std::ptrdiff_t>(size - 1));
        runStart += static_cast<std::int64_t>(length);
        carriedStart = runStart - static_cast<std::int64_t>(carried.size());
    });
}

std::optional<std::int64_t> ByteFinder::FindFirst(const PagedByteStore &store, std::int64_t from,
                                                  std::int64_t to) const
{
    std::optional<std::int64_t> found;
    scan(store, from, to, [&found](std::int64_t at) {
        found = at;
        return false;
    });
    return found;
}

std::optional<std::int64_t> ByteFinder::FindLast(const PagedByteStore &store, std::int64_t from,
                                                 std::int64_t to) const
{
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, store.size());
    const auto overlap = static_cast<std::int64_t>(pattern_.size()) - 1;
    // Windows from the end backwards; each holds the matches starting in it
    // (so it reaches size-1 bytes into the window after it).
    for (std::int64_t end = to; end > from;) {
        // For a range from 0 to 3000000 the windows start at 1951424, 902848 and 0.
        const std::int64_t begin = std::max(from, end - kBackwardWindow);
        std::optional<std::int64_t> found;
        scan(store, begin, std::min(to, end + overlap), [&found](std::int64_t at) {
            found = at;
            // Going on to the end of the window leaves the last match in found.
            return true;
        });
        if (found)
            return found;
        end = begin;
    }
    return std::nullopt;
}

std::optional<LineMatch> ByteFinder::FindNext(const StringLineStore &lines, LineMatch from) const
{
    std::string text;
    for (std::int64_t line = std::max<std::int64_t>(from.Line, 0); line < lines.LineCount(); ++line) {
        lines.ReadLine(line, text);
        // The offset applies to the first line only and is inclusive, so a caller looking for the
        // next match has to pass a place after the current one. Lines are searched singly, so a
        // match can't run across a line end.
        const std::int64_t start = line == from.Line ? std::max<std::int64_t>(from.Offset, 0) : 0;
        if (start > static_cast<std::int64_t>(text.size()))
            continue;
        const std::size_t at = search(reinterpret_cast<const std::uint8_t *>(text.data()), text.size(),
                                      static_cast<std::size_t>(start));
        if (at != NoMatch)
            return LineMatch{line, static_cast<std::int64_t>(at)};
    }
    return std::nullopt;
}

std::optional<LineMatch> ByteFinder::FindPrevious(const StringLineStore &lines, LineMatch before) const
{
    std::string text;
    for (std::int64_t line = std::min(before.Line, lines.LineCount() - 1); line >= 0; --line) {
        lines.ReadLine(line, text);
        const auto *data = reinterpret_cast<const std::uint8_t *>(text.data());
        // Here the offset is exclusive: with "X" at 1 and 3, a search before 3 gives 1. A line
        // past the end is brought back to the last one, which is then searched in full.
        const std::int64_t limit =
            line == before.Line ? before.Offset : static_cast<std::int64_t>(text.size());
        std::optional<std::int64_t> last;
        for (std::size_t at = search(data, text.size(), 0);
             at != NoMatch && static_cast<std::int64_t>(at) < limit; at = search(data, text.size(), at + 1))
            last = static_cast<std::int64_t>(at);
        if (last)
            return LineMatch{line, *last};
    }
    return std::nullopt;
}
