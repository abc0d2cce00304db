// SPDX-License-Identifier: MIT
// The test library built with Qt: its wizard makes its dialog a child of the
// window whose native id it is given, as the guide shows, and records the
// parent's object name (or "none") before it answers as the plain build does.
#include <QDialog>
#include <QWidget>

#include <string>

namespace {
std::string WizardParent(uintptr_t Window)
{
    QDialog dialog(QWidget::find(static_cast<WId>(Window)));
    return dialog.parentWidget() ? dialog.parentWidget()->objectName().toStdString() : std::string("none");
}
} // namespace

#define OXA_TEST_QT_WIZARD
#include "test_protocol_library.c"
