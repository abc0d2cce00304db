// SPDX-License-Identifier: MIT
#include "views/HexKeyCommands.h"

#include "views/HexEditorModel.h"

#include <algorithm>
#include <string>

// Maps a key to a caret move, an edit or a request to the widget, and returns the result in one
// outcome that the three lambdas fill by reference. Keys are tried first without regard to
// Control, then the Control shortcuts. An outcome whose command stays false leaves the key to be
// typed, which is where TypedCharacters takes over.
HexKeyOutcome ApplyKeyCommand(HexEditorModel &model, const HexKey &key, std::int64_t bytesPerRow,
                              std::int64_t pageRows)
{
    const bool shift = key.modifiers & Qt::ShiftModifier;
    const bool control = key.modifiers & Qt::ControlModifier;
    const std::int64_t caret = model.CaretPosition();
    const std::int64_t count = model.size();
    const HexField field = model.CaretField();
    const std::int64_t page = pageRows * bytesPerRow;
    HexKeyOutcome outcome;
    auto move = [&](std::int64_t wanted) {
        model.MoveCaret(wanted, field, shift);
        outcome.command = outcome.refresh = true;
        return outcome;
    };
    auto edit = [&](bool changed) {
        outcome.command = outcome.refresh = true;
        outcome.dataChanged = changed;
        return outcome;
    };
    auto ask = [&](HexKeyOutcome::Request request) {
        outcome.command = true;
        outcome.request = request;
        return outcome;
    };
    switch (key.key) {
    case Qt::Key_Left:
        return move(caret - 1);
    case Qt::Key_Right:
        return move(caret + 1);
    case Qt::Key_Up:
        // Without a full row above, the caret stays put instead of jumping to the start of the
        // data.
        return move(caret >= bytesPerRow ? caret - bytesPerRow : caret);
    case Qt::Key_Down:
        // The append position, equal to count, is a valid target; a column beyond it in the next
        // row is not.
        return move(caret + bytesPerRow <= count ? caret + bytesPerRow : caret);
    case Qt::Key_PageUp:
        outcome.scrollRows = -pageRows;
        // Near the top the column is kept in the first row: with 16 bytes per row and a page of
        // 160, caret 37 goes to 5. The scrollRows set before is kept, since move fills the same
        // outcome.
        return move(caret >= page ? caret - page : caret % bytesPerRow);
    case Qt::Key_PageDown: {
        outcome.scrollRows = pageRows;
        std::int64_t wanted = caret + page;
        // Steps back by whole rows so the column survives: with 100 bytes, 16 per row and a page
        // of 160, caret 5 aims at 165 and lands on 85.
        while (wanted > count)
            wanted -= bytesPerRow;
        return move(std::max(wanted, caret));
    }
    case Qt::Key_Home:
        return move(control ? 0 : caret - caret % bytesPerRow);
    case Qt::Key_End:
        // The last cell of the row, or the append position if the data ends sooner: caret 37 goes
        // to 47, but to 40 when there are 40 bytes.
        return move(control ? count : std::min(caret - caret % bytesPerRow + bytesPerRow - 1, count));
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // The field switches, and the tab character still goes to the key handler.
        outcome.refresh = model.SwitchField();
        return outcome;
    case Qt::Key_Backspace:
        // Deletes as a typed character, after the key handler has seen it.
        return outcome;
    case Qt::Key_Delete:
        return edit(model.DeleteForward());
    case Qt::Key_Insert:
        if (key.modifiers == Qt::ShiftModifier)
            return ask(HexKeyOutcome::Request::Paste);
        if (key.modifiers == Qt::NoModifier && !model.ReadOnly())
            return ask(HexKeyOutcome::Request::ToggleInsertMode);
        // Other combinations, and a plain Insert while read-only, are used up without effect.
        outcome.command = true;
        return outcome;
    default:
        break;
    }
    if (!control)
        return outcome;
    switch (key.key) {
    case Qt::Key_A:
        model.SelectAll();
        outcome.command = outcome.refresh = true;
        // The view stays where it is instead of scrolling to the end of the selection.
        outcome.followCaret = false;
        return outcome;
    case Qt::Key_C:
        return ask(HexKeyOutcome::Request::Copy);
    case Qt::Key_V:
        return ask(HexKeyOutcome::Request::Paste);
    case Qt::Key_Z:
        return edit(shift ? model.Redo() : model.Undo());
    case Qt::Key_Y:
        return edit(model.Redo());
    default:
        return outcome;
    }
}

std::vector<char> TypedCharacters(const HexKey &key, TextEncoding encoding)
{
    // These keys are handled before the modifier test, so they give their control code even while
    // Control or Alt is held.
    switch (key.key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return {'\r'};
    case Qt::Key_Escape:
        return {'\x1b'};
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return {'\t'};
    case Qt::Key_Backspace:
        return {'\b'};
    default:
        break;
    }
    std::vector<char> characters;
    if (key.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return characters;
    if (encoding == TextEncoding::Utf8) {
        // Going through UCS-4 joins surrogate pairs, so a character beyond the basic plane is
        // encoded whole, as four bytes, not as two halves.
        for (const char32_t character : key.text.toUcs4()) {
            if (character < 0x20)
                continue;
            const std::string bytes = TextToBytes(QString::fromUcs4(&character, 1), encoding);
            characters.insert(characters.end(), bytes.begin(), bytes.end());
        }
        return characters;
    }
    // Characters outside Latin-1 have no byte; they never reach the handler.
    for (QChar ch : key.text) {
        // Codes from 0x80 may turn negative where char is signed: 0xE9 then reads as -23, so
        // convert to an unsigned byte before using one as a number.
        if (ch.unicode() >= 0x20 && ch.unicode() <= 0xFF)
            characters.push_back(static_cast<char>(ch.unicode()));
    }
    return characters;
}
