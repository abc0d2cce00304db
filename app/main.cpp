// SPDX-License-Identifier: MIT
#include "app/CommandLine.h"
#include "app/OXAport_form.h"
#include "app/TerminationSignals.h"

#include "app/ErrorBox.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPointer>
#include <QTimer>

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
    // Read before any window (or display) is needed, so --help works anywhere.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine commandLine = ParseCommandLine(arguments);
    switch (commandLine.What) {
    case CommandLine::Outcome::Help:
    case CommandLine::Outcome::Version:
        std::cout << commandLine.Text.toLocal8Bit().constData() << std::flush;
        return 0;
    case CommandLine::Outcome::Error:
        std::cerr << commandLine.Text.toLocal8Bit().constData() << std::endl;
        return 2;
    case CommandLine::Outcome::Run:
        break;
    }
    const CommandLineOptions &options = commandLine.Options;

    QApplication application(argc, argv);
    application.setWindowIcon(
        QIcon::fromTheme(QStringLiteral("oxaport"), QIcon(QStringLiteral(":/icons/oxaport-256.png"))));
    // The application's name is the executable's, "oxaport": the per-user file is
    // ~/.config/oxaport/OXAport.ini, an installation's default /etc/xdg/oxaport/OXAport.ini.
    // --settings FILE takes the place of the usual file, for reading and writing.
    const std::string givenSettings =
        QFile::encodeName(QFileInfo(options.SettingsFile).absoluteFilePath()).toStdString();
    const WindowStores stores{options.SettingsFile.isEmpty() ? SettingsLocation(
                                  QCoreApplication::applicationFilePath().toLocal8Bit().toStdString())
                                                             : SettingsPaths{givenSettings, givenSettings},
                              true};
    // Caught from here on: a signal while the window is built closes it once it shows.
    TerminationSignals endBySignal;
    WindowBoxes boxes;
    // Once a signal ends the program, its last words (a save that failed) go to standard error.
    SignalAwareSink messages(endBySignal, boxes, std::cerr);
    TfrmOXAport frmOXAport(&messages, nullptr, &stores);
    boxes.window = &frmOXAport;
    endBySignal.Watch(frmOXAport);
    frmOXAport.show();
    // Once the window shows, so that an error box stands over it.
    QTimer::singleShot(0, &frmOXAport, [&] { ApplyCommandLine(frmOXAport, options, messages); });
    const int result = application.exec();
    endBySignal.StopWatching(); // the window goes next; its save may still need a box
    return result;
}
