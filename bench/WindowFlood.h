// SPDX-License-Identifier: MIT
#pragma once
// What the benchmarks that flood the real window check after each burst.
#include "app/OXAport_form.h"
#include "serial/widgets/NormalViewStrip.h"
#include "views/TMPHexEditorEx.h"
#include "views/ViewPages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <cstdio>
#include <string>

// Lets the views paint their last rows and the RX field show its last count,
// then says whether the window counted, showed and kept exactly the bytes
// sent; what differed goes to stderr.
inline bool WindowKeptExactly(TfrmOXAport &window, const std::string &data)
{
    NormalViewStrip &strip = *window.normalViewStrip;
    const qint64 counted = strip.ReceivedBytes.Value();
    const qint64 sent = static_cast<qint64>(data.size());
    QElapsedTimer settle;
    settle.start();
    do
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    while (strip.edtRX->text() != QString::number(counted) && settle.elapsed() < 1000);

    if (counted != sent || strip.edtRX->text() != QString::number(sent)
        || window.tabNormalView->mpeNormal->DataAsText() != data) {
        std::fprintf(stderr, "the window counted %lld of %lld bytes, or showed others\n",
                     static_cast<long long>(counted), static_cast<long long>(sent));
        return false;
    }
    return true;
}
