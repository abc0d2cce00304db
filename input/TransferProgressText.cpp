#include "input/TransferProgressText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// "2 of 4 blocks"; the unit as the last number asks: "1 block".
std::string countOf(std::uint64_t done, std::uint64_t total, const char *unit)
{
    std::string text = std::to_string(done);
    if (total != 0)
        text += " of " + std::to_string(total);
    return text + ' ' + unit + ((total != 0 ? total : done) == 1 ? "" : "s");
}

std::string rateText(double bytesPerSecond)
{
    char text[32];
    if (bytesPerSecond < 1024)
        std::snprintf(text, sizeof text, "%.0f B/s", bytesPerSecond);
    else if (bytesPerSecond < 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f KiB/s", bytesPerSecond / 1024);
    else
        std::snprintf(text, sizeof text, "%.1f MiB/s", bytesPerSecond / (1024 * 1024));
    return text;
}

std::string durationText(double seconds)
{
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
    return static_cast<int>(done * 100 / progress.bytesTotal);
}

std::string TransferProgressText(const TransferProgress &progress, double seconds)
{
    std::string text = countOf(progress.bytesDone, progress.bytesTotal, "byte") + ", "
                       + countOf(progress.blocksDone, progress.blocksTotal, "block") + ", "
                       + std::to_string(progress.retries) + (progress.retries == 1 ? " retry" : " retries");
    if (seconds <= 0)
        return text;
    const double rate = static_cast<double>(progress.bytesDone) / seconds;
    text += ", " + rateText(rate);
    if (progress.bytesTotal > progress.bytesDone && rate > 0)
        text += ", " + durationText(static_cast<double>(progress.bytesTotal - progress.bytesDone) / rate)
                + " left";
    return text;
}
