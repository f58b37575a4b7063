// Every QML unit of the client loads with the real registrations without a single QML warning, and the
// registrations behave as the pages expect.
#include "qmlfixture.h"

#include "shell/appbackstageevents.h"

#include "webapipeer.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QRegularExpression>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Messages that carry a QML location or come from QML code.
QStringList &qmlWarnings()
{
    // Built on first use and kept for the whole process, so the message handler can append at any
    // moment; for the same reason the list has to be cleared before each check.
    static QStringList warnings;
    return warnings;
}

// The handler that was active before the current test; messages are passed on to it and TearDown
// puts it back.
QtMessageHandler previousHandler = nullptr;

// Keeps warnings and anything more severe if the category is qml or js, or if the text names a QML
// file. A message from C++ code that mentions a qrc:/ address therefore counts as well.
void collectQmlWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    const bool fromQml = category == QLatin1String("qml") || category == QLatin1String("js") ||
                         message.contains(QLatin1String("qrc:/")) || message.contains(QLatin1String(".qml"));
    if (type != QtDebugMsg && type != QtInfoMsg && fromQml)
        qmlWarnings().append(message);
    // Passing everything on keeps the normal output. The pointer can still be null for a message
    // that arrives after the handler was installed but before SetUp has stored the previous one.
    if (previousHandler)
        previousHandler(type, context, message);
}

// Warnings reach the shared list by two routes, the engine's signal and the message handler, so
// one warning may be listed twice. The tests therefore ask only whether the list is empty, not how
// long it is.
class QmlUnitsTest : public tivora::test::ClientQmlFixture
{
protected:
    void SetUp() override
    {
        // The base makes the engine, so it has to run before the connection below.
        ClientQmlFixture::SetUp();
        QObject::connect(engine.get(), &QQmlEngine::warnings, [](const QList<QQmlError> &warnings) {
            for (const QQmlError &warning : warnings)
                qmlWarnings().append(warning.toString());
        });
        // Drops what earlier tests and the making of the engine left in the list.
        qmlWarnings().clear();
        previousHandler = qInstallMessageHandler(collectQmlWarnings);
    }

    // The handler is taken out while the engine still exists, so messages from the engine's
    // destruction no longer pass through it.
    void TearDown() override { qInstallMessageHandler(previousHandler); }

    // Creates the QML text as a unit of its own and returns its object (owned by the caller).
    QObject *create(const QByteArray &qml, QString *errors = nullptr)
    {
        // The component may go at the end of this function, as the created object does not depend
        // on it. The made-up qrc:/ address gives warnings from the inline text a location that
        // collectQmlWarnings recognises.
        QQmlComponent component(engine.get());
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/Inline.qml")));
        QObject *object = component.create();
        // Has to be read before the component goes. On failure the object is null and this text is
        // the only explanation.
        if (errors)
            *errors = component.errorString();
        return object;
    }
};

// Lets deferred work of a unit run: queued answers, Loaders, timers' first ticks.
void settle()
{
    // At most 20 rounds of about 10 ms each, so a timer with a longer interval than some 200 ms
    // does not fire here. Deferred deletions are sent explicitly because processEvents alone does
    // not deliver them outside a running event loop.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Units that only live inside another: loaded in their host.
const char *hostOf(const QString &url)
{
    // Returns QML text that uses the unit inside its control, or null for a unit that can be
    // loaded by its own address.
    if (url == QLatin1String("qrc:/controls/CustomizingBusyIndicatorStyle.qml"))
        return "import QtQuick.Controls 1.4\nimport \"qrc:/controls\"\n"
               "BusyIndicator { running: true; style: CustomizingBusyIndicatorStyle {} }\n";
    return nullptr;
}

// The properties the openers give a unit that works on one conversation: the drawers' arguments (the chat panel's
// "…" and "入群申请", the chat page's "消息记录") and the invitation window a group's notice opens. The program
// never opens one of them without its conversation.
QVariantMap openerProperties(const QString &url)
{
    // The drawers take their values through one property named args, so the map is wrapped once
    // more; the invitation view further down gets its properties directly.
    const auto args = [](const QVariantMap &arguments) { return QVariantMap{{QStringLiteral("args"), arguments}}; };
    const QString groupId = QStringLiteral("30001");
    if (url == QLatin1String("qrc:/pages/drawer/ChatHistoryPage.qml"))
        return args({{QStringLiteral("itemKey"), QStringLiteral("1_20001_20002")}, {QStringLiteral("chatMode"), 0}});
    if (url == QLatin1String("qrc:/pages/drawer/ChatSettingPage.qml"))
        return args({{QStringLiteral("friendId"), QStringLiteral("20002")},
                     {QStringLiteral("friendName"), QStringLiteral("Friend")},
                     {QStringLiteral("friendPhoto"), QString()}});
    if (url == QLatin1String("qrc:/pages/drawer/GroupDetailPage.qml"))
        return args(
            {{QStringLiteral("itemKey"), QStringLiteral("1_20001_30001")}, {QStringLiteral("groupId"), groupId}});
    if (url == QLatin1String("qrc:/pages/drawer/JoinGroupApplyPage.qml"))
        return args({{QStringLiteral("groupId"), groupId}});
    if (url == QLatin1String("qrc:/panels/message/InviteJoinGroupView.qml"))
        return {{QStringLiteral("groupId"), groupId}, {QStringLiteral("msgId"), QStringLiteral("m1")}};
    // An empty map tells the caller to create the unit without initial properties.
    return {};
}

// Walks through the compiled-in resources rather than a written list, so a new QML file is covered
// without a change here. A unit that cannot be created ends the test, while one that merely warns
// is reported and the walk goes on.
TEST_F(QmlUnitsTest, EveryUnitLoadsWithoutWarnings)
{
    int units = 0;
    QDirIterator it(QStringLiteral(":/"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext())
        paths << it.next();
    // Sorting gives a fixed order from run to run, and the lower bound below catches resources
    // that were not linked in or initialised, where the loop would otherwise have nothing to
    // check.
    paths.sort();
    ASSERT_GE(paths.size(), 40);
    for (const QString &path : paths) {
        if (path.startsWith(QLatin1String(":/qt-project.org")))
            continue;
        // Resource paths and addresses differ only in the prefix: ":/pages/ChatPage.qml" becomes
        // "qrc:/pages/ChatPage.qml".
        const QString url = QStringLiteral("qrc") + path;
        const QByteArray source = tivora::test::readAll(path);
        // Without this, warnings of the unit before would be charged to this one.
        qmlWarnings().clear();
        // In each of the three branches the object is destroyed when the branch ends, so the
        // settle() after them also runs what the destruction left behind, and warnings from that
        // count too.
        if (const char *host = hostOf(url)) {
            QString errors;
            std::unique_ptr<QObject> object(create(host, &errors));
            ASSERT_TRUE(object) << url.toStdString() << ": " << errors.toStdString();
        } else if (source.contains("pragma Singleton")) {
            // A singleton is reached through its module, as the pages do.
            const QString name = QFileInfo(path).baseName();
            // The type name is taken from the file name, so a singleton has to be registered in
            // the module under the name of its file. If it is not, the property holds no object
            // and the check below fails.
            const QByteArray use =
                "import QtQuick 2.12\nimport TivoraUIEvents 1.0\nQtObject { property var unit: " + name.toUtf8() +
                " }\n";
            QString errors;
            std::unique_ptr<QObject> object(create(use, &errors));
            ASSERT_TRUE(object) << url.toStdString() << ": " << errors.toStdString();
            EXPECT_TRUE(object->property("unit").value<QObject *>()) << url.toStdString();
        } else {
            QQmlComponent component(engine.get(), QUrl(url));
            const QVariantMap properties = openerProperties(url);
            // Initial properties are in place before the bindings are first evaluated; set after
            // create(), they would come too late for bindings that read args at once.
            std::unique_ptr<QObject> object(properties.isEmpty() ? component.create()
                                                                 : component.createWithInitialProperties(properties));
            ASSERT_TRUE(object) << url.toStdString() << ": " << component.errorString().toStdString();
            // This first call runs Loaders and queued work while the unit is still alive.
            settle();
        }
        settle();
        EXPECT_TRUE(qmlWarnings().isEmpty()) << url.toStdString() << ":\n"
                                             << qmlWarnings().join(QLatin1Char('\n')).toStdString();
        ++units;
    }
    EXPECT_EQ(units, paths.size());
}

TEST_F(QmlUnitsTest, OneClassServesBothGroupEnumerations)
{
    // Reads the enumerations by the names the pages use and pins their numbers, so a reordering on
    // the C++ side shows up here.
    std::unique_ptr<QObject> object(create("import QtQuick 2.12\nimport TivoraService 1.0\nQtObject {\n"
                                           "property int privateGroup: GroupChatType.PrivateGroup\n"
                                           "property int noMember: GroupUserPower.GroupNoMember\n"
                                           "property int owner: GroupUserPower.GroupOwner\n"
                                           "property int sending: MsgState.SENDING\n"
                                           "property int group: ChatMode.GROUP }\n"));
    ASSERT_TRUE(object);
    EXPECT_EQ(object->property("privateGroup").toInt(), 2);
    EXPECT_EQ(object->property("noMember").toInt(), 0);
    EXPECT_EQ(object->property("owner").toInt(), 2);
    EXPECT_EQ(object->property("sending").toInt(), 1);
    EXPECT_EQ(object->property("group").toInt(), 1);
}

TEST_F(QmlUnitsTest, EnumerationsAndRoleHoldersCannotBeCreated)
{
    // Each type is paired with the reason given at its registration; the enumerations and the role
    // holders have different wordings.
    const struct
    {
        const char *type;
        const char *reason;
    } cases[] = {{"MsgState", "Not creatable as it is an enum type"},
                 {"GroupChatType", "Not creatable as it is an enum type"},
                 {"ContactListModel", "Access to enums & flags only"},
                 {"SearchContactModel", "Access to enums & flags only"},
                 {"FansItemModel", "Access to enums & flags only"}};
    for (const auto &c : cases) {
        QString errors;
        // Naming such a type as an element is a compile error, so create() returns null and fills
        // in the text. The reason is searched for within it because QML puts the location in
        // front.
        std::unique_ptr<QObject> object(
            create(QByteArray("import QtQuick 2.12\nimport TivoraService 1.0\nItem { ") + c.type + " {} }\n", &errors));
        EXPECT_FALSE(object) << c.type;
        EXPECT_TRUE(errors.contains(QString::fromLatin1(c.reason))) << c.type << ": " << errors.toStdString();
    }
}

TEST_F(QmlUnitsTest, ModelsCanBeDeclared)
{
    QString errors;
    std::unique_ptr<QObject> object(create("import QtQuick 2.12\nimport TivoraService 1.0\nItem {\n"
                                           "property var a: ObjectListModel {}\n"
                                           "property var b: SortFilterProxyModel {}\n"
                                           "property var c: ConversationListSortFilterProxyModel {}\n"
                                           "property var d: CursorPosProvider {} }\n",
                                           &errors));
    ASSERT_TRUE(object) << errors.toStdString();
    // The QML name stands for Qt's own class, not for a subclass; className() returns a C string,
    // hence the comparison by content.
    EXPECT_STREQ(object->property("b").value<QObject *>()->metaObject()->className(), "QSortFilterProxyModel");
    EXPECT_TRUE(object->property("c").value<QObject *>());
}

TEST_F(QmlUnitsTest, SingletonsAreTheProgramsOwnAndOutliveTheEngine)
{
    std::unique_ptr<QObject> object(create("import QtQuick 2.12\nimport TivoraService 1.0\n"
                                           "QtObject { property var events: AppBackstageEvents }\n"));
    ASSERT_TRUE(object);
    // A QPointer turns null when its object is destroyed, so it can still be asked after the
    // engine is gone, where a plain pointer would dangle.
    QPointer<QObject> seen = object->property("events").value<QObject *>();
    EXPECT_EQ(seen.data(), AppBackstageEvents::instance());
    // The object goes before the engine that made it. An engine deletes singletons that it owns
    // when it is destroyed, so a pointer still set afterwards shows that this one belongs to the
    // program.
    object.reset();
    engine.reset();
    EXPECT_FALSE(seen.isNull());
    EXPECT_EQ(seen.data(), AppBackstageEvents::instance());
}

} // namespace

// QML fetches nothing from a server by itself: an Image given a web address, a picture named in a text shown as
// rich text or as automatic text, and a script's request never reach the server; files still load, and a picture
// of the servers reaches the pages through the network picture provider.
TEST_F(QmlUnitsTest, QmlFetchesNothingFromTheNetworkByItself)
{
    tivora::peers::WebApiPeer server;
    const QString picture = sandbox.home + QStringLiteral("/local.png");
    QImage square(8, 8, QImage::Format_ARGB32);
    square.fill(Qt::green);
    ASSERT_TRUE(square.save(picture));
    QFile saved(picture);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The provider's picture has the same bytes as the local file, so both are known to be
    // decodable.
    server.setAnswer("/provided.png", tivora::peers::WebAnswer::raw(200, saved.readAll().toStdString(), "image/png"));
    ASSERT_TRUE(server.start());
    std::unique_ptr<QObject> object(create(QStringLiteral(R"(import QtQuick 2.12
Item {
    property string address: "%1"
    property int xhrDone: -1
    property alias webStatus: web.status
    property alias localStatus: local.status
    property alias providedStatus: provided.status
    Image { id: web; source: address + "/image.png" }
    Image { id: local; source: "file://%2" }
    Image { id: provided; source: "image://networkPicture/" + address + "/provided.png" }
    Text { textFormat: Text.RichText; text: "<img src=\"" + address + "/rich.png\" width=1 height=1>" }
    Text { text: "<img src=\"" + address + "/auto.png\"><font color=red>x</font>" }
    Component.onCompleted: {
        var request = new XMLHttpRequest()
        request.onreadystatechange = function() {
            if (request.readyState === XMLHttpRequest.DONE)
                xhrDone = request.status
        }
        request.open("GET", address + "/request")
        request.send()
    }
}
)")
                                               .arg(QString::fromStdString(server.baseUrl()), picture)
                                               .toUtf8()));
    ASSERT_TRUE(object);
    // Image status 3 is Error and 1 is Ready. xhrDone starts at -1, so a 0 means that the request
    // ended without an HTTP status, not that it is still under way.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return object->property("webStatus").toInt() == 3 && object->property("xhrDone").toInt() >= 0 &&
               object->property("localStatus").toInt() == 1 && object->property("providedStatus").toInt() == 1;
    })) << "web "
        << object->property("webStatus").toInt() << ", local " << object->property("localStatus").toInt()
        << ", provided " << object->property("providedStatus").toInt();
    // The two Text items offer no status to wait for, so any request of theirs gets this time to
    // arrive before the count.
    settle();
    std::vector<std::string> paths;
    for (const auto &request : server.requests())
        paths.push_back(request.path);
    // The one request that did arrive also shows that the server was reachable, so the absence of
    // the others is not due to a dead server.
    ASSERT_EQ(paths.size(), 1u) << "requests that reached the server: " << ::testing::PrintToString(paths);
    EXPECT_EQ(paths.front(), "/provided.png");
    EXPECT_EQ(object->property("xhrDone").toInt(), 0);
    server.stop();
}
