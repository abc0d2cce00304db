// SPDX-License-Identifier: MIT
#pragma once
// A paced field shows its latest state within a display frame.
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <gtest/gtest.h>

// Waits until the field shows text; fails naming what it shows instead.
inline ::testing::AssertionResult Shows(const QLineEdit *field, const QString &text)
{
    if (QTest::qWaitFor([&] { return field->text() == text; }, 5000))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the field shows \"" << field->text().toStdString()
                                         << "\", not \"" << text.toStdString() << "\"";
}
