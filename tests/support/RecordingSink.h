// SPDX-License-Identifier: MIT
#pragma once

#include "common/MessageSink.h"

#include <string>
#include <vector>

// Keeps every message instead of showing a box.
class RecordingSink : public MessageSink {
public:
    void ShowMessage(const std::string &text) override { messages.push_back(text); }
    void ShowError(const std::string &text) override { errors.push_back(text); }

    std::vector<std::string> messages;
    std::vector<std::string> errors;
};
