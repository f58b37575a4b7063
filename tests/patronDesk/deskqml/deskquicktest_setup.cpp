// The QtQuickTest runner of the desk's QML: the desk's registrations and image providers in a private home, the
// customer-service manager against the customer-service peer on 127.0.0.1 with a shortened wait (the agents'
// photos on an object-storage peer of their own), and `deskPeer`,
// through which a test reads what the peer received, hands the manager a transfer notice as the engine does and
// presses keys in the desk's own windows.
#include "app/qmlregistration.h"
#include "customermannager/customermannager.h"
#include "customermannager/desktimings.h"
#include "customerservicescript.h"
#include "drawnpictures.h"
#include "objectstoragepeer.h"
#include "program_paths.h"
#include "qt_test_env.h"
#include "tivorainfrastructure.h"
#include "webapipeer.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QThread>
#include <QtQuickTest>

#include <memory>

// What QML sees of the peer.
class DeskPeer : public QObject
{
    Q_OBJECT
public:
    explicit DeskPeer(tivora::peers::WebApiPeer &peer)
        : m_peer(peer)
    {}

    // The requests to a path so far.
    Q_INVOKABLE int count(const QString &path) const
    {
        int n = 0;
        for (const auto &request : m_peer.requests())
            n += request.path == path.toStdString() ? 1 : 0;
        return n;
    }

    // The body of the last request to a path, parsed; empty when none came.
    Q_INVOKABLE QJsonObject lastBody(const QString &path) const
    {
        QJsonObject body;
        for (const auto &request : m_peer.requests())
            if (request.path == path.toStdString())
                body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
        return body;
    }

    // From now on the peer answers a path with this body.
    Q_INVOKABLE void answer(const QString &path, const QString &body)
    {
        m_peer.setAnswer(path.toStdString(), tivora::peers::WebAnswer::raw(200, body.toStdString()));
    }

    // The transfer-request notice as the engine's hook delivers it: emitted on a thread of its own.
    Q_INVOKABLE void pushTransferRequest(const QJsonObject &notice)
    {
        std::unique_ptr<QThread> engine(
            QThread::create([notice] { emit CustomerMannager::instance()->sigTransferConversation(notice); }));
        engine->start();
        engine->wait();
    }

    // A real key press and release in a window of its own (the test's key events go to the test's window), sent
    // once the display has given that window the keyboard and an item in it holds the focus. A window shown a
    // moment ago already counts as active through the window it belongs to, before its focus-in arrives, and until
    // then no item in it may hold the focus: a key sent then reaches nothing. False when the focus never came.
    Q_INVOKABLE bool keyClickIn(QObject *window, int key)
    {
        auto *target = qobject_cast<QQuickWindow *>(window);
        if (!target)
            return false;
        const bool focused = QTest::qWaitFor(
            [target] { return QGuiApplication::focusWindow() == target && target->activeFocusItem() != nullptr; },
            5000);
        if (!focused)
            return false;
        QTest::keyClick(target, static_cast<Qt::Key>(key));
        return true;
    }

private:
    tivora::peers::WebApiPeer &m_peer;
};

class DeskQmlSetup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        const QByteArray home = m_home.home.toUtf8();
        if (!m_peer.start())
            qFatal("the customer-service peer did not start");
        if (!m_storage.start())
            qFatal("the object-storage peer did not start");
        for (const std::string &key : tivora::peers::agentPhotoKeys())
            m_storage.putObject(
                "tivora", key,
                tivora::peers::drawnPicture(tivora::peers::agentPhotoSeed(key), tivora::peers::PictureKind::Person),
                "image/png");
        tivora::peers::scriptCustomerService(m_peer, m_storage.baseUrl() + "/tivora");
        const QString ini = m_home.home + QStringLiteral("/server.ini");
        QFile file(ini);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("server.ini could not be written");
        file.write("[Server]\ncustomerServiceUrl=" + QByteArray::fromStdString(m_peer.baseUrl()) + "\n");
        file.close();
        qputenv("TIVORA_SERVER_CONFIG", ini.toUtf8());
        TivoraInfrastructure::instance()->initGlobalConfig();
        Account account;
        account.token = QString::fromStdString(tivora::peers::sampleAgent().token);
        account.userId = QStringLiteral("1234");
        account.userName = QString::fromStdString(tivora::peers::sampleAgent().accountName);
        TivoraInfrastructure::instance()->setCurrentAccount(account);
        DeskTimings timings;
        timings.webWaitMs = 3000;
        DeskTimings::set(timings);
        ClientQml::initQmlResources();
        ClientQml::registerTypes();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        ClientQml::addImageProviders(engine);
        ClientQml::setNetworkAccess(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("deskPeer"), &m_deskPeer);
    }

    void cleanupTestCase()
    {
        m_peer.stop();
        m_storage.stop();
    }

private:
    tivora::test::HomeSandbox m_home; // HOME and the XDG folders, private to the run
    tivora::peers::WebApiPeer m_peer;
    tivora::peers::ObjectStoragePeer m_storage;
    DeskPeer m_deskPeer{m_peer};
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    DeskQmlSetup setup;
    const std::string qmlFolder = tivora::test::besideProgram(QUICK_TEST_SOURCE_DIR);
    return quick_test_main_with_setup(argc, argv, "patronDesk_qml", qmlFolder.c_str(), &setup);
}

#include "deskquicktest_setup.moc"
