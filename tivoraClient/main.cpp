// The tivoraClient program: the application object, then the client's start (app/clientstartup.h).

#include "app/clientstartup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return ClientStartup::run(app);
}
