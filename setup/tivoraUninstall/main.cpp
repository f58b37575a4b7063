/*
 * Starts the uninstaller's Qt application, registers what its page needs and loads that page, then
 * stays in the event loop until the application is told to exit.
 */
#include "setuppage.h"
#include "uninstallservice.h"

#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QUrl>

int main(int argc, char *argv[])
{
    // Qt reads this attribute when the application object is built, so it must be set before that.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brevanto"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("brevanto.com"));
    QCoreApplication::setApplicationName(QStringLiteral("TiVora IM Uninstall Client"));
    QGuiApplication::setFont(QFont(QStringLiteral("Microsoft YaHei")));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/images/uninstall_icon.ico")));
    // Must precede loadSetupPage(): the page and its QML types have to be registered by then.
    registerUninstallerTypes();

    QQmlApplicationEngine engine;
    const QUrl url(QStringLiteral("qrc:/mainUninstall.qml"));
    loadSetupPage(engine, url);
    return app.exec();
}
