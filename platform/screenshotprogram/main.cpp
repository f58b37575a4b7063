// tivoraBrowser: the screenshot program the client keeps running and drives over 127.0.0.1.
#include "screenshotprogram.h"

#include <QGuiApplication>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    // The program belongs to the client that started it: it ends with it, even when the client is killed.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        return 0;
    QGuiApplication app(argc, argv);
    tivora::platform::ScreenshotProgram program;
    if (!program.start())
        return 1;
    return app.exec();
}
