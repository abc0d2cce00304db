// SPDX-License-Identifier: MIT
#pragma once
// Timed sending into message boxes: a box standing for the real modal one,
// and a run of timed sends that each end in such a box.
#include "app/OXAport_form.h"
#include "input/OptionPage.h"
#include "support/RecordingSink.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// A message box standing for the real one: while it is "open", whileOpen
// runs, and may run the event loop as a modal box's does.
class ModalBoxSink : public RecordingSink {
public:
    std::function<void()> whileOpen;
    void ShowMessage(const std::string &text) override
    {
        RecordingSink::ShowMessage(text);
        if (whileOpen)
            whileOpen();
    }
    void ShowError(const std::string &text) override
    {
        RecordingSink::ShowError(text);
        if (whileOpen)
            whileOpen();
    }
};

struct SendsAroundBoxes {
    bool twoBoxes = false;    // two boxes were shown in time
    std::vector<int> atOpen;  // sends counted as each box opened
    std::vector<int> atClose; // and as it closed
};

// Timed sending every 1 ms in the input mode the caller chose, where each
// send ends in a box. While a box is open, a tick is also fired through the
// action and the event loop runs for a while; the second box switches timed
// sending off.
inline SendsAroundBoxes RunTimedSendingIntoTwoBoxes(TfrmOXAport &window, ModalBoxSink &sink,
                                                    const std::function<int()> &sends,
                                                    const std::function<std::size_t()> &boxes)
{
    SendsAroundBoxes result;
    QTimer clock; // runs beside Timer1, also while a box is open
    clock.setInterval(1);
    int clockTicks = 0;
    QObject::connect(&clock, &QTimer::timeout, [&clockTicks] { ++clockTicks; });
    clock.start();
    sink.whileOpen = [&] {
        result.atOpen.push_back(sends());
        window.actTimeInput->trigger(); // a tick through the action
        const int ticksAtOpen = clockTicks;
        EXPECT_TRUE(QTest::qWaitFor([&] { return clockTicks >= ticksAtOpen + 5; }, 5000));
        result.atClose.push_back(sends());
        if (boxes() == 2)
            window.tabOption->chkEnabledTime->setChecked(false);
    };
    window.tabOption->edtTime->setText(QStringLiteral("1"));
    window.tabOption->chkEnabledTime->setChecked(true);
    result.twoBoxes = QTest::qWaitFor([&] { return boxes() == 2; }, 20000);
    sink.whileOpen = nullptr;
    return result;
}
