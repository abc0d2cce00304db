#include "app/OXAport_form.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    TfrmOXAport frmOXAport;
    frmOXAport.show();
    return application.exec();
}
