// SPDX-License-Identifier: MIT
#pragma once

#include "common/widgets/CounterField.h"
#include "common/widgets/RepaintPacer.h"
#include "serial/TrafficFollower.h"
#include "views/StringLineAssembler.h"

#include <QFont>
#include <QWidget>

#include <cstdint>

class MessageSink;
class QAction;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class StringLineView;
class TMPHexEditorEx;

// The three view pages. Each view fills its page above a strip 28 pixels
// high whose controls keep to the bottom, the Clear button to the right.

// "Normal View": every received byte. Its strip (lamps, counters, Clear)
// belongs to the serial link and is put in by the window.
class NormalViewPage : public QWidget, public TrafficFollower {
    Q_OBJECT
public:
    explicit NormalViewPage(QWidget *parent = nullptr);
    void SetStrip(QWidget *strip);
    // Every received block is appended at the end of the view.
    void ReceivedBlock(const std::uint8_t *bytes, std::int32_t count) override;

    TMPHexEditorEx *mpeNormal;

private:
    QHBoxLayout *stripHolder_;
};

// What an empty view says while its sync box is unchecked (UTF-8).
inline constexpr const char *StringViewHintText = "Check “Sync string view” to show received lines here";
inline constexpr const char *ProtocolViewHintText =
    "Start a protocol library on the Protocol page and check “Sync protocol view”";

// "String View": received bytes assembled into text lines.
class StringViewPage : public QWidget, public TrafficFollower {
    Q_OBJECT
public:
    explicit StringViewPage(QWidget *parent = nullptr);
    // Connects Clear (the window's action) to the page; errors go to the sink.
    void Connect(QAction &actClearStringView, MessageSink &sink);
    // Each received block, after the Normal View has it; the page follows the
    // traffic while "Sync string view" is checked.
    void ReceivedBlock(const std::uint8_t *bytes, std::int32_t count) override;
    // Empties the view, RX Line and End Flag; a line begun before stays pending.
    void actClearStringViewExecute();
    // How received bytes become characters, from the next block on.
    void SetTextEncoding(TextEncoding encoding);

    StringLineView *edtStringView;
    QCheckBox *chkSyncStringView;
    QCheckBox *chkTime;
    QCheckBox *chkTerminalEscapes; // draws colours and hides control sequences
    QLabel *Label1;
    QLineEdit *edtEndOfString;
    QLabel *Label3;
    QLineEdit *edtTXLine;
    QLabel *Label6;
    QLineEdit *edtRXLine;
    QPushButton *btnClearStringView;

    CounterField TXLines; // lines in the String Input's history
    CounterField RXLines; // lines assembled from received bytes

private:
    void showEndFlag(const std::string &text);

    StringLineAssembler assembler_;
    // The End Flag changes with nearly every block of a flood: shown paced.
    RepaintPacer endFlagPacer_;
};

// "Protocol View": packets decoded by the protocol library.
class ProtocolViewPage : public QWidget {
    Q_OBJECT
public:
    explicit ProtocolViewPage(QWidget *parent = nullptr);

    TMPHexEditorEx *mpeProtocol;
    QCheckBox *chkSyncProtocolView;
    QCheckBox *chkAutoClearOldProtocolView;
    QLabel *Label7;
    QLineEdit *edtTXPack;
    QLabel *Label8;
    QLineEdit *edtRXPack;
    QPushButton *btnClearProtocolView;

    CounterField SentPackets;
    CounterField ReceivedPackets;
};

// The window's fixed-pitch font for data: "Fixedsys" is a bitmap font with
// one cell of 8 x 16 pixels; the system's fixed font at the largest size that
// fits that cell takes its place, so 16 bytes a row fit the views as designed.
QFont FixedsysFont();
// The same from a given first choice: a font whose "i", "W", "0" and "M" are
// not all equally wide (whatever fontconfig says of its spacing) gives way to
// the first of a few well-known monospaced families that has them so.
QFont FixedsysFontFrom(const QFont &preferred);

// The hex editors' settings as the window defines them (before the start-up
// configuration): Fixedsys-like white text on black, ASCII translation with
// the mask character "0", offsets "8!10:|:", a 75-pixel gutter, 16 bytes a row.
void ApplyWindowEditorSettings(TMPHexEditorEx &editor);

// The configuration every editor gets once at start-up, after the settings
// file was read: the program's character table in force (shared by all
// editors), the data font's family, offsets "8!10:|:", an 80-pixel gutter and
// the custom translation. An editor as the window shows it has had
// ApplyWindowEditorSettings and then this.
void ApplyStartupEditorConfiguration(TMPHexEditorEx &editor);

// The height of the strip under each view, and the width of a counter field.
inline constexpr int ViewStripHeight = 28;
inline constexpr int CounterFieldWidth = 69;
