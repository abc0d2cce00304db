// SPDX-License-Identifier: MIT
#pragma once

#include "common/widgets/RepaintPacer.h"
#include "serial/TrafficFollower.h"
#include "views/PlotLineParser.h"
#include "views/PlotSampleStore.h"
#include "views/StringLineAssembler.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class FileNameChooser;
class MessageSink;
class PlotView;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

inline constexpr const char *PlotViewHintText =
    "Check “Sync plot view” to draw the numbers of received lines";
// Told once, when a seventeenth series name comes.
inline constexpr const char *PlotSeriesFullText =
    "Only 16 series are drawn: “%1” and later names are left out";
// The chart's description for a screen reader while it has no series.
inline constexpr const char *PlotNoSeriesText = "No series yet";
inline constexpr const char *CannotWriteImageText = "Cannot write file \"%1\".";

// "Plot View": the numbers of the received lines, assembled as the String
// View assembles them (an assembler of its own, so the plot works while the
// String View is not synced), drawn as a line per series.
class PlotViewPage : public QWidget, public TrafficFollower, private LineSink {
    Q_OBJECT
public:
    explicit PlotViewPage(QWidget *parent = nullptr);
    // Export asks the chooser for a file; errors go to the sink.
    void Connect(FileNameChooser &chooser, MessageSink &sink);
    void SetFileNameChooser(FileNameChooser &chooser) { chooser_ = &chooser; }
    // Received times on the x axis, as the String View's "Time" shows them.
    void SetShowTime(bool show);
    // Each received block; taken only while "Sync plot view" is checked.
    void ReceivedBlock(const std::uint8_t *bytes, std::int32_t count) override;

    // Empties the chart, its series and legend; a line begun before stays pending.
    void btnClearPlotViewClick();
    // Asks for a file and writes the kept samples as CSV, or the chart as
    // PNG when the name ends in ".png".
    void btnExportPlotClick();
    // The kept samples as CSV text: a header of series names, a row per
    // sample, empty cells where a series had no value.
    void WriteCsv(const std::string &path) const;

    const PlotSampleStore &Samples() const { return store_; }
    const std::vector<std::string> &SeriesNames() const { return parser_.Names(); }

    PlotView *pltPlotView;
    QCheckBox *chkSyncPlotView;
    QCheckBox *chkFixedYRange;
    QLabel *lblYMin;
    QDoubleSpinBox *edtYMin;
    QLabel *lblYMax;
    QDoubleSpinBox *edtYMax;
    QCheckBox *chkPause;
    QPushButton *btnExportPlot;
    QPushButton *btnClearPlotView;
    QLabel *lblPlotNote;
    // One per series: its colour, name and last value.
    std::vector<QLabel *> Legend;

private:
    void AddLine(const char *text, std::size_t length) override;
    void showSamples();
    // The legend's lines, for a screen reader: "up: 5, down: 6".
    void describeChart();
    void applyYRange();

    StringLineAssembler assembler_;
    PlotLineParser parser_;
    PlotSampleStore store_;
    std::vector<PlotValue> values_;
    std::array<double, PlotLineParser::MaxSeries> row_;
    std::array<double, PlotLineParser::MaxSeries> last_;
    std::int64_t blockTimeMs_ = 0;
    QVBoxLayout *legendColumn_ = nullptr;
    RepaintPacer pacer_;
    FileNameChooser *chooser_ = nullptr;
};
