// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

class QWidget;

// Asks the user for the name of a file to save, a file to read or a folder.
// The window owns one; tests pass one that answers for the user.
class FileNameChooser {
public:
    virtual ~FileNameChooser() = default;
    // The full name chosen, or nothing when the user cancelled.
    virtual std::optional<QString> ChooseSaveFileName() = 0;
    // A file to write of any kind, existing or not, or nothing when the user cancelled.
    virtual std::optional<QString> ChooseFileToWrite() = 0;
    // An existing file to read, or nothing when the user cancelled.
    virtual std::optional<QString> ChooseOpenFileName() = 0;
    // An existing folder, or nothing when the user cancelled.
    virtual std::optional<QString> ChooseFolder() = 0;
};

// The save dialog: "Text Files (*.txt)" first, then "All Files (*.*)"; ".txt"
// added to a name typed without an extension; an existing file is replaced
// without a question; the name chosen the time before is offered again.
class DialogFileNameChooser : public FileNameChooser {
public:
    explicit DialogFileNameChooser(QWidget *parent) : parent_(parent) {}
    std::optional<QString> ChooseSaveFileName() override;
    std::optional<QString> ChooseFileToWrite() override;
    std::optional<QString> ChooseOpenFileName() override;
    std::optional<QString> ChooseFolder() override;

private:
    QWidget *parent_;
    QString lastName_;
    QString lastOpened_;
};
