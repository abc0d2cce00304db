// SPDX-License-Identifier: MIT
// Speed and memory of the hex editor control under a flood of received data:
// 64 MiB appended in 4 KiB blocks with one event-loop turn after each, as the
// receive path does, against the same loop into a plain growing buffer; the
// time to paint a full view with little and with much data; resident memory
// per byte held. The flood lasts only a few tens of milliseconds, so a second
// run appends small blocks at a steady thousand a second for a while, as a
// fast line does, to show the repaint pace over many display frames, and how
// soon the last block is painted once the appends stop; then the time to
// find (as the find bar does, letters in either case) a pattern placed at the
// end of the 64 MiB, with its selection and scroll. Prints one
// "name value" line per figure (MB = 10^6 bytes).
#include "bench/PaintTiming.h"
#include "views/ByteFinder.h"
#include "views/PagedByteStore.h"
#include "views/TMPHexEditorEx.h"
#include "views/ViewPages.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr int BlockBytes = 4096;
constexpr long long FloodBytes = 64LL * 1024 * 1024;
constexpr long long SmallBytes = 64LL * 1024;
constexpr int PacedBlockBytes = 64;
constexpr int PacedBlocks = 2000;
constexpr auto PacedInterval = std::chrono::milliseconds(1);

long long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

std::vector<char> receivedBlock(int seed)
{
    std::vector<char> block(BlockBytes);
    for (int i = 0; i < BlockBytes; ++i)
        block[static_cast<std::size_t>(i)] = static_cast<char>((i * 31 + seed) & 0xFF);
    return block;
}

// The Normal View as the program's window sets it up, start-up configuration included.
void configureAsNormalView(TMPHexEditorEx &editor)
{
    ApplyWindowEditorSettings(editor);
    ApplyStartupEditorConfiguration(editor);
    editor.SetReadOnlyView(true);
    editor.SetInsertMode(false);
}

void appendBlocks(TMPHexEditorEx &editor, long long total)
{
    for (long long done = 0; done < total; done += BlockBytes) {
        const std::vector<char> block = receivedBlock(static_cast<int>(done / BlockBytes));
        editor.AppendBytes(block.data(), BlockBytes, QString(), true);
        QApplication::processEvents();
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    TMPHexEditorEx editor;
    configureAsNormalView(editor);
    editor.resize(854, 600);
    editor.show();
    QApplication::processEvents();

    appendBlocks(editor, SmallBytes);
    const double paintSmall = medianRepaintMs(editor.viewport());
    editor.ClearData();
    QApplication::processEvents();

    // The flood. Blocks are prepared outside the timed loop in both runs.
    std::vector<std::vector<char>> blocks;
    for (int i = 0; i < 16; ++i)
        blocks.push_back(receivedBlock(i));
    const long long residentBefore = residentBytes();
    const long long paintsBefore = editor.PaintCount();
    QElapsedTimer timer;
    timer.start();
    for (long long done = 0, i = 0; done < FloodBytes; done += BlockBytes, ++i) {
        editor.AppendBytes(blocks[static_cast<std::size_t>(i % 16)].data(), BlockBytes, QString(), true);
        QApplication::processEvents();
    }
    const double appendSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const long long paints = editor.PaintCount() - paintsBefore;
    const long long residentAfter = residentBytes();
    const double paintLarge = medianRepaintMs(editor.viewport());

    std::vector<char> buffer;
    timer.restart();
    for (long long done = 0, i = 0; done < FloodBytes; done += BlockBytes, ++i) {
        const std::vector<char> &block = blocks[static_cast<std::size_t>(i % 16)];
        buffer.insert(buffer.end(), block.begin(), block.end());
        QApplication::processEvents();
    }
    const double baselineSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (buffer.size() != static_cast<std::size_t>(editor.ByteCount()))
        return 1;

    const double appendMBps = static_cast<double>(FloodBytes) / 1e6 / appendSeconds;
    const double baselineMBps = static_cast<double>(FloodBytes) / 1e6 / baselineSeconds;
    buffer = std::vector<char>();

    // Appends at a steady pace: one small block a millisecond, each followed
    // by an event-loop turn, the thread sleeping in between.
    const long long pacedPaintsBefore = editor.PaintCount();
    auto next = std::chrono::steady_clock::now();
    timer.restart();
    for (int i = 0; i < PacedBlocks; ++i) {
        editor.AppendBytes(blocks[static_cast<std::size_t>(i % 16)].data(), PacedBlockBytes, QString(), true);
        QApplication::processEvents();
        next += PacedInterval;
        std::this_thread::sleep_until(next);
    }
    const double pacedSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const long long pacedPaints = editor.PaintCount() - pacedPaintsBefore;

    // The last block, appended after a pause, is painted without a further append.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    QApplication::processEvents();
    const long long paintsBeforeLast = editor.PaintCount();
    timer.restart();
    editor.AppendBytes(blocks[0].data(), PacedBlockBytes, QString(), true);
    while (editor.PaintCount() == paintsBeforeLast && timer.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    const double lastPaintMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (editor.PaintCount() == paintsBeforeLast)
        return 1;

    // The pattern lies at the very end; the bytes before hold every byte value.
    static constexpr char Pattern[] = "OXA-END!";
    editor.AppendBytes(Pattern, sizeof Pattern - 1, QString(), true);
    QApplication::processEvents();
    const ByteFinder finder(std::vector<std::uint8_t>(Pattern, Pattern + sizeof Pattern - 1), false);
    timer.restart();
    const std::optional<std::int64_t> found = finder.FindFirst(editor.Bytes(), 0, editor.Bytes().size());
    if (!found || *found != editor.Bytes().size() - static_cast<std::int64_t>(finder.size()))
        return 1;
    editor.SelectRange(*found, static_cast<std::int64_t>(finder.size()));
    const double findMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;

    std::printf("append_MBps %.1f\n", appendMBps);
    std::printf("baseline_MBps %.1f\n", baselineMBps);
    std::printf("append_vs_baseline %.3f\n", appendMBps / baselineMBps);
    std::printf("paints_per_s %.1f\n", static_cast<double>(paints) / appendSeconds);
    std::printf("paint_ms_64KiB %.3f\n", paintSmall);
    std::printf("paint_ms_64MiB %.3f\n", paintLarge);
    std::printf("paint_ratio %.3f\n", paintLarge / paintSmall);
    std::printf("rss_bytes_per_byte %.3f\n",
                static_cast<double>(residentAfter - residentBefore) / static_cast<double>(FloodBytes));
    std::printf("flood_paints %lld\n", paints);
    std::printf("paced_appends_per_s %.1f\n", static_cast<double>(PacedBlocks) / pacedSeconds);
    std::printf("paced_paints_per_s %.1f\n", static_cast<double>(pacedPaints) / pacedSeconds);
    std::printf("last_append_paint_ms %.1f\n", lastPaintMs);
    std::printf("find_64MiB_ms %.1f\n", findMs);
    return 0;
}
