// SPDX-License-Identifier: MIT
#pragma once

#include "common/AppError.h"
#include "common/Latin1Text.h"
#include "views/HexEditorTypes.h"

#include <QAbstractScrollArea>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class PagedByteStore;

// Raised by the editor's operations on misuse (for example reading outside the data).
class EMPHexEditor : public AppError {
public:
    using AppError::AppError;
};

inline constexpr const char *DataOutOfBoundsText = "Data position/length out of data bounds";
// %1 is the first character that is no hex digit.
inline constexpr const char *PasteNotHexText = "Cannot paste: the hex field takes hex digits only (spaces "
                                               "and 0x are left out), and the text holds \"%1\".";
// %1 is the number of digits.
inline constexpr const char *PasteOddDigitsText =
    "Cannot paste: the text holds %1 hex digits, an odd number; each byte takes two.";

// A hex editor: rows of an offset gutter, the bytes as hex digit pairs and the
// same bytes as characters, with a ruler above. Data lives in memory only.
// Positions and counts at this interface are 32-bit; inside they are 64-bit.
class TMPHexEditorEx : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TMPHexEditorEx(QWidget *parent = nullptr);
    ~TMPHexEditorEx() override;

    // Events. OnKeyPress sees every character typed into the editor (a Latin-1
    // code) before the editor acts on it and may change it; the editor then
    // ignores it when read-only or when its code is below 0x20.
    // OnChange follows every change of the data (typing, deleting, undo,
    // AppendBytes, ClearData).
    std::function<void(TMPHexEditorEx *Sender, char &Key)> OnKeyPress;
    std::function<void(TMPHexEditorEx *Sender)> OnChange;
    // OnPaste sees the bytes a paste brings, before they are inserted, and may
    // change them. OnPasteRefused gets the reason a paste was refused (text
    // that is no hex in the hex field); without it the refusal is only a beep.
    std::function<void(TMPHexEditorEx *Sender, std::string &Bytes)> OnPaste;
    std::function<void(TMPHexEditorEx *Sender, const std::string &Reason)> OnPasteRefused;

    // Operations.
    int ByteCount() const;
    // Copies Count bytes from Start on into Buffer; a range outside the data
    // throws EMPHexEditor(DataOutOfBoundsText).
    void ReadBytes(void *Buffer, int Start, int Count) const;
    // The bytes where they lie, for searching them without a copy.
    const PagedByteStore &Bytes() const;
    // The same bytes handed to take as the runs they are held in, uncopied.
    void VisitBytes(std::int64_t Start, std::int64_t Count,
                    const std::function<void(const std::uint8_t *run, std::size_t length)> &take) const;
    // Adds Count bytes after the last byte as one undo step; nothing at all
    // happens for a null Buffer or Count <= 0. With MoveCaret the caret goes to
    // the append position (subject to the cursor locks) and is scrolled into view.
    void AppendBytes(const void *Buffer, int Count, const QString &UndoDescription = QString(),
                     bool MoveCaret = true);
    // Empties the data, the undo history and the change marks; the caret goes
    // to the first cell (subject to the locks). Raises OnChange even when empty.
    void ClearData();
    // With data and the caret in the other field: moves it to the same byte in
    // the named field (true = char field) and scrolls it into view.
    void MoveCaretToField(bool CharField);
    // Places the caret again where it stands, applying the cursor locks.
    void SettleCaret();
    // The data bytes unchanged, one char per byte.
    std::string DataAsText() const;
    // Two upper-case hex digits per byte, no separators.
    std::string DataAsHexText() const;

    // Settings.
    bool ReadOnlyView() const;
    void SetReadOnlyView(bool Value);
    bool InsertMode() const;
    void SetInsertMode(bool Value);
    // Both locks take effect when the caret is next placed.
    TMPHLockCursorField LockCursorAtField() const;
    void SetLockCursorAtField(TMPHLockCursorField Value);
    bool LockCursorInAppendMode() const;
    void SetLockCursorInAppendMode(bool Value);
    // How typed and pasted characters become bytes in the char field.
    void SetTextEncoding(TextEncoding Value);
    TMPHTranslationKind Translation() const;
    void SetTranslation(TMPHTranslationKind Value);
    QString OffsetFormat() const;
    // Throws EMPHexEditor for a malformed format; the old one stays.
    void SetOffsetFormat(const QString &Value);
    int GutterWidth() const;
    void SetGutterWidth(int Pixels);
    // The character shown (under tkASCII) for characters below 0x20.
    int MaskChar() const;
    void SetMaskChar(int Value);
    int BytesPerRow() const;
    void SetBytesPerRow(int Value);
    int BytesPerColumn() const;
    void SetBytesPerColumn(int Value);
    // A wider gap after every this many bytes in a row; 0 for none.
    int BytesPerBlock() const;
    void SetBytesPerBlock(int Value);
    bool ShowRuler() const;
    void SetShowRuler(bool Value);
    bool DrawGridLines() const;
    void SetDrawGridLines(bool Value);
    bool DrawGutter3D() const;
    void SetDrawGutter3D(bool Value);
    bool FocusFrame() const;
    void SetFocusFrame(bool Value);
    bool GraySelectionIfNotFocused() const;
    void SetGraySelectionIfNotFocused(bool Value);
    // Off: the wheel scrolls; on: the wheel changes the font size.
    bool ZoomOnWheel() const;
    void SetZoomOnWheel(bool Value);
    // Selected bytes can be dragged out, and text dropped into an editable editor.
    bool OleDragDrop() const;
    void SetOleDragDrop(bool Value);
    const TMPHColors &Colors() const;
    void SetColors(const TMPHColors &Value);
    // The font is the widget's font (QWidget::setFont); fixed-pitch fonts only make sense.
    // Schedules a full repaint, e.g. after CustomCharTable changed.
    void Repaint();

    // Caret and selection, for the window and for tests.
    int CaretPosition() const;
    bool CaretInCharField() const;
    // True while the low nibble of the byte at the caret is to be typed next.
    bool CaretAtLowNibble() const;
    int SelectionStart() const;
    int SelectionCount() const;
    void SelectAll();
    // Selects Count bytes from Start on in the caret's field (the caret goes to
    // the last of them) and scrolls them into view.
    void SelectRange(std::int64_t Start, std::int64_t Count);
    // Selection as spaced hex digits from the hex field, as Latin-1 characters from the char field.
    void CopyToClipboard() const;
    // Inserts text at the caret as one undo step (Ctrl+V and Shift+Insert
    // paste the clipboard's text this way): in the char field as Latin-1
    // bytes, "?" for other characters; in the hex field as hex digits, where
    // white space and a "0x" before a group are ignored. Throws EMPHexEditor
    // for anything else in the hex field or an odd number of digits, and
    // changes nothing then. Nothing happens while read-only.
    void PasteText(const QString &Text);
    bool CanUndo() const;
    bool CanRedo() const;
    void Undo();
    void Redo();
    // True for a byte the user typed over or inserted (drawn in the changed colours).
    bool ByteChanged(int Position) const;
    // First data row shown.
    int TopRow() const;
    // Where a byte's cell is drawn, in viewport coordinates (may lie outside the view).
    QRect CellRect(int Position, bool CharField) const;
    // Paints the control has run so far (for measuring repaint pacing).
    long long PaintCount() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Impl;
    friend struct Impl;
    friend class AccessibleHexView;
    std::unique_ptr<Impl> d_;
};
