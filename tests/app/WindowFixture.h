// SPDX-License-Identifier: MIT
#pragma once

#include "app/OXAport_form.h"
#include "support/RecordingSink.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>

// A fresh main window whose message boxes are recorded.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { window = std::make_unique<TfrmOXAport>(&sink); }
    void TearDown() override { window.reset(); }

    template <typename T = QWidget>
    T *control(const char *name) const
    {
        T *found = window->findChild<T *>(QString::fromLatin1(name));
        // ASSERT_NE works only in functions returning void, so a missing control is just recorded
        // here and the caller must check for null.
        EXPECT_NE(found, nullptr) << "no control named " << name;
        return found;
    }

    // Declared before window, so it is destroyed after the window that was given its address.
    RecordingSink sink;
    std::unique_ptr<TfrmOXAport> window;
};
