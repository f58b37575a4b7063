// The desk's start: its own database and data folder beside tivoraClient's, its image providers and its QML
// registrations.

#include "clienttest_support.h"

#include "accountserivce/accountserivce.h"
#include "app/clientstartup.h"
#include "app/qmlregistration.h"
#include "cache/tivoraappdatabase.h"
#include "contactservice/contactservice.h"
#include "conversationservice/conversationservice.h"
#include "crashdump/crashdumphandler.h"
#include "customermannager/customermannager.h"
#include "groupservice/groupservice.h"

#include "tivorainfrastructure.h"

#include <QApplication>
#include <QDir>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <utility>

// Covers what the desk does between its launch and its first window: choosing its folders, opening
// its database, registering its QML types and image providers, and making its services before the
// engine is initialised. Two tests run the real start with a window file that cannot be parsed, so
// that it returns -1 to the test. The last one also records living objects through Qt's hooks and
// takes a snapshot when the engine's first log line passes the message handler; the hooks, the
// handler and the test share that record under one mutex.
TEST(DeskStart, OpensItsOwnDatabaseAndDataFolderBesideTivoraClients)
{
    tivora::test::HomeSandbox sandbox;
    const QString clientDatabase = TivoraInfrastructure::getDatabasePath() + QStringLiteral("/tv.db");
    // These bytes are no database. If the desk opened the client's file and wrote tables into it,
    // the comparison at the end would no longer match.
    const QByteArray clientBytes("tivoraClient's database, not the desk's");
    ASSERT_TRUE(tivora::test::writeFile(clientDatabase, clientBytes));

    const QString deskFolder = TivoraInfrastructure::getDatabasePath() + QStringLiteral("/patronDesk");
    // This call comes first because the checks after it look at its results: the folder it chose,
    // the v3 data path below it and the tv.db file it made.
    EXPECT_EQ(ClientStartup::prepareCacheFolder(), deskFolder);
    EXPECT_EQ(TivoraAppDatabase::folder(), deskFolder);
    EXPECT_EQ(TivoraInfrastructure::getDataPath(), deskFolder + QStringLiteral("/v3"));
    EXPECT_TRUE(QFile::exists(deskFolder + QStringLiteral("/tv.db")));
    EXPECT_TRUE(TivoraAppDatabase::instance()->checkTables());
    EXPECT_EQ(tivora::test::readAll(clientDatabase), clientBytes);
    EXPECT_STREQ(ClientStartup::kEngineAppId, "10001");
}

TEST(DeskStart, NineImageProvidersAndTheDesksRegistrations)
{
    tivora::test::HomeSandbox sandbox;
    ClientQml::initQmlResources();
    ClientQml::registerTypes();
    QQmlEngine engine;
    ClientQml::addImageProviders(&engine);
    // The lists are compared as a whole, so a provider added, dropped or moved fails the test even
    // if the engine still finds the others.
    const QStringList providers = {QStringLiteral("asyncFileIconToImage"), QStringLiteral("syncFileSendImage"),
                                   QStringLiteral("syncEmojiImage"),       QStringLiteral("syncMessageImage"),
                                   QStringLiteral("screenshotImage"),      QStringLiteral("atUserNameToImageProvider"),
                                   QStringLiteral("pictureBowse"),         QStringLiteral("userPhotoProvider"),
                                   QStringLiteral("networkPicture")};
    // The order in which they are added, and each of them really in the engine.
    EXPECT_EQ(ClientQml::imageProviderIds(), providers);
    for (const QString &name : providers)
        EXPECT_NE(engine.imageProvider(name), nullptr) << name.toStdString();
    // The engine returns null for an id nobody added, which shows that these two are not among the
    // desk's providers.
    EXPECT_EQ(engine.imageProvider(QStringLiteral("faceCardImage")), nullptr);
    EXPECT_EQ(engine.imageProvider(QStringLiteral("linkCardImage")), nullptr);

    QQmlComponent component(&engine);
    // The import resolves only if registerTypes has run. ScreenshotOper is tested with typeof
    // because naming an unknown identifier directly would raise a reference error, while typeof
    // just gives 'undefined'.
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
    // QMetaType::type looks a type up by its registered name and gives UnknownType when there is
    // none: Contact must be known to the desk, the ExpressItem list must not.
    EXPECT_EQ(QMetaType::type("Contact") != QMetaType::UnknownType, true);
    EXPECT_EQ(QMetaType::type("QList<ExpressItem>"), QMetaType::UnknownType);
}

TEST(DeskStart, StartsWithoutACrashHandlerWithItsDataFolderChosenFirst)
{
    tivora::test::HomeSandbox sandbox;
    const QString broken = sandbox.home + QStringLiteral("/WinWindow.qml");
    // The closing brace is left out on purpose: the window fails to load, and the start returns -1
    // instead of staying in its event loop.
    ASSERT_TRUE(tivora::test::writeFile(broken, "import QtQuick 2.12\nItem {\n"));
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);

    EXPECT_EQ(ClientStartup::run(*app, QUrl::fromLocalFile(broken)), -1);
    EXPECT_FALSE(CrashDumpHandler::instance()->isInstalled());
    EXPECT_EQ(TivoraInfrastructure::getDataPath(),
              TivoraInfrastructure::getDatabasePath() + QStringLiteral("/patronDesk/v3"));
}

// Qt's object hooks, the ones object inspectors use (quintptr slots: 3 is called for each object made, 4 for
// each object destroyed).
extern quintptr Q_DECL_IMPORT qtHookData[];

namespace {

constexpr int kAddQObjectHook = 3;
constexpr int kRemoveQObjectHook = 4;

// The objects alive when the engine's initialisation logged its web API address (from inside
// BIMManager::init), less those destroyed since.
QMutex g_objectsMutex;
// The pointers serve only as identities, to be inserted, removed and looked up. They are not
// dereferenced, since an object is still being built when its hook is called.
QSet<QObject *> g_liveObjects;
QSet<QObject *> g_aliveAtInit;
bool g_initSeen = false;
QtMessageHandler g_previousHandler = nullptr;

void objectMade(QObject *object)
{
    // The hook can be called from whichever thread makes an object, hence the lock. It is not
    // recursive, so nothing done while holding it may make or destroy a QObject.
    QMutexLocker lock(&g_objectsMutex);
    g_liveObjects.insert(object);
}

void objectDestroyed(QObject *object)
{
    QMutexLocker lock(&g_objectsMutex);
    g_liveObjects.remove(object);
    // The snapshot has to forget the object too. Its address may be used again, and a service made
    // after the engine's start at that address would otherwise pass for one made before.
    g_aliveAtInit.remove(object);
}

void watchEngineInit(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The log text is the only trigger. If the engine's wording changes, no snapshot is taken and
    // the test stops at its check of g_initSeen.
    if (message.contains(QLatin1String("BIMManager:: init:webApiUrl"))) {
        QMutexLocker lock(&g_objectsMutex);
        // Only the first initialisation counts; a later one would take in services made in
        // between.
        if (!g_initSeen) {
            g_initSeen = true;
            g_aliveAtInit = g_liveObjects;
        }
    }
    // The lock is already released here, so the earlier handler may make objects of its own
    // without the hooks waiting on a mutex this thread holds.
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

// An engine event that arrives before a page first touches a service must find the service's callbacks, which
// its constructor registers: the start makes the services before the engine is initialised.
TEST(DeskStart, MakesItsServicesBeforeTheEngineStarts)
{
    // A service made by an earlier test would have been built before the hooks were in place and
    // would be missing from the record, so the test means something only in a process of its own.
    if (qEnvironmentVariableIsEmpty("TIVORA_TEST_FRESH_PROCESS"))
        GTEST_SKIP() << "needs a process where nothing made the services yet (its own ctest entry)";
    // The hooks are overwritten below and set back to 0, not to an earlier value, so the slots
    // must be free to begin with.
    ASSERT_EQ(qtHookData[kAddQObjectHook], 0u);
    ASSERT_EQ(qtHookData[kRemoveQObjectHook], 0u);

    tivora::test::HomeSandbox sandbox;
    const QString broken = sandbox.home + QStringLiteral("/WinWindow.qml");
    ASSERT_TRUE(tivora::test::writeFile(broken, "import QtQuick 2.12\nItem {\n"));
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);

    // Both hooks go in right before the start, so objects made up to here are not in the record.
    qtHookData[kAddQObjectHook] = reinterpret_cast<quintptr>(&objectMade);
    qtHookData[kRemoveQObjectHook] = reinterpret_cast<quintptr>(&objectDestroyed);
    g_previousHandler = qInstallMessageHandler(&watchEngineInit);
    const int result = ClientStartup::run(*app, QUrl::fromLocalFile(broken));
    qInstallMessageHandler(g_previousHandler);
    // The hooks must be off before the lock is taken below: an instance() call that had to make
    // its service there would run objectMade on this thread and wait for ever on the same mutex.
    qtHookData[kAddQObjectHook] = 0;
    qtHookData[kRemoveQObjectHook] = 0;

    EXPECT_EQ(result, -1);
    QMutexLocker lock(&g_objectsMutex);
    ASSERT_TRUE(g_initSeen) << "the start did not initialise the engine";
    const std::pair<const char *, QObject *> services[] = {
        {"AccountSerivce", AccountSerivce::instance()},     {"ConversationService", ConversationService::instance()},
        {"GroupService", GroupService::instance()},         {"ContactService", ContactService::instance()},
        {"CustomerMannager", CustomerMannager::instance()},
    };
    // The set holds addresses, so a service that first came to life after the snapshot is not
    // found in it and is named in the failure.
    for (const auto &service : services)
        EXPECT_TRUE(g_aliveAtInit.contains(service.second)) << service.first << " was made after the engine's init";
}
