// SPDX-License-Identifier: MIT
// The String View and Protocol View pages as a user meets them: a prompt that
// waits for its line end, and an empty view whose sync box is unchecked.
#include "support/OneNameChooser.h"
#include "views/SaveView.h"
#include "views/StringLineView.h"
#include "views/TMPHexEditorEx.h"
#include "views/ViewPages.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "support/FileBytes.h"
#include "support/ShownText.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// What the view writes to a file from the String View page.
std::string savedStringView(const StringLineView &strings)
{
    TempDir dir;
    const QString name = dir.file("view.txt");
    OneNameChooser chooser(name);
    TMPHexEditorEx normal, protocol;
    SaveViewToFile(chooser, {normal, strings, protocol}, 1, false);
    return readBytes(name.toStdString());
}

// What a screen reader reads of the view.
std::string accessibleText(QWidget *view)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(view);
    return accessible ? accessible->text(QAccessible::Value).toStdString() : std::string("(not accessible)");
}

// What the screen shows of a widget: what its last paints left there.
QImage onScreen(QWidget *widget)
{
    QWidget *window = widget->window();
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage();
}

// The strongest contrast to the background drawn in a band of an image.
int contrastIn(const QImage &image, const QRect &band, QRgb background)
{
    const QRect area = band.intersected(image.rect());
    int strongest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            strongest = std::max(strongest, std::abs(qGray(image.pixel(x, y)) - qGray(background)));
    return strongest;
}

// Mid-grey pixels in the middle third of a view, where no line or byte of
// these tests is drawn; the views' backgrounds, the hex views' gutter and
// their text are all far lighter or darker.
int middleGrey(QWidget *viewport)
{
    const QImage image = onScreen(viewport);
    int grey = 0;
    for (int y = image.height() / 3; y < 2 * image.height() / 3; ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel) && qRed(pixel) >= 48
                && qRed(pixel) <= 208)
                ++grey;
        }
    return grey;
}

// Waits until the screen shows the grey hint in the middle of the view.
bool hintShown(QWidget *viewport)
{
    return QTest::qWaitFor([&] { return middleGrey(viewport) > 0; });
}

// Waits until no grey is drawn in the middle of the view.
bool middleBlank(QWidget *viewport)
{
    return QTest::qWaitFor([&] { return middleGrey(viewport) == 0; });
}

// Paint areas the view's rows are drawn in.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget *watched) { watched->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            areas.push_back(static_cast<QPaintEvent *>(event)->region().boundingRect());
        return false;
    }
    std::vector<QRect> areas;
};

class StringViewShown : public ::testing::Test {
protected:
    void SetUp() override
    {
        page.Connect(clear, sink);
        page.resize(600, 300);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    }

    void receive(const std::string &bytes)
    {
        page.ReceivedBlock(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                           static_cast<std::int32_t>(bytes.size()));
    }

    StringViewPage page;
    StringLineView *view = page.edtStringView;
    QAction clear{QStringLiteral("Clear")};
    RecordingSink sink;
};

TEST_F(StringViewShown, APromptShowsDimmedUnderTheLinesUntilItsEndComes)
{
    page.chkSyncStringView->setChecked(true);
    receive("ready\r\nlog");
    EXPECT_EQ(accessibleText(view), "ready\nlog");
    receive("in: ");
    EXPECT_EQ(accessibleText(view), "ready\nlogin: ");

    const QRgb background = view->palette().color(QPalette::Base).rgb();
    auto ink = [&](std::int64_t line) {
        return contrastIn(onScreen(view->viewport()), view->LineRect(line), background);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return ink(1) > 0; })) << "the prompt is drawn";
    const int lineInk = ink(0);
    EXPECT_GT(lineInk, 0);
    EXPECT_LT(ink(1), lineInk) << "dimmer than a line";

    // Not a line yet: not counted, selected, copied or saved.
    EXPECT_EQ(view->LineCount(), 1);
    EXPECT_TRUE(Shows(page.edtRXLine, "1"));
    view->SelectAll();
    EXPECT_EQ(view->SelectedText(), "ready");
    view->CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "ready");
    EXPECT_EQ(savedStringView(*view), "ready\r\n");

    receive("admin\r\n"); // its end: an ordinary line
    EXPECT_EQ(accessibleText(view), "ready\nlogin: admin");
    EXPECT_EQ(view->Lines().Line(1), "login: admin");
    EXPECT_TRUE(Shows(page.edtRXLine, "2"));
    EXPECT_EQ(savedStringView(*view), "ready\r\nlogin: admin\r\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return ink(1) == lineInk; })) << "drawn as a line";
    EXPECT_EQ(ink(2), 0) << "no prompt waits";
}

TEST_F(StringViewShown, APromptThatGrowsRedrawsOnlyItsRow)
{
    page.chkSyncStringView->setChecked(true);
    receive("ready\r\nlo");
    // Drawn now, with nothing left to draw: the time column's switch redraws
    // the view at once, and so does repaint().
    page.chkTime->setChecked(true);
    page.chkTime->setChecked(false);
    view->viewport()->repaint();
    PaintRecorder paints(view->viewport());

    receive("gin: ");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !paints.areas.empty(); }));
    const QRect row = view->LineRect(1).intersected(view->viewport()->rect());
    for (const QRect &area : paints.areas)
        EXPECT_TRUE(row.contains(area)) << "painted " << area.y() << "+" << area.height() << ", the row is "
                                        << row.y() << "+" << row.height();
    EXPECT_EQ(accessibleText(view), "ready\nlogin: ");
}

TEST_F(StringViewShown, AScreenReaderReadsThePromptAfterAClear)
{
    page.chkSyncStringView->setChecked(true);
    receive("one\r\n> ");
    clear.trigger();
    EXPECT_EQ(view->LineCount(), 0);
    EXPECT_EQ(accessibleText(view), "> ");
    receive("x\r");
    EXPECT_EQ(accessibleText(view), "> x");
}

TEST_F(StringViewShown, AnEmptyUnsyncedViewSaysHowToFillIt)
{
    ASSERT_FALSE(page.chkSyncStringView->isChecked());
    EXPECT_TRUE(hintShown(view->viewport()));
    // Painted only: nothing to read, copy or save.
    EXPECT_EQ(accessibleText(view), "");
    view->SelectAll();
    EXPECT_EQ(view->SelectedText(), "");
    EXPECT_EQ(savedStringView(*view), "");
    EXPECT_EQ(view->LineCount(), 0);

    page.chkSyncStringView->setChecked(true);
    EXPECT_TRUE(middleBlank(view->viewport()));
    receive("AB\r\n");
    page.chkSyncStringView->setChecked(false);
    EXPECT_TRUE(middleBlank(view->viewport())) << "a view with lines needs no hint";
    clear.trigger();
    EXPECT_TRUE(hintShown(view->viewport()));
}

class ProtocolViewShown : public ::testing::Test {
protected:
    void SetUp() override
    {
        page.resize(600, 300);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    }

    ProtocolViewPage page;
    TMPHexEditorEx *view = page.mpeProtocol;
};

TEST_F(ProtocolViewShown, AnEmptyUnsyncedViewSaysHowToFillIt)
{
    ASSERT_FALSE(page.chkSyncProtocolView->isChecked());
    EXPECT_TRUE(hintShown(view->viewport()));
    EXPECT_EQ(view->ByteCount(), 0);
    EXPECT_EQ(view->DataAsText(), "");

    page.chkSyncProtocolView->setChecked(true);
    EXPECT_TRUE(middleBlank(view->viewport()));
    page.chkSyncProtocolView->setChecked(false);
    EXPECT_TRUE(hintShown(view->viewport()));

    view->AppendBytes("\x01\x02", 2); // a packet the decoder kept from before
    EXPECT_TRUE(middleBlank(view->viewport()));
    EXPECT_EQ(view->DataAsText(), "\x01\x02");
    view->ClearData();
    EXPECT_TRUE(hintShown(view->viewport()));
}

} // namespace
