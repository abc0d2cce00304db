// SPDX-License-Identifier: MIT
#include "common/Latin1Text.h"

#include <QList>

// Narrows text to bytes, either Latin-1 or UTF-8. The Latin-1 path walks whole code points, so a
// character stored as two UTF-16 units gives one '?', not two.
std::string TextToBytes(const QString &text)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (const char32_t character : text.toUcs4())
        bytes += character <= 0xFF ? static_cast<char>(character) : '?';
    return bytes;
}

std::string TextToBytes(const QString &text, TextEncoding encoding)
{
    if (encoding == TextEncoding::Latin1)
        return TextToBytes(text);
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
