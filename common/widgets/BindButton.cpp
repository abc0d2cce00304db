// SPDX-License-Identifier: MIT
#include "common/widgets/BindButton.h"

#include <QAbstractButton>
#include <QAction>

// Copies the action's state once, then after each change. Each connection has its receiving object
// as context, so it ends when either object is destroyed.
void bindButton(QAbstractButton *button, QAction *action)
{
    auto follow = [button, action] {
        button->setText(action->text());
        button->setEnabled(action->isEnabled());
    };
    follow();
    QObject::connect(action, &QAction::changed, button, follow);
    QObject::connect(button, &QAbstractButton::clicked, action, [action] { action->trigger(); });
}
