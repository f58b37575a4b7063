// The QtQuickTest runner of the desk's QML: the desk's registrations and image providers, in a private home, under
// a QApplication as in the client (its services own Widgets dialogs).
#include "app/qmlregistration.h"
#include "program_paths.h"
#include "qt_test_env.h"
#include "tivorainfrastructure.h"

#include <QApplication>
#include <QFile>
#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

#include <cstdlib>

class DeskQmlSetup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        const QByteArray home = m_home.home.toUtf8();
        // Every server on a closed loopback port: the version check fails at once, and nothing leaves the machine.
        QFile config(QString::fromUtf8(home + "/server.ini"));
        if (config.open(QIODevice::WriteOnly))
            config.write("[Server]\napiHost=127.0.0.1:9\ncustomerServiceUrl=http://127.0.0.1:9\n");
        config.close();
        qputenv("TIVORA_SERVER_CONFIG", home + "/server.ini");
        TivoraInfrastructure::instance()->initGlobalConfig();
        // No secret store: nothing is remembered.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tivora-test-bus");
        ClientQml::initQmlResources();
        ClientQml::registerTypes();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        ClientQml::addImageProviders(engine);
        ClientQml::setNetworkAccess(engine);
    }

private:
    tivora::test::HomeSandbox m_home; // HOME and the XDG folders, private to the run
};

// The runner uses the application object it finds: a Widgets one, as in the client, since the settings service
// makes the Widgets settings window.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    DeskQmlSetup setup;
    const std::string qmlFolder = tivora::test::besideProgram(QUICK_TEST_SOURCE_DIR);
    return quick_test_main_with_setup(argc, argv, "patronDesk_qml", qmlFolder.c_str(), &setup);
}

#include "quicktest_setup.moc"
