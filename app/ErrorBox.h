// SPDX-License-Identifier: MIT
#pragma once

#include "common/MessageSink.h"

#include <QString>

#include <string>

class QWidget;

// The caption of the window, of the error box and of every plain message box.
inline constexpr const char *ApplicationTitle = "OXA port v1.0";

// The error box shows the error's text with a full stop added, unless the text
// already ends in a character at or below "." (so "... (win error code: 2)" stays).
std::string errorBoxText(const std::string &text);

// Shows the messages in modal message boxes over the given window.
class MessageBoxSink : public MessageSink {
public:
    explicit MessageBoxSink(QWidget *parent = nullptr) : parent_(parent) {}
    void ShowMessage(const std::string &text) override;
    void ShowError(const std::string &text) override;

private:
    QWidget *parent_;
};
