// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

class QAction;
class QWidget;

// Holds the other ways of sending still while something else has the line (a
// file transfer): their actions and controls are disabled, and each gets back
// the state it had when the lock ends.
class SendLock {
public:
    SendLock(std::vector<QAction *> actions, std::vector<QWidget *> controls);

    void Lock();   // does nothing while locked
    void Unlock(); // does nothing while not locked
    bool Locked() const { return locked_; }

private:
    std::vector<QAction *> actions_;
    std::vector<QWidget *> controls_;
    std::vector<bool> actionsWere_;
    std::vector<bool> controlsWere_;
    bool locked_ = false;
};
