// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Where code without a widget of its own shows a message box. The window
// passes its sink in; tests pass one that records. Texts are UTF-8.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // A plain message box with the application's caption and an OK button.
    virtual void ShowMessage(const std::string &text) = 0;
    // The application's error box: the error's text, an error icon, OK.
    virtual void ShowError(const std::string &text) = 0;
};
