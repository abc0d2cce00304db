// SPDX-License-Identifier: MIT
#pragma once

#include "common/Latin1Text.h"

#include <QString>
#include <Qt>

#include <cstdint>
#include <vector>

class HexEditorModel;

// A key as the hex editor receives it.
struct HexKey {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

// What a key did to the model, and what it asks of the widget that the model
// cannot do (the clipboard, the scroll bars, the insert mode's repaint).
struct HexKeyOutcome {
    enum class Request { None, Copy, Paste, ToggleInsertMode };

    bool command = false;        // taken as a command: no character is typed
    bool dataChanged = false;    // the change event is due
    bool refresh = false;        // the caret or selection moved
    bool followCaret = true;     // with refresh: scroll the caret into sight
    std::int64_t scrollRows = 0; // page keys scroll the view by this many rows first
    Request request = Request::None;
};

// The editor's keyboard rules without a widget: the caret, selection and
// editing keys act on the model; what the key asks beyond it is returned.
HexKeyOutcome ApplyKeyCommand(HexEditorModel &model, const HexKey &key, std::int64_t bytesPerRow,
                              std::int64_t pageRows);

// The characters a key that is no command types, as Latin-1 codes: Enter,
// Escape, Tab and Backspace as their control codes, otherwise the key's
// text within Latin-1, and nothing while Control, Alt or Meta is held. In
// UTF-8 every character of the text is typed, as its UTF-8 bytes.
std::vector<char> TypedCharacters(const HexKey &key, TextEncoding encoding = TextEncoding::Latin1);
