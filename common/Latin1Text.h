// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <string>

// A text as single bytes (Latin-1): a character that has no byte of its own
// becomes "?", as a code-page conversion does.
std::string TextToBytes(const QString &text);
