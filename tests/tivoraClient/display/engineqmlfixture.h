#pragma once

// The logged-in engine and its peers (ClientEngineFixture) with a QML engine that has the client's registrations
// and image providers, for the window tests that drive pages against the real engine.

#include "../client_engine_fixture.h"
#include "app/clientstartup.h"
#include "app/qmlregistration.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace tivora::test {

class EngineQmlFixture : public ClientEngineFixture
{
protected:
    void SetUp() override
    {
        ClientEngineFixture::SetUp();
        if (HasFatalFailure())
            return;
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

    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
};

} // namespace tivora::test
