// SPDX-License-Identifier: MIT
#include "input/TransferProgressText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Turns a transfer's counters and elapsed seconds into the short text and the percentage a
// progress bar shows. One unit is picked from the larger byte count and both counts are divided by
// it, so they can be compared at a glance, while the rate picks its own unit. Parts of the text
// that need a known total or elapsed time are left out when there is none.
struct SizeUnit {
    double divisor;
    const char *name;
};

// The unit the larger of the two counts reads best in; both are shown in it.
SizeUnit unitFor(std::uint64_t bytes)
{
    if (bytes >= 1024ull * 1024 * 1024)
        return {1024.0 * 1024 * 1024, "GiB"};
    if (bytes >= 1024ull * 1024)
        return {1024.0 * 1024, "MiB"};
    if (bytes >= 1024)
        return {1024.0, "KiB"};
    return {1, "bytes"};
}

std::string inUnit(std::uint64_t bytes, const SizeUnit &unit)
{
    char text[32];
    if (unit.divisor == 1)
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(bytes));
    else
        std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / unit.divisor);
    return text;
}

// "96.7/286.1 MiB", or "512 bytes" while the total is not known.
std::string bytesText(std::uint64_t done, std::uint64_t total)
{
    // While the total is 0 the larger count is the bytes done, so the unit fits in that case too.
    const SizeUnit unit = unitFor(std::max(done, total));
    std::string text = inUnit(done, unit);
    if (total != 0)
        text += '/' + inUnit(total, unit);
    return text + ' ' + unit.name;
}

// "2/4 blocks"; "1 block".
std::string blocksText(std::uint32_t done, std::uint32_t total)
{
    std::string text = std::to_string(done);
    if (total != 0)
        text += '/' + std::to_string(total);
    // The total decides the plural when it is known: "1/4 blocks", but "1/1 block".
    return text + ((total != 0 ? total : done) == 1 ? " block" : " blocks");
}

std::string rateText(double bytesPerSecond)
{
    const SizeUnit unit = unitFor(static_cast<std::uint64_t>(bytesPerSecond));
    char text[32];
    if (unit.divisor == 1)
        std::snprintf(text, sizeof text, "%.0f B/s", bytesPerSecond);
    else
        std::snprintf(text, sizeof text, "%.1f %s/s", bytesPerSecond / unit.divisor, unit.name);
    return text;
}

std::string durationText(double seconds)
{
    // Rounding up keeps a wait of 0.2 s at "0:01" instead of "0:00". 3725 s gives "1:02:05".
    const auto whole = static_cast<long long>(std::ceil(seconds));
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

} // namespace

int TransferPercent(const TransferProgress &progress)
{
    if (progress.bytesTotal == 0)
        return 0;
    const std::uint64_t done = std::min(progress.bytesDone, progress.bytesTotal);
    // The division rounds down, so 999 of 1000 bytes is 99, and 100 appears only when all bytes
    // are done.
    return static_cast<int>(done * 100 / progress.bytesTotal);
}

std::string TransferProgressText(const TransferProgress &progress, double seconds)
{
    std::string text = bytesText(progress.bytesDone, progress.bytesTotal) + ", "
                       + blocksText(progress.blocksDone, progress.blocksTotal) + ", "
                       + std::to_string(progress.retries) + (progress.retries == 1 ? " retry" : " retries");
    if (seconds <= 0)
        return text;
    const double rate = static_cast<double>(progress.bytesDone) / seconds;
    text += ", " + rateText(rate);
    // The first test keeps the unsigned subtraction below from wrapping, the second avoids
    // dividing by zero while nothing is done. With 2048 of 4096 bytes after 2 s, the rate is 1024
    // and 2048 / 1024 gives "0:02 left".
    if (progress.bytesTotal > progress.bytesDone && rate > 0)
        text += ", " + durationText(static_cast<double>(progress.bytesTotal - progress.bytesDone) / rate)
                + " left";
    return text;
}
