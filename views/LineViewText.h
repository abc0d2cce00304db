// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class QAccessibleInterface;
class StringLineView;

// The String View as one text for a screen reader: each line as it is shown
// followed by a line break, then the pending line (a prompt, say). Where a
// line starts follows from where its bytes start while each byte is a
// character; where lines are decoded (UTF-8, escapes) it is worked out once
// per line, when first asked, and kept (8 bytes a line). Either way a query
// reads only the lines it covers. At the view's paint pace it tells what
// arrived since, as text inserted at the end.
class LineViewText {
public:
    // Told at once, even in a flood: at most this many of the newest characters.
    static constexpr std::int64_t MaxToldCharacters = 4096;

    explicit LineViewText(const StringLineView &view) : view_(view) {}

    // 0..LineCount(); LineCount() is the pending line's row.
    std::int64_t LineStart(std::int64_t line) const;
    std::int64_t LineOf(std::int64_t offset) const;
    std::int64_t CharacterCount() const;

    // The lines' text changed as a whole (cleared, another encoding, the time column).
    void Reset();
    // Tells what changed since it last told; nothing while nobody listens.
    void Tell(QAccessibleInterface *accessible);

private:
    void index(std::int64_t lines) const;

    const StringLineView &view_;
    mutable std::vector<std::int64_t> starts_{0}; // starts_[i]: where line i starts
    bool reset_ = false;                          // nothing told yet counts as an empty view

    std::int64_t toldLines_ = 0;
    QString toldPending_;
    std::int64_t toldFirst_ = -1;
    std::int64_t toldLast_ = -1;
};
