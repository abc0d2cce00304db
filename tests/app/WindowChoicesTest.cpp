// SPDX-License-Identifier: MIT
#include "WindowFixture.h"

#include "input/OptionPage.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"
#include "support/OneNameChooser.h"
#include "views/TMPHexEditorEx.h"
#include "views/ViewPages.h"

#include <QAction>
#include <QRadioButton>
#include <QTabWidget>

#include <vector>

namespace {

// Clicks as a user does: a press and release on the button's circle (its
// middle may lie past a short caption, where a click does nothing).
void click(QRadioButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier,
                      QPoint(button->height() / 2, button->height() / 2));
}

// The Option page brought to the front, as a user does before clicking on it.
OptionPage *showOptionPage(TfrmOXAport &window)
{
    window.show();
    for (QTabWidget *pages : window.findChildren<QTabWidget *>()) {
        if (pages->indexOf(window.tabOption) >= 0)
            pages->setCurrentWidget(window.tabOption);
    }
    return window.tabOption;
}

} // namespace

// The Option page holds two choices side by side: the timed source and the
// save form. A click on one choice's button checks it alone within that
// choice, leaves the other choice as it was, and a second click keeps it.
TEST_F(WindowTest, EachChoiceOnTheOptionPageFollowsClicksAloneAndOnce)
{
    OptionPage *page = showOptionPage(*window);
    const std::vector<QRadioButton *> sources{page->opnNormalInput, page->opnStringInput,
                                              page->opnProtocolInput};
    const std::vector<QRadioButton *> forms{page->opnAsChar, page->opnAsHex};
    struct Click {
        QRadioButton *button;
        const std::vector<QRadioButton *> &choice;
        const std::vector<QRadioButton *> &other;
    };
    const Click clicks[] = {
        {page->opnAsHex, forms, sources},         {page->opnAsHex, forms, sources},
        {page->opnStringInput, sources, forms},   {page->opnAsChar, forms, sources},
        {page->opnProtocolInput, sources, forms}, {page->opnProtocolInput, sources, forms},
        {page->opnAsHex, forms, sources},         {page->opnNormalInput, sources, forms},
    };
    for (const Click &step : clicks) {
        SCOPED_TRACE(step.button->text().toStdString());
        std::vector<bool> otherBefore;
        for (QRadioButton *button : step.other)
            otherBefore.push_back(button->isChecked());
        click(step.button);
        for (QRadioButton *button : step.choice)
            EXPECT_EQ(button->isChecked(), button == step.button) << button->text().toStdString();
        for (std::size_t i = 0; i < step.other.size(); ++i)
            EXPECT_EQ(step.other[i]->isChecked(), otherBefore[i]) << step.other[i]->text().toStdString();
    }
}

// What the user sees checked decides the save: after a click on the HEX button,
// and after a second one, the Normal View is saved as hex digits.
TEST_F(WindowTest, TheSaveWritesTheFormTheUserClicked)
{
    showOptionPage(*window);
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    OneNameChooser chooser(dir.file("view.txt"));
    window->SetFileNameChooser(chooser);
    window->tabNormalView->mpeNormal->AppendBytes("AB\r", 3);

    const struct {
        std::vector<QRadioButton *> clicks;
        const char *file;
    } cases[] = {
        {{window->tabOption->opnAsHex}, "41420D\r\n"},
        {{window->tabOption->opnAsHex}, "41420D\r\n"},
        {{window->tabOption->opnAsChar}, "AB\r\n"},
        {{window->tabOption->opnAsHex, window->tabOption->opnAsChar, window->tabOption->opnAsHex},
         "41420D\r\n"},
    };
    for (const auto &step : cases) {
        for (QRadioButton *button : step.clicks)
            click(button);
        window->actSaveAsFile->trigger();
        EXPECT_EQ(readBytes(dir.fileStd("view.txt")), step.file);
    }
    EXPECT_TRUE(sink.errors.empty());
}
