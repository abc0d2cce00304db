// SPDX-License-Identifier: MIT
#include "views/FileNameChooser.h"

#include <QFileDialog>
#include <QStringList>

// Runs one modal dialog per question and turns a cancel into an empty optional. The save dialog
// keeps its own memory in lastName_, while the dialogs for a file to write and a file to open
// share lastOpened_, so each of those two starts where the other left off. A cancel returns before
// either name is stored, so the earlier one is offered again.
std::optional<QString> DialogFileNameChooser::ChooseSaveFileName()
{
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(
        QStringList{QStringLiteral("Text Files (*.txt)"), QStringLiteral("All Files (*.*)")});
    dialog.selectNameFilter(QStringLiteral("Text Files (*.txt)"));
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setSizeGripEnabled(true);
    if (!lastName_.isEmpty())
        dialog.selectFile(lastName_);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    lastName_ = dialog.selectedFiles().constFirst();
    return lastName_;
}

// No filter and no suffix added: what is received is rarely text. The file
// chosen is never replaced (the receiver writes beside it), so no question.
std::optional<QString> DialogFileNameChooser::ChooseFileToWrite()
{
    const QString name = QFileDialog::getSaveFileName(parent_, QString(), lastOpened_, QString(), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (name.isEmpty())
        return std::nullopt;
    lastOpened_ = name;
    return name;
}

std::optional<QString> DialogFileNameChooser::ChooseOpenFileName()
{
    // The last name also says which folder the dialog opens in; while it is empty, Qt picks the
    // folder.
    const QString name = QFileDialog::getOpenFileName(parent_, QString(), lastOpened_);
    if (name.isEmpty())
        return std::nullopt;
    lastOpened_ = name;
    return name;
}

std::optional<QString> DialogFileNameChooser::ChooseFolder()
{
    const QString name = QFileDialog::getExistingDirectory(parent_, QString(), lastOpened_);
    if (name.isEmpty())
        return std::nullopt;
    // The folder is not stored in lastOpened_, so the file dialogs go on from the last file
    // chosen.
    return name;
}
