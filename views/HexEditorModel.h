// SPDX-License-Identifier: MIT
#pragma once

#include "views/PagedByteStore.h"
#include "views/HexEditorTypes.h"
#include "views/HexLayout.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// Everything a hex editor knows without a widget: the bytes, the caret and its
// field, the selection, the cursor locks, typing and deleting, undo and the
// marks of bytes the user changed. Edits return whether the data changed, so
// the widget knows when to raise its change event.
class HexEditorModel {
public:
    // Older steps are dropped beyond this, so a view that grows for hours by
    // small appends keeps a bounded history.
    static constexpr std::size_t UndoLimit = 1024;

    const PagedByteStore &Bytes() const { return store_; }
    std::int64_t size() const { return store_.size(); }

    // Settings. The locks act when the caret is next placed.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    bool InsertMode() const { return insertMode_; }
    void SetInsertMode(bool value) { insertMode_ = value; }
    TMPHLockCursorField FieldLock() const { return fieldLock_; }
    void SetFieldLock(TMPHLockCursorField value) { fieldLock_ = value; }
    bool AppendLock() const { return appendLock_; }
    void SetAppendLock(bool value) { appendLock_ = value; }
    TMPHTranslationKind Translation() const { return translation_; }
    void SetTranslation(TMPHTranslationKind value) { translation_ = value; }
    // A Latin-1 code; values outside 0..255 are brought into it.
    int MaskChar() const { return maskChar_; }
    void SetMaskChar(int value);

    std::int64_t CaretPosition() const { return caret_; }
    HexField CaretField() const { return field_; }
    bool CaretAtLowNibble() const { return lowNibble_; }

    // Puts the caret on the wanted cell after the cursor locks have had their
    // say; the selection is dropped.
    void PlaceCaret(std::int64_t wanted, HexField field);
    // Places the caret again where it stands; a caret the locks leave in place
    // keeps its selection and half-typed byte.
    void SettleCaret();
    // As PlaceCaret, but with extend the selection runs from where it was
    // anchored to the new caret.
    void MoveCaret(std::int64_t wanted, HexField field, bool extend);
    // Puts the caret on a byte the user pointed at, the nibble included.
    void PointCaret(std::int64_t wanted, HexField field, bool lowNibble);
    // The same byte in the other field; false when a field lock forbids it.
    bool SwitchField();
    // The same byte in the named field when there is data and the caret is in
    // the other one; false when nothing moved.
    bool MoveCaretToField(HexField field);

    bool HasSelection() const { return selectionEnd_ > selectionStart_; }
    std::int64_t SelectionStart() const { return selectionStart_; }
    std::int64_t SelectionEnd() const { return selectionEnd_; }
    bool IsSelected(std::int64_t position) const
    {
        return position >= selectionStart_ && position < selectionEnd_;
    }
    // Bytes first..last inclusive, in either order; the caret goes to last.
    void SelectBytes(std::int64_t first, std::int64_t last, HexField field);
    void SelectAll();
    void ClearSelection();

    // With caretFollows the caret goes to the append position (subject to the locks).
    bool Append(const std::uint8_t *data, std::int64_t count, const QString &description, bool caretFollows);
    void clear();
    // A character that passed the key event handler, as a Latin-1 code. At the
    // append position it is added, in overwrite mode too.
    bool TypeCharacter(std::uint8_t character);
    bool DeleteBackward();
    bool DeleteForward();
    // Inserts at a position as one undo step (dropped data); the caret follows it.
    bool InsertAt(std::int64_t position, const std::vector<std::uint8_t> &data, HexField field);

    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    bool Undo();
    bool Redo();

    bool IsChanged(std::int64_t position) const;

    std::string DataAsText() const;
    std::string DataAsHexText() const;
    // Spaced hex digits from the hex field, the bytes themselves from the char field.
    std::string SelectionAsText() const;

private:
    struct Step {
        enum Kind : std::uint8_t { Insert, Delete, Overwrite };
        Kind kind;
        HexField field;
        std::int64_t position;
        std::int64_t length;
        // The bytes while they are out of the data (an insert undone, a delete
        // done); an append thus costs no copy. Overwrite: the other version.
        std::vector<std::uint8_t> bytes;
        QString description;
    };

    void record(Step step);
    bool deleteRange(std::int64_t position, std::int64_t count);
    void insertBytes(std::int64_t position, const std::uint8_t *data, std::int64_t count);
    void eraseBytes(std::int64_t position, std::int64_t count);
    void markChanged(std::int64_t position);
    void apply(Step &step, bool forward);

    bool readOnly_ = false;
    bool insertMode_ = false;
    TMPHLockCursorField fieldLock_ = lcUnlock;
    bool appendLock_ = false;
    TMPHTranslationKind translation_ = tkASCII;
    int maskChar_ = '.';

    PagedByteStore store_;
    std::int64_t caret_ = 0;
    HexField field_ = HexField::Hex;
    bool lowNibble_ = false;
    std::int64_t anchor_ = -1;
    std::int64_t selectionStart_ = 0;
    std::int64_t selectionEnd_ = 0;
    std::deque<Step> undo_;
    std::vector<Step> redo_;
    std::vector<std::int64_t> changed_; // sorted positions
};
