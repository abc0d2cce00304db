// SPDX-License-Identifier: MIT
// What a screen reader reads of the views, asked as the platform's bridge
// asks: through each view's accessible interface and the events it sends.
#include "views/LineViewText.h"
#include "views/PlotView.h"
#include "views/PlotViewPage.h"
#include "views/StringLineView.h"
#include "views/TMPHexEditorEx.h"
#include "views/ViewPages.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/support/RecordingSink.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A copy of what a test needs from an event, since the event itself belongs to its sender and need
// not outlive the handler's call. The object is kept for comparing addresses.
struct ToldEvent {
    QAccessible::Event type;
    QObject *object;
    // Stays -1 for events that carry no text position, such as a changed description.
    int position = -1;
    QString removed;
    QString inserted;
};

// The update handler is a plain function pointer with no place for context, so the record has to
// live outside the listener. All listeners share it, and a new one empties it.
std::vector<ToldEvent> &toldEvents()
{
    static std::vector<ToldEvent> events;
    return events;
}

// Runs inside the call that sends the event, so a change told at once is on record when the call
// that caused it returns.
void recordEvent(QAccessibleEvent *event)
{
    ToldEvent told{event->type(), event->object(), -1, QString(), QString()};
    // The type decides which subclass the event really is, so a cast is valid only under its own
    // case.
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto *insert = static_cast<QAccessibleTextInsertEvent *>(event);
        told.position = insert->changePosition();
        told.inserted = insert->textInserted();
        break;
    }
    case QAccessible::TextRemoved: {
        auto *remove = static_cast<QAccessibleTextRemoveEvent *>(event);
        told.position = remove->changePosition();
        told.removed = remove->textRemoved();
        break;
    }
    // An update is a removal and an insertion at the same position, so both texts are kept.
    case QAccessible::TextUpdated: {
        auto *update = static_cast<QAccessibleTextUpdateEvent *>(event);
        told.position = update->changePosition();
        told.removed = update->textRemoved();
        told.inserted = update->textInserted();
        break;
    }
    // Qt's selection event derives from its cursor event, so one cast serves both types.
    case QAccessible::TextCaretMoved:
    case QAccessible::TextSelectionChanged:
        told.position = static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition();
        break;
    // Still recorded below, with type and object alone, which is all the description checks look
    // at.
    default:
        break;
    }
    toldEvents().push_back(told);
}

// Qt passes accessibility events on only while a platform bridge is active,
// which takes the accessibility bus: AccessibilityBus.ViewsTellWhatChanges
// runs the listener tests under one.
bool onTheBus()
{
    // The variable is tested first, so a run without it skips at once instead of waiting up to 20
    // seconds for a bridge. Its value does not matter, only that it is set.
    return std::getenv("OXA_ACCESSIBILITY_BUS")
           && QTest::qWaitFor([] { return QAccessible::isActive(); }, 20000);
}
// GTEST_SKIP returns from the function it stands in, so this has to be used directly in a test
// body, ahead of the work that relies on events. In a helper it would leave only the helper.
#define NEEDS_THE_BUS()                                                                                      \
    if (!onTheBus())                                                                                         \
    GTEST_SKIP() << "needs the accessibility bus; AccessibilityBus.ViewsTellWhatChanges runs it there"

// Listens as a screen reader does: every event recorded.
class Listening {
public:
    // The record is emptied before the handler goes in, so a test does not see events from an
    // earlier one.
    Listening()
    {
        toldEvents().clear();
        previous_ = QAccessible::installUpdateHandler(recordEvent);
    }
    // Puts back whatever handler was there before, so listeners that overlap must end in the
    // reverse order of their making.
    ~Listening() { QAccessible::installUpdateHandler(previous_); }
    // A copy would restore the old handler a second time, and do so while the first listener was
    // still in use.
    Listening(const Listening &) = delete;
    Listening &operator=(const Listening &) = delete;

    // Gives copies in the order of arrival, which stay good after Forget. The object must match
    // exactly, so events sent for a child widget are not found under its parent.
    std::vector<ToldEvent> Of(QObject *object, QAccessible::Event type) const
    {
        std::vector<ToldEvent> found;
        for (const ToldEvent &event : toldEvents())
            if (event.object == object && event.type == type)
                found.push_back(event);
        return found;
    }
    // A reader's copy of the text, kept by the text events alone.
    void Follow(QObject *object, QString &copy) const
    {
        // The order matters: a position counts in the text as the earlier events left it. The copy
        // must therefore hold the text as it stood when the record was last emptied, and a replay
        // must start from that same text again.
        for (const ToldEvent &event : toldEvents()) {
            if (event.object != object)
                continue;
            if (event.type == QAccessible::TextInserted)
                copy.insert(event.position, event.inserted);
            else if (event.type == QAccessible::TextRemoved)
                copy.remove(event.position, event.removed.size());
            else if (event.type == QAccessible::TextUpdated)
                copy.replace(event.position, event.removed.size(), event.inserted);
        }
    }
    // Can be const because the record is not part of the listener, which lets the tests hold it as
    // a const local.
    void Forget() const { toldEvents().clear(); }

private:
    QAccessible::UpdateHandler previous_ = nullptr;
};

// Null when the widget has no accessible interface or one without text, so the tests assert on it
// before use. Qt's cache owns the interface; callers must not delete it.
QAccessibleTextInterface *textOf(QWidget *widget)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->textInterface() : nullptr;
}

// The end offset is exclusive, so the character count reaches the last character.
QString wholeText(QAccessibleTextInterface *text)
{
    return text->text(0, text->characterCount());
}

// A line includes its closing newline, as in "ready\n"; the last line has none. The bounds are
// demanded by the call and dropped here.
QString lineAt(QAccessibleTextInterface *text, int offset)
{
    int start = 0, end = 0;
    return text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
}

// The String View page, fed as the receive path feeds it.
class StringViewReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        page.Connect(clear, sink);
        page.chkSyncStringView->setChecked(true);
        page.resize(600, 300);
    }

    // Passes the bytes as they are, so a block may end in the middle of a line, and the next call
    // carries on from there.
    void receive(const std::string &bytes)
    {
        page.ReceivedBlock(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                           static_cast<std::int32_t>(bytes.size()));
    }

    StringViewPage page;
    // Initialised from page, so it must stay declared after it.
    StringLineView *view = page.edtStringView;
    QAction clear{QStringLiteral("Clear")};
    RecordingSink sink;
};

TEST_F(StringViewReader, ReadsTheLinesAndThePromptAsText)
{
    // The line end CR LF reads as one newline, so the count is 5 + 1 + 7 = 13 and the prompt
    // starts at offset 6.
    receive("ready\r\nlogin: ");
    QAccessibleTextInterface *text = textOf(view);
    ASSERT_NE(text, nullptr) << "the String View offers no text interface";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view)->role(), QAccessible::EditableText);
    EXPECT_EQ(wholeText(text), QStringLiteral("ready\nlogin: "));
    EXPECT_EQ(text->characterCount(), 13);
    // With no line selected the caret waits on the prompt, so the line read there is the prompt.
    EXPECT_EQ(text->cursorPosition(), 6);
    EXPECT_EQ(lineAt(text, text->cursorPosition()), QStringLiteral("login: "));
    EXPECT_EQ(lineAt(text, 2), QStringLiteral("ready\n"));
    int start = 0, end = 0;
    // Offset 8 falls inside "login", which runs from 6 to 11; the colon is not part of the word.
    EXPECT_EQ(text->textAtOffset(8, QAccessible::WordBoundary, &start, &end), QStringLiteral("login"));
    EXPECT_EQ(start, 6);
    // Before and after mean the neighbouring line, not the rest of the line the offset is in.
    EXPECT_EQ(text->textBeforeOffset(8, QAccessible::LineBoundary, &start, &end), QStringLiteral("ready\n"));
    EXPECT_EQ(text->textAfterOffset(2, QAccessible::LineBoundary, &start, &end), QStringLiteral("login: "));
    // A range may cross a line end: 3 and 4 are "dy", 5 is the newline, 6 to 8 are "log", and 9 is
    // left out.
    EXPECT_EQ(text->text(3, 9), QStringLiteral("dy\nlog"));
}

struct ShownCase {
    const char *name;
    TextEncoding encoding;
    bool escapes;
    bool time;
    std::string received;
    QString read; // the time column, where shown, as "T"
};

// The reader fixture already derives from gtest's Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class StringViewShownAs : public StringViewReader, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(StringViewShownAs, ReadsWhatIsDrawn)
{
    const ShownCase &c = GetParam();
    // The settings are made before any bytes arrive, so the whole text is taken in under them.
    page.SetTextEncoding(c.encoding);
    page.chkTerminalEscapes->setChecked(c.escapes);
    page.chkTime->setChecked(c.time);
    receive(c.received);
    QAccessibleTextInterface *text = textOf(view);
    ASSERT_NE(text, nullptr);
    QString read = wholeText(text);
    // The clock's reading differs from run to run, so the 13 characters of "hh:mm:ss.mmm " become
    // one T before comparing. The prompt is expected without a T, as its line has not ended.
    if (c.time)
        read.replace(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d ")),
                     QStringLiteral("T"));
    EXPECT_EQ(read, c.read);
    // Every line's place agrees with its text.
    for (int offset = 0; offset <= text->characterCount(); ++offset) {
        int start = 0, end = 0;
        const QString line = text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
        // The bounds count in the whole text, so cutting it there must give the same line, newline
        // included.
        EXPECT_EQ(line, wholeText(text).mid(start, end - start)) << "at " << offset;
        // A line owns the offsets from its start up to but not including its end. The offset just
        // past the last character has no line of its own and falls to the last one: in "red\n$ "
        // offset 3 is on the first line, and 6 is on the prompt.
        EXPECT_TRUE(start <= offset && (offset < end || end == text->characterCount())) << "at " << offset;
    }
}

// In Latin1 the bytes E9 and 01 are both expected as 7F, one character for one byte, while UTF-8
// turns two bytes into the single é. Escape sequences take up no offsets, so the prompt after
// "red\n" starts at 4.
INSTANTIATE_TEST_SUITE_P(Encodings, StringViewShownAs,
                         ::testing::Values(ShownCase{"Latin1", TextEncoding::Latin1, false, false,
                                                     "caf\xE9\r\n\x01> ", QStringLiteral(u"caf\x7F\n\x7F> ")},
                                           ShownCase{"Utf8", TextEncoding::Utf8, false, false,
                                                     "caf\xC3\xA9\r\nna\xC3\xAFve> ",
                                                     QStringLiteral(u"café\nnaïve> ")},
                                           ShownCase{"Escapes", TextEncoding::Latin1, true, false,
                                                     "\x1B[31mred\x1B[0m\r\n$ ", QStringLiteral("red\n$ ")},
                                           ShownCase{"TimeColumn", TextEncoding::Latin1, false, true,
                                                     "one\r\ntwo\r\n> ", QStringLiteral("Tone\nTtwo\n> ")}),
                         [](const auto &param) { return std::string(param.param.name); });

TEST_F(StringViewReader, SelectedLinesAreTheSelectionAndTheCaretMovesWithThem)
{
    receive("zero\r\none\r\ntwo\r\n");
    QAccessibleTextInterface *text = textOf(view);
    ASSERT_NE(text, nullptr);
    // Lines count from 0 and the last one is included, so this takes "one" and "two".
    view->SelectLines(1, 2);
    ASSERT_EQ(text->selectionCount(), 1);
    int start = 0, end = 0;
    text->selection(0, &start, &end);
    // The selection stops before the newline of its last line: "zero\n" fills 0 to 4, so it runs
    // from 5 to 12.
    EXPECT_EQ(text->text(start, end), QStringLiteral("one\ntwo"));
    EXPECT_EQ(lineAt(text, text->cursorPosition()), QStringLiteral("two\n"));

    // A reader moving the caret selects the line it lands on, as the arrow keys do.
    text->setCursorPosition(1);
    EXPECT_EQ(view->SelectionFirst(), 0);
    EXPECT_EQ(view->SelectionLast(), 0);
    // The same range given back as offsets must land on the same two lines.
    text->setSelection(0, 5, 12);
    EXPECT_EQ(view->SelectedText(), "one\ntwo");
    // After removal the count must be 0, not one empty selection.
    text->removeSelection(0);
    EXPECT_EQ(text->selectionCount(), 0);
}

using StringViewListener = StringViewReader;

TEST_F(StringViewListener, ArrivingTextIsToldAsItIsPainted)
{
    NEEDS_THE_BUS();
    const Listening reader;
    QString copy;
    receive("ready\r\nlog");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reader.Of(view, QAccessible::TextInserted).empty(); }))
        << "nothing told of the first lines";
    receive("in: ");
    // Gives the grown prompt time to be painted by itself, so the unfinished line is told in
    // several steps: "log", then "login: ", then the rest.
    QTest::qWait(50);
    receive("admin\r\nok\r\n> ");
    QAccessibleTextInterface *text = textOf(view);
    // Follow replays the whole record, so the copy is emptied before each try; otherwise events
    // already applied would go in twice.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        copy.clear();
        reader.Follow(view, copy);
        return copy == wholeText(text);
    })) << "told: "
        << copy.toStdString() << "\nholds: " << wholeText(text).toStdString();
    EXPECT_EQ(copy, QStringLiteral("ready\nlogin: admin\nok\n> "));
    // Qt's AT-SPI bridge answers an update event with the whole text, old and new.
    EXPECT_TRUE(reader.Of(view, QAccessible::TextUpdated).empty());

    // The arrow keys move the caret, and the reader hears of it.
    reader.Forget();
    // No wait follows, so the caret event has to be sent before this returns. The event's own
    // position is then used to look up the line, which ties it to the current text.
    view->SelectLine(1);
    const std::vector<ToldEvent> moves = reader.Of(view, QAccessible::TextCaretMoved);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(lineAt(text, moves.back().position), QStringLiteral("login: admin\n"));
}

TEST_F(StringViewListener, AFloodIsToldByItsNewestTextOnly)
{
    NEEDS_THE_BUS();
    const Listening reader;
    receive("first\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reader.Of(view, QAccessible::TextInserted).empty(); }));
    // Drops what was told of the first line, so the count further down covers the flood alone.
    reader.Forget();
    std::string flood;
    for (int i = 0; i < 20000; ++i)
        flood += "line " + std::to_string(i) + "\r\n";
    // Handed over as one block, so the 20000 lines and the prompt can be told in a single paint.
    receive(flood + "> ");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reader.Of(view, QAccessible::TextInserted).empty(); }));
    // The wait above ends at the first event; this one leaves time for a second to show up and
    // fail the count.
    QTest::qWait(100);
    const std::vector<ToldEvent> told = reader.Of(view, QAccessible::TextInserted);
    ASSERT_EQ(told.size(), 1u) << "one frame, one event";
    QAccessibleTextInterface *text = textOf(view);
    EXPECT_LE(told[0].inserted.size(), LineViewText::MaxToldCharacters);
    EXPECT_TRUE(told[0].inserted.endsWith(QStringLiteral("line 19999\n> ")));
    // Only the tail is told, yet its position must count the untold lines before it. The told text
    // then ends exactly where the whole text ends, and reading from that position gives it back.
    EXPECT_EQ(told[0].position + told[0].inserted.size(), text->characterCount());
    EXPECT_EQ(text->text(told[0].position, text->characterCount()), told[0].inserted);
}

// A hex editor as the views use it.
class HexViewReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        editor.resize(700, 300);
        editor.show();
        QApplication::setActiveWindow(&editor);
        editor.setFocus();
        // A fatal failure here keeps the test body from running, so the key presses and cell
        // positions are not tried on a window that did not appear.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    }
    void append(const std::string &bytes)
    {
        editor.AppendBytes(bytes.data(), static_cast<int>(bytes.size()));
    }

    TMPHexEditorEx editor;
};

// A byte's row is its position divided by bytesPerRow, so bytesPerRow must not be 0 and rows must
// cover all the bytes.
struct RowCase {
    const char *name;
    int bytesPerRow;
    int bytesPerColumn;
    int bytesPerBlock;
    std::string bytes;
    // Compared in full, so the blanks that fill a short row count as well.
    std::vector<QString> rows;
};

class HexRows : public HexViewReader, public ::testing::WithParamInterface<RowCase> {};

TEST_P(HexRows, ReadARowAsItLooks)
{
    const RowCase &c = GetParam();
    editor.SetBytesPerRow(c.bytesPerRow);
    editor.SetBytesPerColumn(c.bytesPerColumn);
    editor.SetBytesPerBlock(c.bytesPerBlock);
    append(c.bytes);
    QAccessibleTextInterface *text = textOf(&editor);
    ASSERT_NE(text, nullptr) << "the hex view offers no text interface";
    QStringList rows;
    for (const QString &row : c.rows)
        rows << row;
    EXPECT_EQ(wholeText(text).toStdString(), rows.join(QLatin1Char('\n')).toStdString());
    // Each byte's hex pair stands where the painter draws it, counted in character cells.
    const int charWidth = editor.CellRect(0, true).width();
    for (int position = 0; position < static_cast<int>(c.bytes.size()); ++position) {
        const QRect hexCell = editor.CellRect(position, false);
        const QRect charCell = editor.CellRect(position, true);
        // The row's first byte is the origin for both fields: distances in pixels from it, divided
        // by the character width, become columns in the row's text.
        const QRect firstHex = editor.CellRect(position - position % c.bytesPerRow, false);
        const QRect firstChar = editor.CellRect(position - position % c.bytesPerRow, true);
        const QString row = c.rows[static_cast<std::size_t>(position / c.bytesPerRow)];
        // The first space follows the offset's colon at index 9, so the hex field starts at 10.
        const int hexStart = row.indexOf(QLatin1Char(' ')) + 1;
        // Includes the gaps between columns and blocks: with 2 bytes to a column and 4 to a block,
        // byte 2 is 5 cells from the first byte and byte 4 is 11, after the wider gap.
        const int hexColumn = hexStart + (hexCell.x() - firstHex.x()) / charWidth;
        // First the distance between the two fields, then the byte's place in the char field. With
        // 8 single bytes to a row the fields are 25 cells apart, so the characters start at column
        // 35.
        const int charColumn = hexStart + (firstChar.x() - firstHex.x()) / charWidth
                               + (charCell.x() - firstChar.x()) / charWidth;
        const auto byte = static_cast<std::uint8_t>(c.bytes[static_cast<std::size_t>(position)]);
        EXPECT_EQ(row.mid(hexColumn, 2), QString::asprintf("%02X", byte)) << "byte " << position;
        // Only 20 to 7E stand for themselves; 7F and above show as a dot, as control bytes do.
        EXPECT_EQ(row[charColumn], byte >= 0x20 && byte < 0x7F ? QChar(byte) : QChar(u'.'))
            << "byte " << position;
    }
}

// Cells without a byte read as spaces, so the rows of one layout are equally long. The append row
// after WXYZ is its 9 character offset and 18 spaces, the same 27 characters as the full row above
// it.
INSTANTIATE_TEST_SUITE_P(
    Layouts, HexRows,
    ::testing::Values(RowCase{"EightBytes",
                              8,
                              1,
                              0,
                              "Hello, w\x01rld",
                              {QStringLiteral("00000000: 48 65 6C 6C 6F 2C 20 77  Hello, w"),
                               QStringLiteral("00000008: 01 72 6C 64              .rld    ")}},
                      RowCase{"ColumnsAndBlocks",
                              8,
                              2,
                              4,
                              "ABCDEFGHIJ",
                              {QStringLiteral("00000000: 4142 4344  4546 4748  ABCDEFGH"),
                               QStringLiteral("00000008: 494A                  IJ      ")}},
                      RowCase{"FullRowKeepsAnAppendRow",
                              4,
                              1,
                              0,
                              "WXYZ",
                              {QStringLiteral("00000000: 57 58 59 5A  WXYZ"),
                               QStringLiteral("00000004:"
                                              "                  ")}}),
    [](const auto &param) { return std::string(param.param.name); });

TEST_F(HexViewReader, TheCaretSitsOnItsCellAndTheDescriptionSaysOffsetAndByte)
{
    editor.SetBytesPerRow(8);
    append("Hello, world");
    QAccessibleTextInterface *text = textOf(&editor);
    ASSERT_NE(text, nullptr);
    editor.SelectRange(9, 1); // the caret goes to byte 9
    // Moves from byte 9 to 8 by the keyboard, onto the first byte of the second row.
    QTest::keyClick(&editor, Qt::Key_Left);
    ASSERT_EQ(editor.CaretPosition(), 8);
    int start = 0, end = 0;
    // In the hex field a word is a byte's pair of digits.
    EXPECT_EQ(text->textAtOffset(text->cursorPosition(), QAccessible::WordBoundary, &start, &end),
              QStringLiteral("6F"));
    EXPECT_EQ(lineAt(text, text->cursorPosition()),
              QStringLiteral("00000008: 6F 72 6C 64              orld    "));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&editor);
    EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("Offset 00000008, byte 6F o"));

    // In the char field the caret stands on the character.
    QTest::keyClick(&editor, Qt::Key_Tab);
    ASSERT_TRUE(editor.CaretInCharField());
    // One character is read here, where the hex field needs two for a byte.
    EXPECT_EQ(text->text(text->cursorPosition(), text->cursorPosition() + 1), QStringLiteral("o"));
    // A reader may place it too: a row up, on the same column.
    text->setCursorPosition(text->cursorPosition() - lineAt(text, 0).size());
    // The step taken was one row with its newline, 43 + 1 characters. As the rows are equally
    // long, it lands on the same column one row up, and so on byte 0.
    EXPECT_EQ(editor.CaretPosition(), 0);
    EXPECT_TRUE(editor.CaretInCharField());
    EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("Offset 00000000, byte 48 H"));
    editor.SelectRange(1, 3);
    ASSERT_EQ(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    // With the caret in the char field, the three bytes from position 1 are read as characters,
    // not as hex pairs.
    EXPECT_EQ(text->text(start, end), QStringLiteral("ell"));
}

using HexViewListener = HexViewReader;

TEST_F(HexViewListener, AMovedCaretIsToldWithItsOffsetAndByte)
{
    NEEDS_THE_BUS();
    editor.SetBytesPerRow(8);
    append("Hello, world");
    QAccessibleTextInterface *text = textOf(&editor);
    ASSERT_NE(text, nullptr);
    const Listening reader;
    // Goes to a known place first, because the caret follows the appended bytes; one step right
    // then lands on byte 1.
    QTest::keyClick(&editor, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(&editor, Qt::Key_Right);
    ASSERT_EQ(editor.CaretPosition(), 1);
    const std::vector<ToldEvent> moves = reader.Of(&editor, QAccessible::TextCaretMoved);
    // Two keys may send several events, so only the last is compared with where the caret now
    // stands.
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().position, text->cursorPosition());
    EXPECT_EQ(text->text(moves.back().position, moves.back().position + 2), QStringLiteral("65"));
    EXPECT_FALSE(reader.Of(&editor, QAccessible::DescriptionChanged).empty());
}

TEST_F(HexViewListener, AppendedBytesAreToldAsTheirRowsChange)
{
    NEEDS_THE_BUS();
    const Listening reader;
    editor.SetBytesPerRow(8);
    QAccessibleTextInterface *text = textOf(&editor);
    ASSERT_NE(text, nullptr);
    // Taken before any bytes arrive, because the replayed events describe changes to this text.
    QString copy = wholeText(text);
    append("Hello");
    // Lets the first bytes be painted alone; the two appends that follow come without a pause
    // between them.
    QTest::qWait(30);
    append(", world");
    append("!");
    // Works on a fresh copy in each try, as the whole record is replayed each time.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QString followed = copy;
        reader.Follow(&editor, followed);
        return followed == wholeText(text);
    })) << "the text events do not keep a reader's copy";
    EXPECT_TRUE(reader.Of(&editor, QAccessible::TextUpdated).empty())
        << "the bridge would send the whole text";
    // The caret followed the appends: nobody moved it, nothing to say.
    EXPECT_TRUE(reader.Of(&editor, QAccessible::DescriptionChanged).empty());

    // A reader at the first byte while more arrives hears of the last rows only.
    QTest::keyClick(&editor, Qt::Key_Home, Qt::ControlModifier);
    ASSERT_EQ(editor.CaretPosition(), 0);
    copy = wholeText(text);
    const auto lastRowStart = static_cast<int>(lineAt(text, 0).size()); // row 1 of "Hello, world!"
    // The copy above and the emptied record must start from the same moment, or the replay would
    // apply changes the copy already holds.
    reader.Forget();
    // Ten bytes after 13, at 8 to a row, fill the second row and start a third, while the first
    // stays as it was.
    append(" And more.");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QString followed = copy;
        reader.Follow(&editor, followed);
        return followed == wholeText(text);
    }));
    // Replacing the whole text would also leave a correct copy, so the positions are checked too:
    // no removal or insertion may start before the second row.
    for (QAccessible::Event type : {QAccessible::TextRemoved, QAccessible::TextInserted})
        for (const ToldEvent &event : reader.Of(&editor, type))
            EXPECT_GE(event.position, lastRowStart) << "told from an untouched row";
}

TEST(ViewPagesReader, TheNormalAndProtocolViewsAreText)
{
    NormalViewPage normal;
    ProtocolViewPage protocol;
    const std::string bytes = "OK\r\n";
    // The protocol page is given nothing, so the checks below also cover an empty view, which must
    // still read as a row with offset 0.
    normal.ReceivedBlock(reinterpret_cast<const std::uint8_t *>(bytes.data()), 4);
    for (TMPHexEditorEx *view : {normal.mpeNormal, protocol.mpeProtocol}) {
        QAccessibleTextInterface *text = textOf(view);
        ASSERT_NE(text, nullptr) << view->accessibleName().toStdString();
        EXPECT_EQ(QAccessible::queryAccessibleInterface(view)->role(), QAccessible::EditableText);
        EXPECT_TRUE(lineAt(text, 0).startsWith(QStringLiteral("00000000:")));
    }
    EXPECT_TRUE(lineAt(textOf(normal.mpeNormal), 0).contains(QStringLiteral("4F 4B 0D 0A")));
}

// Asks the chart's interface directly and needs no events, so it runs without the bus.
TEST(PlotViewReader, TheChartIsDescribedByItsSeriesAndTheirLastValues)
{
    PlotViewPage page;
    page.chkSyncPlotView->setChecked(true);
    QAccessibleInterface *chart = QAccessible::queryAccessibleInterface(page.pltPlotView);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->role(), QAccessible::Chart);
    EXPECT_EQ(chart->text(QAccessible::Name), QStringLiteral("Plot View"));
    EXPECT_EQ(chart->text(QAccessible::Description), QString::fromUtf8(PlotNoSeriesText));
    // Two lines give each series two values, and only the later ones, 5 and 6, may be in the
    // description.
    const std::string lines = "up:1,down:2\r\nup:5,down:6\r\n";
    page.ReceivedBlock(reinterpret_cast<const std::uint8_t *>(lines.data()),
                       static_cast<std::int32_t>(lines.size()));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return chart->text(QAccessible::Description) == QStringLiteral("up: 5, down: 6");
    })) << chart->text(QAccessible::Description).toStdString();
    // No wait follows, so clearing must change the description before the call returns.
    page.btnClearPlotViewClick();
    EXPECT_EQ(chart->text(QAccessible::Description), QString::fromUtf8(PlotNoSeriesText));
}

TEST(PlotViewListener, NewValuesAreTold)
{
    NEEDS_THE_BUS();
    PlotViewPage page;
    page.chkSyncPlotView->setChecked(true);
    const Listening reader;
    const std::string lines = "up:1\r\n";
    page.ReceivedBlock(reinterpret_cast<const std::uint8_t *>(lines.data()),
                       static_cast<std::int32_t>(lines.size()));
    // Waits for the event first and reads the description afterwards, so a reader that asks when
    // told must find the new value there.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !reader.Of(page.pltPlotView, QAccessible::DescriptionChanged).empty(); }));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(page.pltPlotView)->text(QAccessible::Description),
              QStringLiteral("up: 1"));
}

} // namespace
