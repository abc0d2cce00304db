// SPDX-License-Identifier: MIT
#include "input/SendLock.h"

#include <QAction>
#include <QWidget>

#include <utility>

// Records the enabled state of a fixed set of actions and controls on Lock and writes it back on
// Unlock. The saved states match their lists by index, so the lists must not change in between.
SendLock::SendLock(std::vector<QAction *> actions, std::vector<QWidget *> controls)
    : actions_(std::move(actions))
    , controls_(std::move(controls))
{
}

void SendLock::Lock()
{
    // A second pass would record everything as disabled, and Unlock would then enable nothing.
    if (locked_)
        return;
    locked_ = true;
    actionsWere_.clear();
    controlsWere_.clear();
    for (QAction *action : actions_) {
        actionsWere_.push_back(action->isEnabled());
        action->setEnabled(false);
    }
    // The controls' own state, not what their parents make of it.
    for (QWidget *control : controls_) {
        // isEnabled() would be false under a disabled parent, and Unlock would then leave the
        // control disabled itself.
        controlsWere_.push_back(!control->testAttribute(Qt::WA_ForceDisabled));
        control->setEnabled(false);
    }
}

void SendLock::Unlock()
{
    if (!locked_)
        return;
    locked_ = false;
    for (std::size_t i = 0; i < actions_.size(); ++i)
        actions_[i]->setEnabled(actionsWere_[i]);
    for (std::size_t i = 0; i < controls_.size(); ++i)
        controls_[i]->setEnabled(controlsWere_[i]);
}
