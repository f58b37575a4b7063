#include "uninstallservice.h"

#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <QtDebug>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brevanto"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("brevanto.com"));
    QCoreApplication::setApplicationName(QStringLiteral("TiVora IM Uninstall Client"));
    QGuiApplication::setFont(QFont(QStringLiteral("Microsoft YaHei")));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/images/uninstall_icon.ico")));
    registerUninstallerTypes();

    QQmlApplicationEngine engine;
    const QUrl url(QStringLiteral("qrc:/mainUninstall.qml"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreated, &app,
        [url](QObject *root, const QUrl &created) {
            if (!root && created == url) {
                qCritical() << "tivoraUninstall: the page could not be loaded:" << url;
                QCoreApplication::exit(-1);
            }
        },
        Qt::QueuedConnection);
    engine.load(url);
    return app.exec();
}
