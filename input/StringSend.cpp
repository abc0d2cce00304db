// SPDX-License-Identifier: MIT
#include "input/StringSend.h"

#include "common/HexText.h"

#include <QList>

// Turns the typed text and its optional hex affixes into a history line and the byte blocks to
// write. Affixes are converted by HexStrToBytes, the text by TextToBytes in the chosen encoding.
std::vector<std::uint8_t> HexStrToBytes(const QString &text)
{
    return hexToBytes(TextToBytes(text), HexReading::DigitsOnly);
}

StringSend MakeStringSend(const QString &text, const std::optional<QString> &prefix,
                          const std::optional<QString> &suffix, TextEncoding encoding)
{
    StringSend send;
    QString line = text;
    if (prefix) {
        // The history keeps the affix as typed while the block holds its bytes: "1B5" shows as
        // "[1B5]" but gives 1B 50.
        line = QLatin1Char('[') + *prefix + QLatin1Char(']') + line;
        const std::vector<std::uint8_t> bytes = HexStrToBytes(*prefix);
        send.Blocks.emplace_back(bytes.begin(), bytes.end());
    }
    // Pushed between the affixes because the caller writes blocks in vector order.
    send.Blocks.push_back(TextToBytes(text, encoding));
    if (suffix) {
        line += QLatin1Char('[') + *suffix + QLatin1Char(']');
        const std::vector<std::uint8_t> bytes = HexStrToBytes(*suffix);
        send.Blocks.emplace_back(bytes.begin(), bytes.end());
    }
    send.HistoryLine = QStringLiteral("->") + line;
    return send;
}
