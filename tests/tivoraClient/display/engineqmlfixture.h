#pragma once

// The logged-in engine and its peers (ClientEngineFixture) with a QML engine that has the client's registrations
// and image providers, for the window tests that drive pages against the real engine.

#include "../client_engine_fixture.h"
#include "app/clientstartup.h"
#include "app/qmlregistration.h"
#include "drawnpictures.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace tivora::test {

class EngineQmlFixture : public ClientEngineFixture
{
protected:
    void SetUp() override
    {
        // The pages fetch the photos the servers name from the file server: the storage's bucket, which holds the
        // account's own photo.
        ASSERT_TRUE(configFolder.isValid());
        const QString config = configFolder.filePath(QStringLiteral("server.ini"));
        QFile ini(config);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Server]\nfileServerUrl=%1/tivora\n")
                      .arg(EngineDeployment::instance().storageEndpoint())
                      .toUtf8());
        ini.close();
        qputenv("TIVORA_SERVER_CONFIG", config.toUtf8());
        TivoraInfrastructure::instance()->initGlobalConfig();
        ClientEngineFixture::SetUp();
        if (HasFatalFailure())
            return;
        const Account own = TivoraInfrastructure::instance()->getCurrentAccount();
        storage.putObject("tivora", own.userPhoto.toStdString(),
                          tivora::peers::drawnPicture(own.userId.toStdString(), tivora::peers::PictureKind::Person),
                          "image/png");
        ClientQml::initQmlResources();
        ClientQml::registerTypes();
        ClientStartup::prepareCacheFolder();
        engine = std::make_unique<QQmlEngine>();
        ClientQml::addImageProviders(engine.get());
        ClientQml::setNetworkAccess(engine.get());
    }

    void TearDown() override
    {
        window.reset();
        engine.reset();
        ClientEngineFixture::TearDown();
    }

    // Runs a line of QML with the client's event singletons.
    void runQml(const QByteArray &statement)
    {
        QQmlComponent component(engine.get());
        component.setData("import QtQuick 2.12\nimport TivoraUIEvents 1.0\nimport TivoraService 1.0\n"
                          "QtObject { function run() { " +
                              statement + " } }",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        ASSERT_TRUE(object) << component.errorString().toStdString();
        QMetaObject::invokeMethod(object.get(), "run");
    }

    // The client's main window switched to the main page, with the conversation list loaded.
    void openMainWindow()
    {
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/WinWindow.qml")));
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        window->show();
        runQml("MainWindowEvents.loginWinToMainWin()");
        QSignalSpy loaded(service(), &ConversationService::sigGetConversationSuccess);
        service()->getConversationListModel();
        ASSERT_TRUE(waitUntil([&] { return loaded.count() > 0; }));
    }

    // Puts away the other windows (the version check's answer comes up as a window of its own) and activates the
    // main one, so that key presses reach it.
    void activateMainWindowAlone()
    {
        QTest::qWait(500);
        for (QWindow *other : QGuiApplication::topLevelWindows())
            if (other != window.get() && other->isVisible())
                other->close();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    QTemporaryDir configFolder;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
};

} // namespace tivora::test
