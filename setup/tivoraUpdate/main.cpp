/*
 * Starts the updater's Qt application, stores the five command line values for UpdateAppModel and
 * loads the page, which drives the update from there. The values travel through static storage
 * because QML, not this function, creates the model.
 */
#include "crashdumphandler.h"
#include "platform/setupsystem/userfolders.h"
#include "setuppage.h"
#include "updateappmodel.h"

#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <QtDebug>

// tivoraUpdate <version> <client program> <updater program> <package folder> <installation folder>
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brevanto"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("brevanto.com"));
    QCoreApplication::setApplicationName(QStringLiteral("TiVora IM Upgrade Client"));
    CrashDumpHandler::instance()->init(tivora::platform::documentsFolder());
    QGuiApplication::setFont(QFont(QStringLiteral("Microsoft YaHei")));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/images/upgrade_icon.ico")));
    registerUpdaterTypes();

    QQmlApplicationEngine engine;
    const QUrl url(QStringLiteral("qrc:/mainUpdate.qml"));
    qDebug() << "main argc:" << argc;
    // argc counts the program itself, so five values make 6. Any other count ends the updater
    // before a page is loaded.
    if (argc != 6)
        return -1;

    // Must come before the page loads: initArguments() emits no versionChanged, so a page already
    // bound to version would keep the old text.
    UpdateAppModel::initArguments(QString::fromUtf8(argv[1]), QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]),
                                  QString::fromUtf8(argv[4]), QString::fromUtf8(argv[5]));
    loadSetupPage(engine, url);
    return app.exec();
}
