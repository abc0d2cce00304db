// SPDX-License-Identifier: MIT
#pragma once

#include <initializer_list>
#include <variant>

class QLayout;
class QPushButton;
class QWidget;

// One entry of an input page's option column: a control or a row of them.
using InputOption = std::variant<QWidget *, QLayout *>;

// The shape every input page shares: the editor (or its panel) at the left,
// taking the room the page gains; at the right a column of options, the
// designed width or what the captions need in the desktop's font, with the
// page's Send and Clear buttons at its foot.
void LayOutInputPage(QWidget *page, QWidget *editor, std::initializer_list<InputOption> options,
                     QPushButton *send, QPushButton *clear);

// The designed width of the option column.
inline constexpr int InputOptionsWidth = 160;
