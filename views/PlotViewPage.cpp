// SPDX-License-Identifier: MIT
#include "views/PlotViewPage.h"

#include "common/HandlerGuard.h"
#include "common/widgets/NamedWidget.h"
#include "views/FileNameChooser.h"
#include "views/PlotView.h"
#include "views/ViewFile.h"
#include "views/ViewPages.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>

namespace {

// Turns received bytes into a live chart with a legend, and exports what was kept. ReceivedBlock
// hands a block to the assembler, which calls AddLine for each finished line; the values parsed
// from it become one row of the store, with NaN where a series has no value. The pacer then runs
// showSamples, which brings the legend and the chart up to date, or does nothing while paused.
// Store, parser, legend and last values share one series numbering, so Clear empties them
// together.
constexpr int LegendWidth = 150;
constexpr double YLimit = 1e12;

QDoubleSpinBox *yField(const char *name, QLabel *label, double value)
{
    auto *field = named<QDoubleSpinBox>(name);
    // Range and decimals come before the value, as setValue clamps and rounds to those in force:
    // under the spin box's default maximum of 99.99, a start value of 100 would become 99.99.
    field->setRange(-YLimit, YLimit);
    field->setDecimals(3);
    field->setValue(value);
    // Reads the label, so it must exist by now: the class declares each label ahead of its field,
    // and members are built in that order.
    field->setAccessibleName(label->text());
    field->setMinimumWidth(90);
    label->setBuddy(field);
    return field;
}

// The shortest text that reads back as the same double: plain digits
// unless they run long (1e-300), so a spreadsheet reads what the device sent.
std::string numberText(double value)
{
    constexpr std::size_t PlainDigits = 20;
    char text[400];
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    // 0.5 stays "0.5", but 1e25 takes 26 digits in fixed form and is written again as "1e+25". The
    // buffer holds the longest fixed form of a double, a little over 320 characters.
    if (error != std::errc() || static_cast<std::size_t>(end - text) > PlainDigits)
        end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// A CSV cell: quoted when it holds a separator, a quote or a line break.
std::string csvCell(const std::string &text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        // A quote inside the cell is doubled: a"b becomes "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace

// The chart is given the store before the store is built: it only keeps the
// reference until it draws.
PlotViewPage::PlotViewPage(QWidget *parent)
    : QWidget(parent)
    , pltPlotView(named<PlotView>("pltPlotView", store_))
    , chkSyncPlotView(named<QCheckBox>("chkSyncPlotView", QStringLiteral("Sync plot view")))
    , chkFixedYRange(named<QCheckBox>("chkFixedYRange", QStringLiteral("Fixed Y range")))
    , lblYMin(named<QLabel>("lblYMin", QStringLiteral("Y min")))
    , edtYMin(yField("edtYMin", lblYMin, 0))
    , lblYMax(named<QLabel>("lblYMax", QStringLiteral("Y max")))
    , edtYMax(yField("edtYMax", lblYMax, 100))
    , chkPause(named<QCheckBox>("chkPause", QStringLiteral("Pause")))
    , btnExportPlot(named<QPushButton>("btnExportPlot", QStringLiteral("Export...")))
    , btnClearPlotView(named<QPushButton>("btnClearPlotView", QStringLiteral("Clear")))
    , lblPlotNote(named<QLabel>("lblPlotNote"))
    , pacer_(this, [this] { showSamples(); })
{
    setObjectName(QStringLiteral("tabPlotView"));
    pltPlotView->setAccessibleName(QStringLiteral("Plot View"));
    pltPlotView->SetHint(QString::fromUtf8(PlotViewHintText));
    pltPlotView->setAccessibleDescription(QString::fromUtf8(PlotNoSeriesText));
    // NaN stands for "no value". Between lines row_ holds nothing else, and AddLine relies on
    // that.
    row_.fill(std::nan(""));
    last_.fill(std::nan(""));
    lblPlotNote->setWordWrap(true);
    lblPlotNote->hide();

    auto *legend = new QWidget;
    legend->setObjectName(QStringLiteral("pnlPlotLegend"));
    legend->setFixedWidth(LegendWidth);
    // A plain QWidget leaves its background unpainted without this, and the black of the palette
    // would not show.
    legend->setAutoFillBackground(true);
    QPalette dark = legend->palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, QColor(220, 220, 220));
    legend->setPalette(dark);
    legendColumn_ = new QVBoxLayout(legend);
    legendColumn_->setContentsMargins(4, 8, 4, 4);
    legendColumn_->setSpacing(2);
    // The stretch keeps the note at the bottom; series labels are inserted above it.
    legendColumn_->addStretch(1);
    legendColumn_->addWidget(lblPlotNote);

    auto *chart = new QHBoxLayout;
    chart->setContentsMargins(0, 0, 0, 0);
    chart->setSpacing(0);
    chart->addWidget(pltPlotView, 1);
    chart->addWidget(legend);

    auto *stripWidget = new QWidget;
    stripWidget->setFixedHeight(ViewStripHeight);
    auto *strip = new QHBoxLayout(stripWidget);
    strip->setContentsMargins(2, 1, 2, 1);
    strip->setSpacing(4);
    strip->addWidget(chkSyncPlotView);
    strip->addWidget(chkPause);
    strip->addWidget(chkFixedYRange);
    strip->addWidget(lblYMin);
    strip->addWidget(edtYMin);
    strip->addWidget(lblYMax);
    strip->addWidget(edtYMax);
    strip->addStretch(1);
    strip->addWidget(btnExportPlot);
    strip->addWidget(btnClearPlotView);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(chart, 1);
    column->addWidget(stripWidget);

    // The signals below fire only on a change, so the starting state is applied by hand.
    applyYRange();
    // Changes made from code count as the user's (the sync box, Pause, the range).
    connect(chkFixedYRange, &QCheckBox::toggled, this, [this] { applyYRange(); });
    connect(edtYMin, &QDoubleSpinBox::valueChanged, this, [this] { applyYRange(); });
    connect(edtYMax, &QDoubleSpinBox::valueChanged, this, [this] { applyYRange(); });
    // Pausing returns at once inside showSamples; resuming shows straight away what was stored in
    // the meantime.
    connect(chkPause, &QCheckBox::toggled, this, [this] { showSamples(); });
    connect(chkSyncPlotView, &QCheckBox::toggled, this, [this](bool synced) {
        pltPlotView->SetHint(synced ? QString() : QString::fromUtf8(PlotViewHintText));
    });
}

// Call it once: another call would connect the buttons again and run each click twice.
// SetFileNameChooser swaps the chooser alone.
void PlotViewPage::Connect(FileNameChooser &chooser, MessageSink &sink)
{
    chooser_ = &chooser;
    connect(btnExportPlot, &QPushButton::clicked, this, guarded(sink, [this] { btnExportPlotClick(); }));
    connect(btnClearPlotView, &QPushButton::clicked, this,
            guarded(sink, [this] { btnClearPlotViewClick(); }));
}

void PlotViewPage::SetShowTime(bool show)
{
    pltPlotView->SetTimeAxis(show);
}

void PlotViewPage::ReceivedBlock(const std::uint8_t *bytes, std::int32_t count)
{
    if (!chkSyncPlotView->isChecked())
        return;
    const std::int64_t samples = store_.size();
    const std::size_t names = parser_.Names().size();
    // The lines of one block came together: they share one time.
    blockTimeMs_ = QDateTime::currentMSecsSinceEpoch();
    // Calls AddLine before it returns, so the block's time must already be set.
    assembler_.Assemble(bytes, count, this);
    // A block that only lengthens the pending line changes neither count and asks for no repaint.
    if (store_.size() != samples || parser_.Names().size() != names)
        pacer_.Changed();
}

void PlotViewPage::AddLine(const char *text, std::size_t length)
{
    parser_.Parse(std::string_view(text, length), values_);
    if (values_.empty())
        return;
    // A line may bring new names; each gets its series before the row is appended, so that the
    // columns match the names.
    while (store_.SeriesCount() < static_cast<int>(parser_.Names().size()))
        store_.AddSeries();
    // With three series and values for the first and third only, the row is 5, NaN, 6. If a series
    // comes twice in a line, the later value wins.
    for (const PlotValue &value : values_)
        row_[static_cast<std::size_t>(value.series)] = value.value;
    store_.Append(row_.data(), blockTimeMs_);
    for (const PlotValue &value : values_) {
        last_[static_cast<std::size_t>(value.series)] = value.value;
        // Only the cells just used are reset; otherwise a series missing from the next line would
        // repeat its old value. last_ keeps it for the legend.
        row_[static_cast<std::size_t>(value.series)] = std::nan("");
    }
}

void PlotViewPage::showSamples()
{
    // Only the display stops here: AddLine goes on storing samples.
    if (chkPause->isChecked())
        return;
    const std::vector<std::string> &names = parser_.Names();
    bool described = true;
    // Adds labels for names that came since the last frame. A label's index is its series number
    // and its place in the layout.
    while (Legend.size() < names.size()) {
        const int series = static_cast<int>(Legend.size());
        auto *label = new QLabel;
        label->setObjectName(QStringLiteral("lblSeries%1").arg(series + 1));
        // The name in the curve's colour; plain text, as it changes with every frame.
        label->setTextFormat(Qt::PlainText);
        QPalette colour = label->palette();
        colour.setColor(QPalette::WindowText, PlotView::SeriesColor(series));
        label->setPalette(colour);
        legendColumn_->insertWidget(series, label);
        Legend.push_back(label);
    }
    for (std::size_t series = 0; series < Legend.size(); ++series) {
        const QString name =
            QString::fromLatin1(names[series].data(), static_cast<qsizetype>(names[series].size()));
        // A series that has had no value yet shows its bare name; otherwise the text is like "up:
        // 5", with up to ten significant digits.
        const QString shown = std::isnan(last_[series])
                                  ? name
                                  : name + QStringLiteral(": ") + QString::number(last_[series], 'g', 10);
        // Untouched labels cost no new layout, and the chart's description is set again only when
        // some text differs.
        if (Legend[series]->text() != shown) {
            Legend[series]->setText(shown);
            Legend[series]->setAccessibleName(shown);
            described = false;
        }
    }
    if (!described)
        describeChart();
    if (const std::optional<std::string> dropped = parser_.TakeDroppedName()) {
        lblPlotNote->setText(
            QString::fromUtf8(PlotSeriesFullText).arg(QString::fromLatin1(dropped->c_str())));
        lblPlotNote->show();
    }
    pltPlotView->SetShownCount(store_.size());
}

void PlotViewPage::applyYRange()
{
    const bool fixed = chkFixedYRange->isChecked();
    edtYMin->setEnabled(fixed);
    edtYMax->setEnabled(fixed);
    const double low = edtYMin->value(), high = edtYMax->value();
    // Equal or reversed limits, such as 10 and 1, give no fixed range: the chart fits the data
    // until the minimum is below the maximum.
    pltPlotView->SetFixedYRange(fixed && low < high ? std::optional(std::pair(low, high)) : std::nullopt);
}

void PlotViewPage::btnClearPlotViewClick()
{
    store_.clear();
    parser_.clear();
    last_.fill(std::nan(""));
    // Deleting a label also takes it out of the layout, so new ones are inserted from position 0
    // again.
    for (QLabel *label : Legend)
        delete label;
    Legend.clear();
    lblPlotNote->clear();
    lblPlotNote->hide();
    // Set directly, because showSamples would return early while paused and leave the old count in
    // the chart.
    pltPlotView->SetShownCount(0);
    describeChart();
}

void PlotViewPage::describeChart()
{
    QStringList series;
    for (const QLabel *label : Legend)
        series << label->text();
    // Setting it tells a listening screen reader.
    pltPlotView->setAccessibleDescription(series.isEmpty() ? QString::fromUtf8(PlotNoSeriesText)
                                                           : series.join(QStringLiteral(", ")));
}

void PlotViewPage::btnExportPlotClick()
{
    if (!chooser_)
        return;
    const std::optional<QString> name = chooser_->ChooseFileToWrite();
    if (!name)
        return;
    // Only the last suffix counts, in either case: "run.PNG" gives an image, "run.png.csv" gives
    // text.
    if (QFileInfo(*name).suffix().compare(QStringLiteral("png"), Qt::CaseInsensitive) == 0) {
        // The image is the chart as it stands, with its zoom and pause; the CSV below holds every
        // sample in the store, in sight or not.
        if (!pltPlotView->grab().save(*name, "PNG"))
            throw EViewFile(QString::fromUtf8(CannotWriteImageText).arg(*name).toStdString());
        return;
    }
    WriteCsv(QFile::encodeName(*name).toStdString());
}

void PlotViewPage::WriteCsv(const std::string &path) const
{
    ViewFileWriter out(path);
    std::string row;
    const std::vector<std::string> &names = parser_.Names();
    const int series = store_.SeriesCount();
    for (int i = 0; i < series; ++i) {
        if (i)
            row += ',';
        // The index is in range because AddLine adds series only up to the number of names, and
        // Clear empties both.
        row += csvCell(names[static_cast<std::size_t>(i)]);
    }
    row += "\r\n";
    out.Write(row.data(), row.size());
    for (std::int64_t sample = 0; sample < store_.size(); ++sample) {
        row.clear();
        for (int i = 0; i < series; ++i) {
            if (i)
                row += ',';
            const double value = store_.Value(i, sample);
            // The comma is written even without a value, so columns stay aligned: 5 and no value
            // give "5,".
            if (!std::isnan(value))
                row += numberText(value);
        }
        row += "\r\n";
        out.Write(row.data(), row.size());
    }
    out.Finish();
}
