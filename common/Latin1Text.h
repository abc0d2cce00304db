// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <string>

// A text as single bytes (Latin-1): a character that has no byte of its own
// becomes "?", as a code-page conversion does.
std::string TextToBytes(const QString &text);

// How text becomes bytes on the line and bytes become text in the String View.
enum class TextEncoding { Latin1, Utf8 };

// A text in the given encoding: Latin-1 as above, UTF-8 byte for byte.
std::string TextToBytes(const QString &text, TextEncoding encoding);
