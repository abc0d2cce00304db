// SPDX-License-Identifier: MIT
#include "input/InputPageLayout.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// Works from the inside out: the options enter the column in list order, a stretch and the button
// row follow, and the finished panel joins the editor in a row installed on the page. Call it
// once, on a page without a layout, since Qt refuses a second one.
void LayOutInputPage(QWidget *page, QWidget *editor, std::initializer_list<InputOption> options,
                     QPushButton *send, QPushButton *clear)
{
    auto *optionPanel = new QWidget;
    optionPanel->setMinimumWidth(InputOptionsWidth);
    optionPanel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(optionPanel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    for (const InputOption &option : options) {
        if (auto *widget = std::get_if<QWidget *>(&option))
            column->addWidget(*widget);
        else
            column->addLayout(std::get<QLayout *>(option));
    }
    column->addStretch(1);
    auto *buttons = new QHBoxLayout;
    // They share the designed width, not the style's 80 pixels a caption.
    for (QPushButton *button : {send, clear}) {
        // One rather than zero: Qt reads zero as unset and would fall back to the caption's own
        // minimum.
        button->setMinimumWidth(1);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);

    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(4, 4, 4, 4);
    row->addWidget(editor, 1);
    row->addWidget(optionPanel);
}
