#include "app/OXAport_form.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    application.setWindowIcon(
        QIcon::fromTheme(QStringLiteral("oxaport"), QIcon(QStringLiteral(":/icons/oxaport-256.png"))));
    TfrmOXAport frmOXAport;
    frmOXAport.show();
    return application.exec();
}
