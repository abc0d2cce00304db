// SPDX-License-Identifier: MIT
#include "input/StringInputPage.h"

#include "common/widgets/BindButton.h"
#include "common/widgets/CounterField.h"
#include "common/HandlerGuard.h"
#include "common/widgets/NamedWidget.h"
#include "input/InputPageLayout.h"
#include "input/NormalInputPage.h"
#include "input/StringSend.h"
#include "serial/SendRoutine.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QValidator>
#include <QVBoxLayout>

namespace {
// Typed letters become upper case, as the hex fields expect.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Rewrites the text in place, so "1b" becomes "1B", and accepts everything. Characters that
    // are not hex digits stay visible in the field and are dropped only when HexStrToBytes reads
    // it.
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};
} // namespace

// The page keeps references to send, normalInput, txLines, sendAction and sink, so these must
// outlive it. clearAction is needed only here, for the wiring.
StringInputPage::StringInputPage(SendRoutine &send, NormalInputPage &normalInput, CounterField &txLines,
                                 QAction &sendAction, QAction &clearAction, MessageSink &sink,
                                 QWidget *parent)
    : QWidget(parent)
    , Panel1(named<QWidget>("Panel1"))
    , edtStringInputList(named<QPlainTextEdit>("edtStringInputList"))
    , Input(named<QLabel>("Input", QStringLiteral("Input")))
    , edtStringInput(named<QLineEdit>("edtStringInput"))
    , chkPrefixChar(named<QCheckBox>("chkPrefixChar", QStringLiteral("Prefix Char")))
    , edtPrefixChar(named<QLineEdit>("edtPrefixChar", QStringLiteral("1B")))
    , chkSuffixChar(named<QCheckBox>("chkSuffixChar", QStringLiteral("Suffix Char")))
    , edtSuffixChar(named<QLineEdit>("edtSuffixChar", QStringLiteral("0A")))
    , Label2(named<QLabel>("Label2", QStringLiteral("*Prefix and Suffix is HEX format")))
    , chkClearAfterSend2(named<QCheckBox>("chkClearAfterSend2", QStringLiteral("Clear after send")))
    , chkSendWhenEnterKey2(
          named<QCheckBox>("chkSendWhenEnterKey2", QStringLiteral("Send when [ENTER] press")))
    , btnSendString(named<QPushButton>("btnSendString"))
    , btnClearString(named<QPushButton>("btnClearString"))
    , send_(send)
    , normalInput_(normalInput)
    , txLines_(txLines)
    , actSendString(sendAction)
    , sink_(sink)
{
    setObjectName(QStringLiteral("tabStringInput"));

    edtStringInputList->setReadOnly(true);
    edtStringInputList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edtStringInputList->setAccessibleName(QStringLiteral("String Input"));
    edtStringInput->setAccessibleName(Input->text());
    Input->setBuddy(edtStringInput);

    // Each validator is a child of its own field and is deleted with it.
    for (QLineEdit *hex : {edtPrefixChar, edtSuffixChar})
        hex->setValidator(new UpperCaseValidator(hex));
    edtPrefixChar->setAccessibleName(chkPrefixChar->text());
    edtSuffixChar->setAccessibleName(chkSuffixChar->text());

    QPalette warning = Label2->palette();
    warning.setColor(QPalette::WindowText, Qt::red);
    Label2->setPalette(warning);
    Label2->setWordWrap(true);

    auto *inputLine = new QHBoxLayout;
    inputLine->addWidget(Input);
    inputLine->addWidget(edtStringInput, 1);
    auto *panel = new QVBoxLayout(Panel1);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(2);
    panel->addWidget(edtStringInputList, 1);
    panel->addLayout(inputLine);

    auto *affixes = new QGridLayout;
    affixes->setContentsMargins(0, 0, 0, 0);
    affixes->addWidget(chkPrefixChar, 0, 0);
    affixes->addWidget(edtPrefixChar, 0, 1);
    affixes->addWidget(chkSuffixChar, 1, 0);
    affixes->addWidget(edtSuffixChar, 1, 1);
    LayOutInputPage(this, Panel1, {affixes, Label2, chkClearAfterSend2, chkSendWhenEnterKey2}, btnSendString,
                    btnClearString);

    bindButton(btnSendString, &actSendString);
    bindButton(btnClearString, &clearAction);
    // The sending work hangs on the action, not on the button, so Enter and any other trigger of
    // the action take the same path, and disabling the action stops them all.
    connect(&actSendString, &QAction::triggered, this, guarded(sink_, [this] { actSendStringExecute(); }));
    connect(&clearAction, &QAction::triggered, this,
            guarded(sink_, [this] { actClearStringInputExecute(); }));
    // textChanged covers both appended lines and clearing, so the counter follows the history
    // without the send code touching it.
    connect(edtStringInputList, &QPlainTextEdit::textChanged, this,
            guarded(sink_, [this] { edtStringInputListChange(); }));
    edtStringInput->installEventFilter(this);
}

bool StringInputPage::eventFilter(QObject *watched, QEvent *event)
{
    // Enter sends; the key goes on to the line as it is.
    if (watched == edtStringInput && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->text() == QStringLiteral("\r"))
        runGuarded(sink_, [this] { edtStringInputKeyPress(); });
    // The base class returns false, so the key still reaches the line edit after the send.
    return QWidget::eventFilter(watched, event);
}

void StringInputPage::actSendStringExecute()
{
    const QString text = edtStringInput->text();
    // An empty line sends nothing, even when a prefix or suffix is checked.
    if (text.isEmpty())
        return;
    // An unchecked box gives nullopt and so no block. A checked box with an empty field still
    // shows as "[]" in the history and gives an empty block.
    const StringSend plan = MakeStringSend(
        text, chkPrefixChar->isChecked() ? std::optional(edtPrefixChar->text()) : std::nullopt,
        chkSuffixChar->isChecked() ? std::optional(edtSuffixChar->text()) : std::nullopt, encoding_);
    // The history line is added before anything is written, so it remains even if a write below
    // throws.
    edtStringInputList->appendPlainText(plan.HistoryLine);
    // Done once, ahead of the loop; clearing for each block would leave only the last one in the
    // editor.
    normalInput_.ClearIfClearAfterSend();
    // With prefix "1B", text "AT" and suffix "0A" this makes three writes, of 1, 2 and 1 bytes.
    for (const std::string &block : plan.Blocks) {
        const auto count = static_cast<std::int32_t>(block.size());
        if (count == 0)
            continue;
        send_.SendBytes(block.data(), count);
        // Echoed after the write, so a block whose write throws does not appear as sent.
        normalInput_.EchoSent(block.data(), count);
    }
    // Reached only when no block threw, so after a failure the text is still there to send again.
    if (chkClearAfterSend2->isChecked())
        edtStringInput->clear();
}

void StringInputPage::actClearStringInputExecute()
{
    edtStringInputList->clear();
    edtStringInput->clear();
    // edtStringInputListChange also gives 0 for an empty history; setting it here makes the result
    // independent of that signal.
    txLines_.SetValue(0);
}

void StringInputPage::edtStringInputKeyPress()
{
    // Enter goes through the action rather than calling the handler, so it respects the action's
    // enabled state.
    if (chkSendWhenEnterKey2->isChecked() && actSendString.isEnabled())
        actSendString.trigger();
}

void StringInputPage::edtStringInputListChange()
{
    const QTextDocument *history = edtStringInputList->document();
    // An empty document still has one block, so blockCount() alone would show 1 after a clear.
    // After two sends it is 2.
    txLines_.SetValue(history->isEmpty() ? 0 : history->blockCount());
}
