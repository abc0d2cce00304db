// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <utility>

// Makes a widget that carries its member name as objectName, so tests and UI
// automation find each control by the name the code gives it.
template <typename Widget, typename... Args>
Widget *named(const char *name, Args &&...args)
{
    auto *widget = new Widget(std::forward<Args>(args)...);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}
