// Loads one QML page with the client's registrations in a private home, lets it run briefly, and ends: the pages
// of the QML message check's own test (qml_message_check_test.sh).
//
//   tivora_qml_page_runner <page.qml>

#include "../../common/qt_test_env.h"

#include "app/clientstartup.h"
#include "app/qmlregistration.h"

#include <QApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tivora_qml_page_runner <page.qml>\n");
        return 2;
    }
    tivora::test::HomeSandbox sandbox;
    ClientQml::initQmlResources();
    ClientQml::registerTypes();
    ClientStartup::prepareCacheFolder();
    QQmlEngine engine;
    ClientQml::addImageProviders(&engine);
    QQmlComponent component(&engine, QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    std::unique_ptr<QObject> page(component.create());
    if (!page) {
        std::fprintf(stderr, "the page did not load: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    QTimer::singleShot(300, &app, &QCoreApplication::quit);
    return app.exec();
}
