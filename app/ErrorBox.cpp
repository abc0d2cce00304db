// SPDX-License-Identifier: MIT
#include "app/ErrorBox.h"

#include <QMessageBox>

// Shows messages and errors in modal boxes over one parent window: errors pass through
// errorBoxText first, plain messages appear as given, and either call returns only when the box is
// closed.
std::string errorBoxText(const std::string &text)
{
    // The cast keeps UTF-8 bytes above 127 from counting as negative where char is signed. A text
    // ending in "!" (33) stays, one ending in "?" (63) gets the full stop.
    if (!text.empty() && static_cast<unsigned char>(text.back()) <= '.')
        return text;
    return text + '.';
}

void MessageBoxSink::ShowMessage(const std::string &text)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(ApplicationTitle), QString::fromStdString(text),
                    QMessageBox::Ok, parent_);
    box.exec();
}

void MessageBoxSink::ShowError(const std::string &text)
{
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(ApplicationTitle),
                    QString::fromStdString(errorBoxText(text)), QMessageBox::Ok, parent_);
    box.exec();
}
