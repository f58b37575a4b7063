// The desk's start: its own database and data folder beside tivoraClient's, its image providers and its QML
// registrations.

#include "clienttest_support.h"

#include "app/clientstartup.h"
#include "app/qmlregistration.h"
#include "cache/tivoraappdatabase.h"
#include "crashdump/crashdumphandler.h"

#include "tivorainfrastructure.h"

#include <QApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

TEST(DeskStart, OpensItsOwnDatabaseAndDataFolderBesideTivoraClients)
{
    tivora::test::HomeSandbox sandbox;
    const QString clientDatabase = TivoraInfrastructure::getDatabasePath() + QStringLiteral("/tv.db");
    const QByteArray clientBytes("tivoraClient's database, not the desk's");
    ASSERT_TRUE(tivora::test::writeFile(clientDatabase, clientBytes));

    const QString deskFolder = TivoraInfrastructure::getDatabasePath() + QStringLiteral("/patronDesk");
    EXPECT_EQ(ClientStartup::prepareCacheFolder(), deskFolder);
    EXPECT_EQ(TivoraAppDatabase::folder(), deskFolder);
    EXPECT_EQ(TivoraInfrastructure::getDataPath(), deskFolder + QStringLiteral("/v3"));
    EXPECT_TRUE(QFile::exists(deskFolder + QStringLiteral("/tv.db")));
    EXPECT_TRUE(TivoraAppDatabase::instance()->checkTables());
    EXPECT_EQ(tivora::test::readAll(clientDatabase), clientBytes);
    EXPECT_STREQ(ClientStartup::kEngineAppId, "10001");
}

TEST(DeskStart, EightImageProvidersAndTheDesksRegistrations)
{
    tivora::test::HomeSandbox sandbox;
    ClientQml::initQmlResources();
    ClientQml::registerTypes();
    QQmlEngine engine;
    ClientQml::addImageProviders(&engine);
    const char *const providers[] = {"asyncFileIconToImage", "syncFileSendImage", "syncEmojiImage",
                                     "syncMessageImage",     "screenshotImage",   "atUserNameToImageProvider",
                                     "pictureBowse",         "userPhotoProvider"};
    for (const char *name : providers)
        EXPECT_NE(engine.imageProvider(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(engine.imageProvider(QStringLiteral("faceCardImage")), nullptr);
    EXPECT_EQ(engine.imageProvider(QStringLiteral("linkCardImage")), nullptr);

    QQmlComponent component(&engine);
    component.setData("import QtQml 2.12\nimport TivoraService 1.0\nQtObject {\n"
                      "    property bool manager: CustomerMannager !== null && CustomerMannager !== undefined\n"
                      "    property bool screenshot: typeof ScreenshotOper !== 'undefined'\n"
                      "    property bool upgrade: ClientUpgrade !== null\n}\n",
                      QUrl(QStringLiteral("qrc:/deskstart_test.qml")));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_NE(object, nullptr) << component.errorString().toStdString();
    EXPECT_TRUE(object->property("manager").toBool());
    EXPECT_FALSE(object->property("screenshot").toBool());
    EXPECT_TRUE(object->property("upgrade").toBool());
    EXPECT_EQ(QMetaType::type("Contact") != QMetaType::UnknownType, true);
    EXPECT_EQ(QMetaType::type("QList<ExpressItem>"), QMetaType::UnknownType);
}

TEST(DeskStart, StartsWithoutACrashHandlerWithItsDataFolderChosenFirst)
{
    tivora::test::HomeSandbox sandbox;
    const QString broken = sandbox.home + QStringLiteral("/WinWindow.qml");
    ASSERT_TRUE(tivora::test::writeFile(broken, "import QtQuick 2.12\nItem {\n"));
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);

    EXPECT_EQ(ClientStartup::run(*app, QUrl::fromLocalFile(broken)), -1);
    EXPECT_FALSE(CrashDumpHandler::instance()->isInstalled());
    EXPECT_EQ(TivoraInfrastructure::getDataPath(),
              TivoraInfrastructure::getDatabasePath() + QStringLiteral("/patronDesk/v3"));
}
