#pragma once

// A QML engine with the client's registrations and image providers, in a private home with the application
// database in place, as the program has it after its start.

#include "../clienttest_support.h"

#include "app/clientstartup.h"
#include "app/qmlregistration.h"

#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

namespace tivora::test {

class ClientQmlFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ClientQml::initQmlResources();
        ClientQml::registerTypes();
    }

    void SetUp() override
    {
        ClientStartup::prepareCacheFolder();
        engine = std::make_unique<QQmlEngine>();
        ClientQml::addImageProviders(engine.get());
        ClientQml::setNetworkAccess(engine.get());
    }

    HomeSandbox sandbox;
    std::unique_ptr<QQmlEngine> engine;
};

} // namespace tivora::test
