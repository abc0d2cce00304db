// SPDX-License-Identifier: MIT
#include "views/ViewPages.h"

#include "common/widgets/BindButton.h"
#include "common/HandlerGuard.h"
#include "common/widgets/NamedWidget.h"
#include "views/EmptyViewHint.h"
#include "views/StringLineView.h"
#include "views/TMPHexEditorEx.h"

#include <QAction>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace {
// The label's text becomes the field's accessible name, so the label must be built first; the page
// constructors therefore name each label before its field. A width of 0 leaves the width to the
// layout.
QLineEdit *readOnlyField(const char *name, QLabel *label, int width = 0)
{
    auto *field = named<QLineEdit>(name);
    field->setReadOnly(true);
    field->setAccessibleName(label->text());
    label->setBuddy(field);
    if (width > 0)
        field->setFixedWidth(width);
    return field;
}

// The view above, the strip below; returns the strip's row.
QHBoxLayout *viewWithStrip(QWidget *page, QWidget *view)
{
    // Created without a parent: adding it to the page's column below makes the page its owner.
    auto *strip = new QWidget;
    strip->setFixedHeight(ViewStripHeight);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(4);

    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The stretch of 1 gives the view all the spare height, while the strip keeps its fixed one.
    column->addWidget(view, 1);
    column->addWidget(strip);
    return row;
}

// The hint stays while the box is unchecked and the view empty; the box's
// changes reach it here, the view's data through the view's own drawing.
void hintWhileEmpty(QAbstractScrollArea &view, QCheckBox &sync, const char *text, std::function<bool()> empty)
{
    // The box is captured by reference, so it has to live as long as the hint can ask.
    auto *hint = new EmptyViewHint(view, QString::fromUtf8(text), [&sync, empty = std::move(empty)] {
        return !sync.isChecked() && empty();
    });
    QObject::connect(&sync, &QCheckBox::toggled, hint, &EmptyViewHint::Recheck);
}
} // namespace

NormalViewPage::NormalViewPage(QWidget *parent)
    : QWidget(parent)
    , mpeNormal(named<TMPHexEditorEx>("mpeNormal"))
{
    setObjectName(QStringLiteral("tabNormalView"));
    mpeNormal->setAccessibleName(QStringLiteral("Normal View"));
    // The row stays empty until SetStrip puts a widget in it. That widget fills the strip to its
    // edges, hence the zero margins that replace the usual ones.
    stripHolder_ = viewWithStrip(this, mpeNormal);
    stripHolder_->setContentsMargins(0, 0, 0, 0);
}

void NormalViewPage::SetStrip(QWidget *strip)
{
    stripHolder_->addWidget(strip);
}

// No box gates this page: each block handed in goes to the hex view, whereas the String View drops
// blocks while its box is unchecked.
void NormalViewPage::ReceivedBlock(const std::uint8_t *bytes, std::int32_t count)
{
    mpeNormal->AppendBytes(bytes, count, QString(), true);
}

// The counters are built on their fields, so the fields have to exist before them. The pacer's
// callback gets no text: it reads the view and the assembler when it runs, and so shows the latest
// line end however many blocks came in between.
StringViewPage::StringViewPage(QWidget *parent)
    : QWidget(parent)
    , edtStringView(named<StringLineView>("edtStringView"))
    , chkSyncStringView(named<QCheckBox>("chkSyncStringView", QStringLiteral("Sync string view")))
    , chkTime(named<QCheckBox>("chkTime", QStringLiteral("Time")))
    , chkTerminalEscapes(named<QCheckBox>("chkTerminalEscapes", QStringLiteral("Terminal escapes")))
    , Label1(named<QLabel>("Label1", QStringLiteral("End Flag")))
    , edtEndOfString(readOnlyField("edtEndOfString", Label1, CounterFieldWidth))
    , Label3(named<QLabel>("Label3", QStringLiteral("TX Line")))
    , edtTXLine(readOnlyField("edtTXLine", Label3, CounterFieldWidth))
    , Label6(named<QLabel>("Label6", QStringLiteral("RX Line")))
    , edtRXLine(readOnlyField("edtRXLine", Label6, CounterFieldWidth))
    , btnClearStringView(named<QPushButton>("btnClearStringView"))
    , TXLines(edtTXLine)
    , RXLines(edtRXLine, CounterField::Display::Paced)
    , endFlagPacer_(this, [this] {
        // No line since the last Clear: no flag.
        showEndFlag(edtStringView->LineCount() == 0
                        ? std::string()
                        : StringLineAssembler::EndFlagText(assembler_.LastLineEnd()));
    })
{
    setObjectName(QStringLiteral("tabStringView"));
    edtStringView->setAccessibleName(QStringLiteral("String View"));
    connect(chkTime, &QCheckBox::toggled, edtStringView, &StringLineView::SetShowTime);
    // Both sides switch together: the assembler decides whether escape bytes stay in the lines,
    // and the view whether to read them as sequences.
    connect(chkTerminalEscapes, &QCheckBox::toggled, this, [this](bool checked) {
        assembler_.SetKeepEscapes(checked);
        edtStringView->SetTerminalEscapes(checked);
    });
    // The test looks at the pending line as well, so the hint goes as soon as text arrives, before
    // its first line is finished.
    StringLineView *view = edtStringView;
    hintWhileEmpty(*edtStringView, *chkSyncStringView, StringViewHintText,
                   [view] { return view->LineCount() == 0 && view->PendingLine().empty(); });

    QHBoxLayout *strip = viewWithStrip(this, edtStringView);
    strip->addWidget(chkSyncStringView);
    strip->addWidget(chkTime);
    strip->addWidget(chkTerminalEscapes);
    strip->addWidget(Label3);
    strip->addWidget(edtTXLine);
    strip->addWidget(Label6);
    strip->addWidget(edtRXLine);
    // The stretch pushes the end flag and the clear button to the right edge.
    strip->addStretch(1);
    strip->addWidget(Label1);
    strip->addWidget(edtEndOfString);
    strip->addWidget(btnClearStringView);
}

void StringViewPage::Connect(QAction &actClearStringView, MessageSink &sink)
{
    bindButton(btnClearStringView, &actClearStringView);
    // The handler hangs on the action and not on the button, so the view is cleared whichever way
    // the action is triggered.
    connect(&actClearStringView, &QAction::triggered, this,
            guarded(sink, [this] { actClearStringViewExecute(); }));
}

void StringViewPage::ReceivedBlock(const std::uint8_t *bytes, std::int32_t count)
{
    // Bytes that come while the box is unchecked are dropped, not kept for later: neither the
    // assembler nor the view sees them.
    if (!chkSyncStringView->isChecked())
        return;
    // The lines one block finishes came together: they share one time.
    edtStringView->BeginBlock();
    const std::int64_t finished = assembler_.Assemble(bytes, count, edtStringView);
    edtStringView->EndBlock();
    // A block that only lengthens the open line changes neither the count nor the end flag.
    if (finished == 0)
        return;
    endFlagPacer_.Changed();
    // The count is taken from the view, not added up here, so it starts again after a Clear. The
    // view counts in 64 bits and the field in 32: past 2147483647 the number stands still instead
    // of turning negative.
    RXLines.SetValue(
        static_cast<std::int32_t>(std::min<std::int64_t>(edtStringView->LineCount(), INT32_MAX)));
}

// The flag is emptied at once, without the pacer. An update still waiting there cannot bring the
// old flag back, since its callback finds no lines and shows an empty text too.
void StringViewPage::actClearStringViewExecute()
{
    edtStringView->Clear();
    RXLines.SetValue(0);
    showEndFlag(std::string());
}

// The assembler cuts the bytes into lines and the view shows them, so both must hold the same
// encoding.
void StringViewPage::SetTextEncoding(TextEncoding encoding)
{
    assembler_.SetTextEncoding(encoding);
    edtStringView->SetTextEncoding(encoding);
}

void StringViewPage::showEndFlag(const std::string &text)
{
    // Under a flood the flag rarely changes; an unchanged field is not set again.
    const QString flag = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    if (edtEndOfString->text() != flag)
        edtEndOfString->setText(flag);
}

ProtocolViewPage::ProtocolViewPage(QWidget *parent)
    : QWidget(parent)
    , mpeProtocol(named<TMPHexEditorEx>("mpeProtocol"))
    , chkSyncProtocolView(named<QCheckBox>("chkSyncProtocolView", QStringLiteral("Sync protocol view")))
    , chkAutoClearOldProtocolView(
          named<QCheckBox>("chkAutoClearOldProtocolView", QStringLiteral("Auto clear old package")))
    , Label7(named<QLabel>("Label7", QStringLiteral("TX Pack")))
    , edtTXPack(readOnlyField("edtTXPack", Label7, CounterFieldWidth))
    , Label8(named<QLabel>("Label8", QStringLiteral("RX Pack")))
    , edtRXPack(readOnlyField("edtRXPack", Label8, CounterFieldWidth))
    , btnClearProtocolView(named<QPushButton>("btnClearProtocolView"))
    , SentPackets(edtTXPack)
    , ReceivedPackets(edtRXPack, CounterField::Display::Paced)
{
    setObjectName(QStringLiteral("tabProtocolView"));
    mpeProtocol->setAccessibleName(QStringLiteral("Protocol View"));
    TMPHexEditorEx *view = mpeProtocol;
    // Bytes alone decide here: this view has no pending line to look at, so one byte is enough to
    // remove the hint.
    hintWhileEmpty(*mpeProtocol, *chkSyncProtocolView, ProtocolViewHintText,
                   [view] { return view->ByteCount() == 0; });

    QHBoxLayout *strip = viewWithStrip(this, mpeProtocol);
    strip->addWidget(chkSyncProtocolView);
    strip->addWidget(chkAutoClearOldProtocolView);
    strip->addWidget(Label7);
    strip->addWidget(edtTXPack);
    strip->addWidget(Label8);
    strip->addWidget(edtRXPack);
    strip->addStretch(1);
    strip->addWidget(btnClearProtocolView);
}

namespace {

// Compares a narrow letter and two wide ones with the digit 0. In a proportional font the i is far
// narrower and fails; the 0.01 lets rounding in fractional widths pass. A font that gives the
// digit no width is refused.
bool hasEqualAdvances(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(QLatin1Char('0'));
    if (width <= 0)
        return false;
    for (char sample : {'i', 'W', 'M'}) {
        if (std::abs(metrics.horizontalAdvance(QLatin1Char(sample)) - width) > 0.01)
            return false;
    }
    return true;
}

} // namespace

QFont FixedsysFont()
{
    return FixedsysFontFrom(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

// Finds a font of equal advances that fits a cell of 8 by 16 pixels: first a family is chosen by
// measuring, then the size is lowered until it fits.
QFont FixedsysFontFrom(const QFont &preferred)
{
    constexpr int CellWidth = 8;
    constexpr int CellHeight = 16;
    QFont font = preferred;
    font.setPixelSize(CellHeight);
    // Qt puts another font in place of a family that is not installed, so a name proves nothing
    // and each candidate is measured. The first to pass wins; when none does, the preferred font
    // stays.
    if (!hasEqualAdvances(font)) {
        for (const char *family : {"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", "Noto Mono",
                                   "FreeMono", "Courier New", "monospace"}) {
            QFont candidate(QString::fromLatin1(family));
            candidate.setStyleHint(QFont::Monospace);
            candidate.setPixelSize(CellHeight);
            if (hasEqualAdvances(candidate)) {
                font = candidate;
                break;
            }
        }
    }
    // Weight and slant can change the measures, so they are cleared before the size is sought.
    font.setBold(false);
    font.setItalic(false);
    // The largest size that fits wins. With digits 0.6 of the pixel size wide, 14 gives 8.4 and is
    // too wide, while 13 gives 7.8 and fits if the height does too. When nothing fits, the font is
    // left at 7 pixels.
    for (int pixels = CellHeight; pixels > 6; --pixels) {
        font.setPixelSize(pixels);
        // Metrics belong to the font as it was when they were made, so each size needs new ones.
        const QFontMetricsF metrics(font);
        if (metrics.height() <= CellHeight && metrics.horizontalAdvance(QLatin1Char('0')) <= CellWidth + 0.01)
            break;
    }
    return font;
}

void ApplyWindowEditorSettings(TMPHexEditorEx &editor)
{
    editor.setFont(FixedsysFont());

    // Colours not named below keep what a default TMPHColors holds; the whole set is handed over
    // in one call.
    TMPHColors colors;
    colors.Background = QColor(0, 0, 0);
    colors.ChangedBackground = QColor(255, 255, 168);
    colors.ChangedText = QColor(128, 0, 0);
    colors.CursorFrame = QColor(0, 0, 128);
    colors.NonFocusCursorFrame = QColor(0, 255, 255);
    colors.Offset = colors.CurrentOffset = QColor(196, 240, 131);
    colors.OffsetBackGround = colors.CurrentOffsetBackground = QColor(0, 0, 0);
    // Odd and even columns share one colour, so the bytes are not striped.
    colors.OddColumn = colors.EvenColumn = QColor(255, 254, 254);
    colors.Grid = QColor(230, 242, 252);
    colors.ActiveFieldBackground = QColor(0, 0, 0);
    editor.SetColors(colors);

    editor.SetTranslation(tkASCII);
    editor.SetOffsetFormat(QStringLiteral("8!10:|:"));
    editor.SetGutterWidth(75);
    editor.SetMaskChar('0');
    editor.SetBytesPerRow(16);
    editor.SetBytesPerColumn(1);
    editor.SetBytesPerBlock(0);
    editor.SetShowRuler(true);
    editor.SetDrawGridLines(false);
    editor.SetDrawGutter3D(false);
    editor.SetFocusFrame(true);
    editor.SetGraySelectionIfNotFocused(true);
    editor.SetZoomOnWheel(false);
    editor.SetOleDragDrop(true);
    // The cursor is set on the viewport, the inner widget of the scroll area, so the scroll bars
    // do not take on the I-beam.
    editor.viewport()->setCursor(Qt::IBeamCursor);
}

// Overrides part of ApplyWindowEditorSettings, such as the gutter width (80 for 75) and the
// translation (tkCustom for tkASCII). On an editor that gets both, the later call wins, so this
// one belongs second. Colours and row layout are left alone.
void ApplyStartupEditorConfiguration(TMPHexEditorEx &editor)
{
    // The table is reached without naming an editor, so it is not this editor's own. It is filled
    // before the switch to tkCustom, so that the bytes are drawn with the new characters.
    CustomCharTable() = ViewCharTable;
    // Only the family is replaced: the editor keeps the size it had, not the one FixedsysFont
    // found.
    QFont font = editor.font();
    font.setFamily(FixedsysFont().family());
    editor.setFont(font);
    editor.SetOffsetFormat(QStringLiteral("8!10:|:"));
    editor.SetGutterWidth(80);
    editor.SetTranslation(tkCustom);
    editor.Repaint();
}
