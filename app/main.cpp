#include "app/OXAport_form.h"
#include "app/TerminationSignals.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    application.setWindowIcon(
        QIcon::fromTheme(QStringLiteral("oxaport"), QIcon(QStringLiteral(":/icons/oxaport-256.png"))));
    // The application's name is the executable's, "oxaport": the per-user file is
    // ~/.config/oxaport/OXAport.ini, an installation's default /etc/xdg/oxaport/OXAport.ini.
    const TWindowStores stores{SettingsLocation(QCoreApplication::applicationFilePath().toLocal8Bit().toStdString()),
                               true};
    // Caught from here on: a signal while the window is built closes it once it shows.
    TerminationSignals endBySignal;
    TfrmOXAport frmOXAport(nullptr, nullptr, &stores);
    endBySignal.Watch(frmOXAport);
    frmOXAport.show();
    return application.exec();
}
