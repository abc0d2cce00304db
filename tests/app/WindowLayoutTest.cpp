// SPDX-License-Identifier: MIT
#include "WindowFixture.h"

#include "serial/widgets/ComComboBox.h"
#include "serial/widgets/ComLed.h"
#include "serial/widgets/ComPage.h"
#include "app/ErrorBox.h"
#include "views/HexEditorTypes.h"
#include "views/TMPHexEditorEx.h"
#include "views/ViewPages.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <tuple>
#include <vector>

namespace {

// Compares a freshly built main window with the captions, values, states, order, labels, geometry,
// fonts and editor settings it should start with. The broad cases are tables: each row names a
// control, control() finds it by object name, and the row's other columns are compared with what
// the control reports. textOf lets one table cover widgets of different classes by asking each for
// its text in its own way. A few cases go on to change something, such as enabling an action,
// typing into a field or resizing the window, and check what follows from it. Each test gets its
// own window, so such changes do not reach the next one.
QString textOf(QWidget *widget)
{
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    if (auto *line = qobject_cast<QLineEdit *>(widget))
        return line->text();
    if (auto *box = qobject_cast<QComboBox *>(widget))
        return box->currentText();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(widget))
        return memo->toPlainText();
    // Labels end up here, since QLabel has a "text" property. A widget without one yields an empty
    // string, which a row expecting "" would accept.
    return widget->property("text").toString();
}

TEST_F(WindowTest, ControlsStartWithTheirCaptionsValuesAndStates)
{
    // One expected control: its object name, the text that textOf should return, and its state
    // before any port is opened.
    struct Row {
        const char *name;
        const char *text;
        bool enabled;
        int checked; // -1: not a check box or radio button
    };
    // The four DTR and RTS buttons start disabled with the Close side chosen, because no port is
    // open yet. In each pair of radio buttons here exactly one row has 1, for example
    // opnNormalInput 1 and opnStringInput 0.
    const Row rows[] = {
        {"btnActive", "Open", true, -1},
        {"btnUpdate", "Update", true, -1},
        {"opnOpenDTR", "Open", false, 0},
        {"opnCloseDTR", "Close", false, 1},
        {"opnOpenRTS", "Open", false, 0},
        {"opnCloseRTS", "Close", false, 1},
        {"cmbRate", "9600", true, -1},
        {"cmbData", "8", true, -1},
        {"cmbFlow", "None", true, -1},
        {"cmbParity", "None", true, -1},
        {"cmbStop", "1", true, -1},
        {"edtRX", "", true, -1},
        {"edtTX", "", true, -1},
        {"edtRXPack", "", true, -1},
        {"edtTXPack", "", true, -1},
        {"edtTXLine", "", true, -1},
        {"edtRXLine", "", true, -1},
        {"edtEndOfString", "", true, -1},
        {"Button2", "Clear", true, -1},
        {"btnSend", "Send", false, -1},
        {"btnClear", "Clear", true, -1},
        {"btnSendString", "Send", true, -1},
        {"btnSendProtocol", "Send", true, -1},
        {"Button1", "Wizage Dialog", true, -1},
        {"btnSaveAsFile", "Save", true, -1},
        {"btnStartProtocol", "Start", true, -1},
        {"btnStopProtocol", "Stop", true, -1},
        {"btnConfigProtocol", "Config", true, -1},
        {"chkSyncStringView", "Sync string view", true, 0},
        {"chkSyncProtocolView", "Sync protocol view", true, 0},
        {"chkAutoClearOldProtocolView", "Auto clear old package", true, 0},
        {"chkSyncPlotView", "Sync plot view", true, 0},
        {"chkPause", "Pause", true, 0},
        {"chkFixedYRange", "Fixed Y range", true, 0},
        {"btnExportPlot", "Export...", true, -1},
        {"btnClearPlotView", "Clear", true, -1},
        {"chkEnabledTime", "Enable time", true, 0},
        {"edtTime", "100", true, -1},
        {"opnNormalInput", "Normal Input", true, 1},
        {"opnStringInput", "String Input", true, 0},
        {"chkAutoStartProtocol", "Auto start protocol library", true, 0},
        {"opnAsChar", "Save view as char to file", true, 1},
        {"opnAsHex", "Save view as HEX to file", true, 0},
        {"opnInputasCharAuto", "Input as char (Auto)", true, 1},
        {"opnInputAsHex", "Input as HEX (Manual)", true, 0},
        {"chkClearAfterSend", "Clear after send", true, 0},
        {"chkSendWhenEnterKey", "Send when [ENTER] press", true, 0},
        {"chkPrefixChar", "Prefix Char", true, 0},
        {"edtPrefixChar", "1B", true, -1},
        {"edtSuffixChar", "0A", true, -1},
        {"Label2", "*Prefix and Suffix is HEX format", true, -1},
        {"Label16", "Protocol Infomation", true, -1},
        {"Label4", "Cmd", true, -1},
    };
    for (const Row &row : rows) {
        // Asks for a plain QWidget, so the name alone decides and the table may mix buttons,
        // fields, boxes and labels.
        QWidget *widget = control(row.name);
        // control() only records a missing name and returns null, so the test has to stop here
        // before the pointer is used.
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(textOf(widget), QString::fromLatin1(row.text)) << row.name;
        EXPECT_EQ(widget->isEnabled(), row.enabled) << row.name;
        if (row.checked >= 0) {
            // A row with 0 or 1 must name a QAbstractButton, as the cast result is used directly.
            // The value -1 keeps fields and labels such as edtRX and Label4 away from it.
            EXPECT_EQ(qobject_cast<QAbstractButton *>(widget)->isChecked(), row.checked == 1) << row.name;
        }
    }
}

// Each action in list order, its caption, and the button that shows it (none
// for the actions that only the start-up, shutdown or timer run).
TEST_F(WindowTest, ActionsAreListedInOrderAndTheirButtonsShowThem)
{
    const std::vector<std::tuple<const char *, const char *, const char *>> expected = {
        {"actActive", "Open", "btnActive"},
        {"actUpdate", "Update", "btnUpdate"},
        {"actStartProtocol", "Start", "btnStartProtocol"},
        {"actStopProtocol", "Stop", "btnStopProtocol"},
        {"actConfigProtocol", "Config", "btnConfigProtocol"},
        {"actLoadConfig", "Load Config", nullptr},
        {"actSaveConfig", "Save Config", nullptr},
        {"actClearNormalView", "Clear", "Button2"},
        {"actClearStringView", "Clear", "btnClearStringView"},
        {"actSaveAsFile", "Save", "btnSaveAsFile"},
        {"actSendNormal", "Send", "btnSend"},
        {"actClearNormalInput", "Clear", "btnClear"},
        {"actSendString", "Send", "btnSendString"},
        {"actClearStringInput", "Clear", "btnClearString"},
        {"actClearProtocolView", "Clear", "btnClearProtocolView"},
        {"actSendProtocol", "Send", "btnSendProtocol"},
        {"actClearProtocolInput", "Clear", "btnClearProtocol"},
        {"actWizageDialog", "Wizage Dialog", "Button1"},
        {"actTimeInput", "TimeInput", nullptr},
    };
    // This has to be an ASSERT: the loop uses the same index for both lists, so a shorter
    // ActionList1 would be read past its end.
    ASSERT_EQ(window->ActionList1.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QAction *action = window->ActionList1[static_cast<qsizetype>(i)];
        const auto &[name, caption, buttonName] = expected[i];
        EXPECT_EQ(action->objectName(), QString::fromLatin1(name));
        EXPECT_EQ(action->text(), QString::fromLatin1(caption)) << name;
        // The comparison gives the expected state itself: false for actSendNormal and true for the
        // other rows.
        EXPECT_EQ(action->isEnabled(), action != window->actSendNormal) << name;
        if (!buttonName)
            continue;
        // Searching for QAbstractButton also checks the class, since a widget of another kind with
        // this name would not be found.
        auto *button = control<QAbstractButton>(buttonName);
        ASSERT_NE(button, nullptr);
        // The button is compared with the action and not with the table, so this shows that the
        // two agree.
        EXPECT_EQ(button->text(), action->text()) << buttonName;
        EXPECT_EQ(button->isEnabled(), action->isEnabled()) << buttonName;
    }
}

TEST_F(WindowTest, AButtonFollowsItsActionAndRunsItOnlyWhileEnabled)
{
    auto *send = control<QAbstractButton>("btnSend");
    int runs = 0;
    QObject::connect(window->actSendNormal, &QAction::triggered, [&runs] { ++runs; });
    // A disabled QAction ignores trigger(), so the counter stays at 0 and the later count of 1
    // comes from the click alone.
    window->actSendNormal->trigger();
    EXPECT_EQ(runs, 0);
    window->actSendNormal->setEnabled(true);
    window->actSendNormal->setText(QStringLiteral("Go"));
    // Only the action was changed, so the new state and caption must have reached the button
    // through their connection.
    EXPECT_TRUE(send->isEnabled());
    EXPECT_EQ(send->text(), QStringLiteral("Go"));
    // Goes the other way, from the button to the action, and must run it once and not twice.
    send->click();
    EXPECT_EQ(runs, 1);
}

TEST_F(WindowTest, PagesStandInOrderWithTheFirstOfEachActive)
{
    const std::vector<std::pair<const char *, QStringList>> controls = {
        {"pgcView", {"Normal View", "String View", "Protocol View", "Plot View"}},
        {"PageControl2", {"COM", "Protocol", "Option"}},
        {"pgcInput", {"Normal Input", "String Input", "Protocol Input", "File Transfer"}},
    };
    for (const auto &[name, captions] : controls) {
        auto *pages = control<QTabWidget>(name);
        ASSERT_NE(pages, nullptr);
        QStringList shown;
        for (int i = 0; i < pages->count(); ++i)
            shown << pages->tabText(i);
        // Comparing whole lists catches a missing, extra or renamed page as well as two that
        // changed places.
        EXPECT_EQ(shown, captions) << name;
        EXPECT_EQ(pages->currentIndex(), 0) << name;
    }
    EXPECT_EQ(window->windowTitle(), QString::fromLatin1(ApplicationTitle));
    // The display name belongs to the application and not to the window, so it is checked apart
    // from the title.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QString::fromLatin1(ApplicationTitle));
}

TEST_F(WindowTest, DataFieldsCarryTheirLabelsAsAccessibleNames)
{
    const std::vector<std::pair<const char *, const char *>> fields = {
        {"edtRX", "RX"},
        {"edtTX", "TX"},
        {"edtEndOfString", "End Flag"},
        {"edtTXLine", "TX Line"},
        {"edtRXLine", "RX Line"},
        {"edtTXPack", "TX Pack"},
        {"edtRXPack", "RX Pack"},
        {"edtStringInput", "Input"},
        {"edtTime", "ms"},
        {"edtPrefixChar", "Prefix Char"},
        {"edtSuffixChar", "Suffix Char"},
        {"edtProtocolInfo", "Protocol Infomation"},
        {"cmbPort", "Port"},
        {"cmbRate", "BaudRate"},
    };
    for (const auto &[name, accessible] : fields) {
        QWidget *field = control(name);
        ASSERT_NE(field, nullptr);
        // Accessible names are what a screen reader announces, and a field has no caption of its
        // own to fall back on. For edtTime the label is the unit, "ms".
        EXPECT_EQ(field->accessibleName(), QString::fromLatin1(accessible)) << name;
    }
}

TEST_F(WindowTest, OpensWithItsDesignedClientSizeAndPlace)
{
    // The window has not been shown, so no window manager has had a chance to move or resize it
    // and the exact numbers can be expected.
    EXPECT_EQ(window->size(), QSize(854, 595));
    EXPECT_EQ(window->pos(), QPoint(314, 222));
}

TEST_F(WindowTest, DataFieldsShowWhiteFixedPitchTextOnBlack)
{
    for (const char *name : {"edtStringView", "edtRX", "edtTX", "edtTXLine", "edtRXLine", "edtTXPack",
                             "edtRXPack", "edtEndOfString", "edtStringInput", "edtStringInputList"}) {
        QWidget *field = control(name);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->palette().color(QPalette::Base), QColor(Qt::black)) << name;
        EXPECT_EQ(field->palette().color(QPalette::Text), QColor(Qt::white)) << name;
        // Measured, since fontconfig marks some monospaced fonts without a spacing.
        const QFontMetricsF metrics(field->font());
        // In a proportional font "i" is narrower than "0" and "W" wider, so equal advances for
        // these samples show a fixed pitch. The 0.01 allows for rounding in the floating-point
        // metrics.
        for (char sample : {'i', 'W', 'M'})
            EXPECT_NEAR(metrics.horizontalAdvance(QLatin1Char(sample)),
                        metrics.horizontalAdvance(QLatin1Char('0')), 0.01)
                << name << " " << sample;
    }
    // Fields that take settings rather than data keep the window's look.
    QWidget *time = control("edtTime");
    ASSERT_NE(time, nullptr);
    // The counterpart to the loop: it would fail if the black colours were applied to the whole
    // window.
    EXPECT_NE(time->palette().color(QPalette::Base), QColor(Qt::black));
}

TEST_F(WindowTest, HexFieldsTakeTypedLettersAsUpperCase)
{
    auto *prefix = control<QLineEdit>("edtPrefixChar");
    // The field starts with "1B", so without clearing it the typed digits would not stand alone.
    prefix->clear();
    // Sends real key events, because the change to upper case is expected of typing; "0" stays as
    // it is and "d" becomes "D".
    QTest::keyClicks(prefix, QStringLiteral("0d"));
    EXPECT_EQ(prefix->text(), QStringLiteral("0D"));
}

TEST_F(WindowTest, GrowingTheWindowWidensTheViewsOnly)
{
    window->show();
    // The sizes below are the base of every comparison, so they are read only after the window is
    // exposed and its layout has been carried out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto *views = control<QTabWidget>("pgcView");
    auto *settings = control<QTabWidget>("PageControl2");
    auto *inputs = control<QTabWidget>("pgcInput");
    auto *normalInput = control("mpeNormalInput");
    const QSize viewsBefore = views->size(), settingsBefore = settings->size(), inputsBefore = inputs->size();
    const int editorBefore = normalInput->width();

    window->resize(window->width() + 200, window->height() + 100);
    // Lets pending resize and layout events run before the new sizes are read.
    QApplication::processEvents();

    EXPECT_EQ(views->width(), viewsBefore.width() + 200);
    // The whole 100 pixels of extra height go to the views, which fits the unchanged height of the
    // inputs below.
    EXPECT_EQ(views->height(), viewsBefore.height() + 100);
    EXPECT_EQ(settings->width(), settingsBefore.width());
    // With its width unchanged, the settings block must have moved right by 200 to keep its right
    // edge 4 pixels from that of the central widget.
    EXPECT_EQ(settings->x() + settings->width(), window->centralWidget()->width() - 4);
    EXPECT_EQ(inputs->width(), inputsBefore.width() + 200);
    EXPECT_EQ(inputs->height(), inputsBefore.height());
    // The editor inside the input page has to grow as well, not just the tab widget around it.
    EXPECT_EQ(normalInput->width(), editorBefore + 200);
}

TEST_F(WindowTest, StartUpConfiguresTheFourHexEditors)
{
    // The table is read without naming an editor, so one check before the loop is enough; the loop
    // then checks that each editor has tkCustom set.
    EXPECT_EQ(CustomCharTable(), ViewCharTable);
    for (const char *name : {"mpeNormal", "mpeProtocol", "mpeNormalInput", "mpeProtocolInput"}) {
        auto *editor = control<TMPHexEditorEx>(name);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->Translation(), tkCustom) << name;
        EXPECT_EQ(editor->GutterWidth(), 80) << name;
        EXPECT_EQ(editor->OffsetFormat(), QStringLiteral("8!10:|:")) << name;
        EXPECT_EQ(editor->BytesPerRow(), 16) << name;
    }
    auto *normal = control<TMPHexEditorEx>("mpeNormal");
    auto *input = control<TMPHexEditorEx>("mpeNormalInput");
    // The editors share their basic format but not their role: the view of received data refuses
    // edits, while the input takes typed text in insert mode.
    EXPECT_TRUE(normal->ReadOnlyView());
    EXPECT_FALSE(input->ReadOnlyView());
    EXPECT_TRUE(input->InsertMode());
    // The caret is held in the character column and also starts there, at position 0, so typing
    // into the empty input enters characters.
    EXPECT_EQ(input->LockCursorAtField(), lcCharField);
    EXPECT_TRUE(input->LockCursorInAppendMode());
    EXPECT_TRUE(input->CaretInCharField());
    EXPECT_EQ(input->CaretPosition(), 0);
}

} // namespace
