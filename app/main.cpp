// SPDX-License-Identifier: MIT
#include "app/OXAport_form.h"
#include "app/TerminationSignals.h"

#include "app/ErrorBox.h"

#include <QApplication>
#include <QIcon>
#include <QPointer>

#include <iostream>

namespace {

// Message boxes over the window once it exists.
class WindowBoxes : public MessageSink {
public:
    void ShowMessage(const std::string &text) override { MessageBoxSink(window.data()).ShowMessage(text); }
    void ShowError(const std::string &text) override { MessageBoxSink(window.data()).ShowError(text); }
    QPointer<QWidget> window;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    application.setWindowIcon(
        QIcon::fromTheme(QStringLiteral("oxaport"), QIcon(QStringLiteral(":/icons/oxaport-256.png"))));
    // The application's name is the executable's, "oxaport": the per-user file is
    // ~/.config/oxaport/OXAport.ini, an installation's default /etc/xdg/oxaport/OXAport.ini.
    const WindowStores stores{
        SettingsLocation(QCoreApplication::applicationFilePath().toLocal8Bit().toStdString()), true};
    // Caught from here on: a signal while the window is built closes it once it shows.
    TerminationSignals endBySignal;
    WindowBoxes boxes;
    // Once a signal ends the program, its last words (a save that failed) go to standard error.
    SignalAwareSink messages(endBySignal, boxes, std::cerr);
    TfrmOXAport frmOXAport(&messages, nullptr, &stores);
    boxes.window = &frmOXAport;
    endBySignal.Watch(frmOXAport);
    frmOXAport.show();
    const int result = application.exec();
    endBySignal.StopWatching(); // the window goes next; its save may still need a box
    return result;
}
