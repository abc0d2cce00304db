// SPDX-License-Identifier: MIT
#pragma once

class QAbstractButton;
class QAction;

// A button bound to an action shows the action's caption, is enabled exactly
// while the action is, and executes it when clicked.
void bindButton(QAbstractButton *button, QAction *action);
