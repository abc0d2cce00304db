// SPDX-License-Identifier: MIT
#include "views/HexEditorModel.h"

#include "common/HexText.h"
#include "views/HexCharTable.h"

#include <algorithm>

// Holds the editor's bytes with the caret, the selection, the marks on changed bytes and the undo
// history. An edit changes the store, keeps changed_ in step, records a Step and then places the
// caret. PlaceCaret() is where the append and field locks are enforced and the caret is kept
// within 0 to the size; it also drops the selection and the half-typed byte, so code that wants
// either sets it afterwards. Undo() and Redo() run a step through apply() and hand it from one
// stack to the other.
void HexEditorModel::PlaceCaret(std::int64_t wanted, HexField field)
{
    const std::int64_t count = store_.size();
    // The append lock wins over whatever was wanted once there is data.
    if (appendLock_ && count > 0)
        wanted = count;
    wanted = std::clamp<std::int64_t>(wanted, 0, count);
    if (fieldLock_ == lcHexField)
        field = HexField::Hex;
    else if (fieldLock_ == lcCharField)
        field = HexField::Char;
    caret_ = wanted;
    field_ = field;
    lowNibble_ = false;
    ClearSelection();
}

// Puts the caret through the locks and limits again where it stands. If it neither moves nor
// changes field, the selection and the half-typed byte that PlaceCaret() dropped are put back.
void HexEditorModel::SettleCaret()
{
    const std::int64_t position = caret_;
    const HexField field = field_;
    const bool lowNibble = lowNibble_;
    const std::int64_t anchor = anchor_, start = selectionStart_, end = selectionEnd_;
    PlaceCaret(position, field);
    if (caret_ == position && field_ == field) {
        lowNibble_ = lowNibble && caret_ < store_.size();
        anchor_ = anchor;
        selectionStart_ = start;
        selectionEnd_ = end;
    }
}

void HexEditorModel::MoveCaret(std::int64_t wanted, HexField field, bool extend)
{
    if (!extend) {
        PlaceCaret(wanted, field);
        return;
    }
    // Read before PlaceCaret() clears it. From caret 5, extending to 8 selects [5, 8); extending
    // on to 3 keeps the anchor at 5 and selects [3, 5).
    const std::int64_t anchor = HasSelection() && anchor_ >= 0 ? anchor_ : caret_;
    PlaceCaret(wanted, field);
    anchor_ = anchor;
    selectionStart_ = std::min(anchor, caret_);
    selectionEnd_ = std::max(anchor, caret_);
}

void HexEditorModel::PointCaret(std::int64_t wanted, HexField field, bool lowNibble)
{
    PlaceCaret(wanted, field);
    // The low digit can be pointed at only if the caret landed where it was wanted, in the hex
    // field and on an existing byte; a lock or the clamp may have moved it.
    lowNibble_ = lowNibble && field_ == HexField::Hex && caret_ == wanted && caret_ < store_.size();
}

bool HexEditorModel::SwitchField()
{
    // Under a lock PlaceCaret() would force the field back, and the selection would be lost for
    // nothing.
    if (fieldLock_ != lcUnlock)
        return false;
    PlaceCaret(caret_, field_ == HexField::Hex ? HexField::Char : HexField::Hex);
    return true;
}

bool HexEditorModel::MoveCaretToField(HexField field)
{
    if (store_.size() == 0 || field_ == field)
        return false;
    PlaceCaret(caret_, field);
    return true;
}

void HexEditorModel::SetMaskChar(int value)
{
    maskChar_ = std::clamp(value, 0, 255);
}

// Both ends are included and may come in either order: 7 and 3 select [3, 8), as selectionEnd_
// lies one past the last byte. An empty store gets a caret but no selection.
void HexEditorModel::SelectBytes(std::int64_t first, std::int64_t last, HexField field)
{
    const std::int64_t count = store_.size();
    PlaceCaret(last, field);
    if (count == 0)
        return;
    first = std::clamp<std::int64_t>(first, 0, count - 1);
    last = std::clamp<std::int64_t>(last, 0, count - 1);
    anchor_ = first;
    selectionStart_ = std::min(first, last);
    selectionEnd_ = std::max(first, last) + 1;
}

void HexEditorModel::SelectAll()
{
    PlaceCaret(store_.size(), field_);
    anchor_ = 0;
    selectionStart_ = 0;
    selectionEnd_ = store_.size();
}

void HexEditorModel::ClearSelection()
{
    anchor_ = -1;
    selectionStart_ = selectionEnd_ = 0;
}

// A new step makes the undone ones invalid, since their positions refer to bytes as they were
// before it. Past UndoLimit the oldest step is dropped.
void HexEditorModel::record(Step step)
{
    redo_.clear();
    undo_.push_back(std::move(step));
    if (undo_.size() > UndoLimit)
        undo_.pop_front();
}

// changed_ holds sorted positions, so those at or after the insertion move up together: inserting
// 3 bytes at 5 turns {2, 5} into {2, 8}.
void HexEditorModel::insertBytes(std::int64_t position, const std::uint8_t *data, std::int64_t count)
{
    store_.insert(position, data, count);
    auto it = std::lower_bound(changed_.begin(), changed_.end(), position);
    for (; it != changed_.end(); ++it)
        *it += count;
}

// Marks inside the erased range go, and later ones move down: erasing 2 bytes at 4 turns {2, 5, 9}
// into {2, 7}.
void HexEditorModel::eraseBytes(std::int64_t position, std::int64_t count)
{
    store_.erase(position, count);
    auto first = std::lower_bound(changed_.begin(), changed_.end(), position);
    auto last = std::lower_bound(first, changed_.end(), position + count);
    for (auto it = last; it != changed_.end(); ++it)
        *it -= count;
    changed_.erase(first, last);
}

// Keeps changed_ sorted and free of duplicates, which the binary searches rely on.
void HexEditorModel::markChanged(std::int64_t position)
{
    auto it = std::lower_bound(changed_.begin(), changed_.end(), position);
    if (it == changed_.end() || *it != position)
        changed_.insert(it, position);
}

bool HexEditorModel::IsChanged(std::int64_t position) const
{
    return std::binary_search(changed_.begin(), changed_.end(), position);
}

// Works in a read-only editor too and leaves the new bytes unmarked. No mark lies past the old
// end, so none has to move. The step holds no copy of the data; apply() reads it from the store if
// the step is undone.
bool HexEditorModel::Append(const std::uint8_t *data, std::int64_t count, const QString &description,
                            bool caretFollows)
{
    if (data == nullptr || count <= 0)
        return false;
    const std::int64_t position = store_.size();
    store_.Append(data, count);
    record({Step::Insert, field_, position, count, {}, description});
    if (caretFollows)
        PlaceCaret(store_.size(), field_);
    return true;
}

void HexEditorModel::clear()
{
    store_.clear();
    undo_.clear();
    undo_.shrink_to_fit();
    redo_.clear();
    redo_.shrink_to_fit();
    changed_.clear();
    changed_.shrink_to_fit();
    PlaceCaret(0, field_);
}

// In the hex field a byte takes two digits and two undo steps. Typing 4 then 8 over 0x3C gives
// 0x4C, then 0x48, and only the second digit moves the caret on.
bool HexEditorModel::TypeCharacter(std::uint8_t character)
{
    if (readOnly_ || character < 0x20)
        return false;
    ClearSelection();
    // Past the last byte there is nothing to overwrite: the byte is added.
    const bool inserting = insertMode_ || caret_ >= store_.size();
    auto put = [&](std::uint8_t byte) {
        if (inserting) {
            insertBytes(caret_, &byte, 1);
            record({Step::Insert, field_, caret_, 1, {}, QString()});
        } else {
            // Recorded before the overwrite, while the store still has the old byte.
            record({Step::Overwrite, field_, caret_, 1, {store_.at(caret_)}, QString()});
            store_.Overwrite(caret_, &byte, 1);
        }
        markChanged(caret_);
    };

    if (field_ == HexField::Char) {
        const int stored = storedByte(translation_, character);
        if (stored < 0)
            return false;
        put(static_cast<std::uint8_t>(stored));
        PlaceCaret(caret_ + 1, field_);
        return true;
    }

    const int nibble = hexDigitValue(static_cast<char>(character));
    if (nibble < 0)
        return false;
    if (!lowNibble_) {
        const std::uint8_t low = inserting ? 0 : store_.at(caret_) & 0x0F;
        put(static_cast<std::uint8_t>(nibble << 4 | low));
        lowNibble_ = true;
        return true;
    }
    // The first digit's byte already stands at the caret, so the second overwrites its low half
    // even in insert mode.
    const std::uint8_t old = store_.at(caret_);
    const std::uint8_t byte = static_cast<std::uint8_t>((old & 0xF0) | nibble);
    record({Step::Overwrite, field_, caret_, 1, {old}, QString()});
    store_.Overwrite(caret_, &byte, 1);
    markChanged(caret_);
    PlaceCaret(caret_ + 1, field_);
    return true;
}

bool HexEditorModel::deleteRange(std::int64_t position, std::int64_t count)
{
    if (readOnly_ || count <= 0)
        return false;
    Step step{
        Step::Delete, field_, position, count, std::vector<std::uint8_t>(static_cast<std::size_t>(count)),
        QString()};
    // The bytes have to be read before they are erased, as the step is then their only copy.
    store_.Read(position, count, step.bytes.data());
    eraseBytes(position, count);
    record(std::move(step));
    PlaceCaret(position, field_);
    return true;
}

bool HexEditorModel::DeleteBackward()
{
    if (HasSelection())
        return deleteRange(selectionStart_, selectionEnd_ - selectionStart_);
    if (caret_ == 0)
        return false;
    return deleteRange(caret_ - 1, 1);
}

bool HexEditorModel::DeleteForward()
{
    if (HasSelection())
        return deleteRange(selectionStart_, selectionEnd_ - selectionStart_);
    if (caret_ >= store_.size())
        return false;
    return deleteRange(caret_, 1);
}

bool HexEditorModel::InsertAt(std::int64_t position, const std::vector<std::uint8_t> &data, HexField field)
{
    if (readOnly_ || data.empty())
        return false;
    position = std::clamp<std::int64_t>(position, 0, store_.size());
    const auto count = static_cast<std::int64_t>(data.size());
    insertBytes(position, data.data(), count);
    record({Step::Insert, field, position, count, {}, QString()});
    for (std::int64_t i = 0; i < count; ++i)
        markChanged(position + i);
    PlaceCaret(position + count, field);
    return true;
}

// Runs a step in either direction and leaves it ready for the opposite one. The step must be the
// latest one on its stack, because its position is right only for the store as it stood then.
void HexEditorModel::apply(Step &step, bool forward)
{
    if (step.kind == Step::Overwrite) {
        std::vector<std::uint8_t> current(static_cast<std::size_t>(step.length));
        store_.Read(step.position, step.length, current.data());
        store_.Overwrite(step.position, step.bytes.data(), step.length);
        // The step now holds the bytes just replaced, so the same code serves undo and redo.
        step.bytes.swap(current);
        return;
    }
    // Redoing an insert and undoing a delete both put bytes in; the other two pairs take them out.
    const bool inserting = (step.kind == Step::Insert) == forward;
    if (inserting) {
        insertBytes(step.position, step.bytes.data(), step.length);
        // The bytes now lie in the store. The swap frees the step's memory, which clear() would
        // keep as capacity.
        std::vector<std::uint8_t>().swap(step.bytes);
    } else {
        step.bytes.resize(static_cast<std::size_t>(step.length));
        store_.Read(step.position, step.length, step.bytes.data());
        eraseBytes(step.position, step.length);
    }
}

bool HexEditorModel::Undo()
{
    if (readOnly_ || undo_.empty())
        return false;
    Step step = std::move(undo_.back());
    undo_.pop_back();
    apply(step, false);
    PlaceCaret(step.position, step.field);
    // Pushed directly, since record() would empty redo_.
    redo_.push_back(std::move(step));
    return true;
}

bool HexEditorModel::Redo()
{
    if (readOnly_ || redo_.empty())
        return false;
    Step step = std::move(redo_.back());
    redo_.pop_back();
    apply(step, true);
    const bool grew = step.kind == Step::Insert;
    // A redone insert leaves the caret after its bytes, other steps at their position: 3 bytes put
    // back at 10 give 13.
    PlaceCaret(step.position + (grew ? step.length : 0), step.field);
    undo_.push_back(std::move(step));
    return true;
}

std::string HexEditorModel::DataAsText() const
{
    std::string text(static_cast<std::size_t>(store_.size()), '\0');
    store_.Read(0, store_.size(), reinterpret_cast<std::uint8_t *>(text.data()));
    return text;
}

std::string HexEditorModel::DataAsHexText() const
{
    const std::int64_t count = store_.size();
    std::string text(static_cast<std::size_t>(count) * 2, '\0');
    std::uint8_t block[4096];
    char *out = text.data();
    for (std::int64_t position = 0; position < count;) {
        // Reads in blocks so that no second copy of all the data is needed: 10000 bytes go as
        // 4096, 4096 and 1808.
        const std::int64_t n = std::min<std::int64_t>(count - position, sizeof block);
        store_.Read(position, n, block);
        out = writeHexPairs(block, static_cast<std::size_t>(n), out);
        position += n;
    }
    return text;
}

// The caret's field decides the form: bytes 0x41 0x42 come out as "AB" from the character field
// and as "41 42" from the hex field.
std::string HexEditorModel::SelectionAsText() const
{
    if (!HasSelection())
        return {};
    const std::int64_t count = selectionEnd_ - selectionStart_;
    std::vector<std::uint8_t> selected(static_cast<std::size_t>(count));
    store_.Read(selectionStart_, count, selected.data());
    if (field_ == HexField::Char)
        return std::string(selected.begin(), selected.end());
    return bytesToHex(selected.data(), selected.size(), " ");
}
