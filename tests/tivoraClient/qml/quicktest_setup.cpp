// The QtQuickTest runner of the client's QML: the real registrations and image providers, in a private home, under
// a QApplication as in the client (its services own Widgets dialogs).
#include "app/qmlregistration.h"
#include "program_paths.h"
#include "tempdir.h"

#include <QApplication>
#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

#include <cstdlib>

class ClientQmlSetup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        const QByteArray home = QByteArray::fromStdString(m_home.str());
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", home + "/.config");
        qputenv("XDG_DATA_HOME", home + "/.local/share");
        qunsetenv("XDG_DOCUMENTS_DIR");
        qunsetenv("TIVORA_SERVER_CONFIG");
        ClientQml::initQmlResources();
        ClientQml::registerTypes();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        ClientQml::addImageProviders(engine);
        ClientQml::setNetworkAccess(engine);
    }

private:
    tivora::test::TempDir m_home;
};

// The runner uses the application object it finds: a Widgets one, as in the client, since the settings service
// makes the Widgets settings window.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ClientQmlSetup setup;
    const std::string qmlFolder = tivora::test::besideProgram(QUICK_TEST_SOURCE_DIR);
    return quick_test_main_with_setup(argc, argv, "client_qml", qmlFolder.c_str(), &setup);
}

#include "quicktest_setup.moc"
