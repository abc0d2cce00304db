// SPDX-License-Identifier: MIT
// Speed and memory of the String View under a flood of text lines: 64 MiB of
// 64-byte lines ending in CR LF, in 4 KiB blocks with one event-loop turn
// after each, as the receive path does, through the line assembler into the
// line view shown at 854 x 600, against the same loop into a plain growing
// buffer; the time to paint the view with a thousand and with a million
// lines; resident memory per byte received. Then a 64 MiB Normal View saved
// as characters and as hex against the same bytes written by a plain write
// loop, with the growth of resident memory during each save. Last the same
// flood and paints with UTF-8 and "Terminal escapes" on, where every line in
// sight is drawn as cells, the flood's lines coloured by a sequence each.
// Prints one "name value" line per figure (MB = 10^6 bytes).
#include "bench/PaintTiming.h"
#include "views/StringLineAssembler.h"
#include "views/StringLineView.h"
#include "views/TMPHexEditorEx.h"
#include "views/ViewFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int BlockBytes = 4096;
constexpr long long FloodBytes = 64LL * 1024 * 1024;
constexpr int LineBytes = 64;

long long statusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string name;
    long long value = 0;
    while (status >> name) {
        if (name == field) {
            status >> value;
            return value;
        }
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

long long residentBytes()
{
    return statusKiB("VmRSS:") * 1024;
}

// Forgets the peak so far, so the next peak read is the peak from now on.
void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

long long peakResidentBytes()
{
    return statusKiB("VmHWM:") * 1024;
}

// 64-byte lines of printable text ending in CR LF, cut into 4 KiB blocks.
std::vector<std::string> floodBlocks()
{
    std::string text;
    text.reserve(16 * BlockBytes);
    for (int line = 0; text.size() < 16 * BlockBytes; ++line) {
        for (int i = 0; i < LineBytes - 2; ++i)
            text += static_cast<char>(0x20 + (line * 7 + i) % 95);
        text += "\r\n";
    }
    std::vector<std::string> blocks;
    for (int i = 0; i < 16; ++i)
        blocks.push_back(text.substr(static_cast<std::size_t>(i) * BlockBytes, BlockBytes));
    return blocks;
}

void fillLines(StringLineView &view, long long count)
{
    const std::string line(LineBytes - 2, 'L');
    for (long long i = 0; i < count; ++i)
        view.AddLine(line.data(), line.size());
    QApplication::processEvents();
}

struct SaveFigures {
    double MBps;
    long long peakGrowth;
};

template <typename Save>
SaveFigures measureSave(long long viewBytes, Save save)
{
    const long long before = residentBytes();
    resetPeakResident();
    QElapsedTimer timer;
    timer.start();
    save();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    return {static_cast<double>(viewBytes) / 1e6 / seconds, peakResidentBytes() - before};
}

SaveFigures median(std::vector<SaveFigures> figures)
{
    std::sort(figures.begin(), figures.end(),
              [](const SaveFigures &a, const SaveFigures &b) { return a.MBps < b.MBps; });
    SaveFigures middle = figures[figures.size() / 2];
    for (const SaveFigures &figure : figures)
        middle.peakGrowth = std::max(middle.peakGrowth, figure.peakGrowth);
    return middle;
}

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const std::vector<std::string> blocks = floodBlocks();

    double paintSmall = 0, paintLarge = 0;
    {
        StringLineView view;
        view.resize(854, 600);
        view.show();
        fillLines(view, 1000);
        paintSmall = medianRepaintMs(view.viewport());
        view.Clear();
        fillLines(view, 1000 * 1000);
        paintLarge = medianRepaintMs(view.viewport());
    }

    StringLineView view;
    view.resize(854, 600);
    view.show();
    QApplication::processEvents();
    StringLineAssembler assembler;
    const long long residentBefore = residentBytes();
    const long long paintsBefore = view.PaintCount();
    QElapsedTimer timer;
    timer.start();
    for (long long done = 0, i = 0; done < FloodBytes; done += BlockBytes, ++i) {
        const std::string &block = blocks[static_cast<std::size_t>(i % 16)];
        assembler.Assemble(reinterpret_cast<const std::uint8_t *>(block.data()), BlockBytes, &view);
        QApplication::processEvents();
    }
    const double ingestSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const long long paints = view.PaintCount() - paintsBefore;
    const long long residentAfter = residentBytes();
    if (view.LineCount() != FloodBytes / LineBytes)
        return 1;

    std::vector<char> buffer;
    timer.restart();
    for (long long done = 0, i = 0; done < FloodBytes; done += BlockBytes, ++i) {
        const std::string &block = blocks[static_cast<std::size_t>(i % 16)];
        buffer.insert(buffer.end(), block.begin(), block.end());
        QApplication::processEvents();
    }
    const double baselineSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    buffer = std::vector<char>();
    view.Clear();

    // UTF-8 and escapes: 64-byte lines led by a colour sequence, as a coloured log.
    double cellsIngestSeconds = 0, cellsPaintSmall = 0, cellsPaintLarge = 0;
    {
        std::vector<std::string> coloured = blocks;
        for (std::string &block : coloured)
            for (std::size_t at = 0; at + LineBytes <= block.size(); at += LineBytes)
                block.replace(at, 5, "\x1B[31m");
        StringLineView cells;
        cells.resize(854, 600);
        cells.show();
        cells.SetTextEncoding(TextEncoding::Utf8);
        cells.SetTerminalEscapes(true);
        StringLineAssembler kept;
        kept.SetTextEncoding(TextEncoding::Utf8);
        kept.SetKeepEscapes(true);
        QApplication::processEvents();
        timer.restart();
        for (long long done = 0, i = 0; done < FloodBytes; done += BlockBytes, ++i) {
            const std::string &block = coloured[static_cast<std::size_t>(i % 16)];
            kept.Assemble(reinterpret_cast<const std::uint8_t *>(block.data()), BlockBytes, &cells);
            QApplication::processEvents();
        }
        cellsIngestSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        cellsPaintLarge = medianRepaintMs(cells.viewport());
        cells.Clear();
        fillLines(cells, 1000);
        cellsPaintSmall = medianRepaintMs(cells.viewport());
    }

    // Saving a 64 MiB Normal View.
    QTemporaryDir dir;
    TMPHexEditorEx normal;
    for (long long done = 0, i = 0; done < FloodBytes; done += BlockBytes, ++i)
        normal.AppendBytes(blocks[static_cast<std::size_t>(i % 16)].data(), BlockBytes, QString(), true);
    QApplication::processEvents();
    const long long viewBytes = normal.ByteCount();
    const ViewByteRuns read = [&normal](std::int64_t byteCount, const auto &take) {
        normal.VisitBytes(0, byteCount, take);
    };
    const std::string charPath = dir.filePath(QStringLiteral("char.txt")).toStdString();
    const std::string hexPath = dir.filePath(QStringLiteral("hex.txt")).toStdString();
    const std::string rawPath = dir.filePath(QStringLiteral("raw.bin")).toStdString();
    // The same bytes with one write loop, from memory already at hand.
    const std::string whole = normal.DataAsText();
    auto rawWrite = [&] {
        const int fd = ::open(rawPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        for (std::size_t done = 0; fd >= 0 && done < whole.size();) {
            const ssize_t n = ::write(fd, whole.data() + done, whole.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        if (fd >= 0)
            ::close(fd);
    };
    // Three rounds in turn, so a busy moment or the page cache's write-back
    // weighs on all three alike; the median of each.
    std::vector<SaveFigures> raws, chars, hexes;
    for (int round = 0; round < 3; ++round) {
        raws.push_back(measureSave(viewBytes, rawWrite));
        ::unlink(rawPath.c_str());
        chars.push_back(measureSave(viewBytes, [&] { SaveBytesAsChar(charPath, viewBytes, read); }));
        ::unlink(charPath.c_str());
        hexes.push_back(measureSave(viewBytes, [&] { SaveBytesAsHex(hexPath, viewBytes, read); }));
        ::unlink(hexPath.c_str());
    }
    const SaveFigures raw = median(raws), saveChar = median(chars), saveHex = median(hexes);

    const double ingestMBps = static_cast<double>(FloodBytes) / 1e6 / ingestSeconds;
    const double baselineMBps = static_cast<double>(FloodBytes) / 1e6 / baselineSeconds;
    std::printf("ingest_MBps %.1f\n", ingestMBps);
    std::printf("baseline_MBps %.1f\n", baselineMBps);
    std::printf("ingest_vs_baseline %.3f\n", ingestMBps / baselineMBps);
    std::printf("paints_per_s %.1f\n", static_cast<double>(paints) / ingestSeconds);
    std::printf("flood_paints %lld\n", paints);
    std::printf("paint_ms_1k_lines %.3f\n", paintSmall);
    std::printf("paint_ms_1M_lines %.3f\n", paintLarge);
    std::printf("paint_ratio %.3f\n", paintLarge / paintSmall);
    std::printf("rss_bytes_per_byte %.3f\n",
                static_cast<double>(residentAfter - residentBefore) / static_cast<double>(FloodBytes));
    std::printf("raw_write_MBps %.1f\n", raw.MBps);
    std::printf("save_char_MBps %.1f\n", saveChar.MBps);
    std::printf("save_hex_MBps %.1f\n", saveHex.MBps);
    std::printf("save_char_vs_raw %.3f\n", saveChar.MBps / raw.MBps);
    std::printf("save_hex_vs_raw %.3f\n", saveHex.MBps / raw.MBps);
    std::printf("save_char_peak_growth_per_view_byte %.3f\n",
                static_cast<double>(saveChar.peakGrowth) / static_cast<double>(viewBytes));
    std::printf("save_hex_peak_growth_per_view_byte %.3f\n",
                static_cast<double>(saveHex.peakGrowth) / static_cast<double>(viewBytes));
    std::printf("cells_ingest_MBps %.1f\n", static_cast<double>(FloodBytes) / 1e6 / cellsIngestSeconds);
    std::printf("cells_paint_ms_1k_lines %.3f\n", cellsPaintSmall);
    std::printf("cells_paint_ms_1M_lines %.3f\n", cellsPaintLarge);
    return 0;
}
