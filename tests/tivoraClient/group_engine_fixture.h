#pragma once

// The contact fixture with the object-storage peer beside the web API and pipeline peers, for the group suites:
// group pictures are uploaded there. A suite scripts its groups in scriptGroupsLogin().

#include "contact_engine_fixture.h"
#include "groupscript.h"
#include "objectstoragepeer.h"

namespace grouptest {

class GroupEngineFixture : public contacttest::ContactEngineFixture
{
protected:
    void scriptLogin() override
    {
        scriptGroupsLogin();
        ASSERT_TRUE(tivora::test::EngineDeployment::instance().start(storage));
    }

    virtual void scriptGroupsLogin() = 0;

    // Photos named by the servers are fetched from the storage's bucket.
    QString serverIniLines() const override
    {
        return QStringLiteral("fileServerUrl=%1/tivora\n").arg(QString::fromStdString(storage.baseUrl()));
    }

    QJsonObject engineConfig() const override
    {
        return QJsonObject{{"sdk_config_oss_endpoint", QString::fromStdString(storage.baseUrl())},
                           {"sdk_config_oss_bucket", QStringLiteral("tivora")}};
    }

    void TearDown() override
    {
        GroupService::instance()->waitForUploads();
        ContactEngineFixture::TearDown();
        storage.stop();
    }

    tivora::peers::ObjectStoragePeer storage;
};

} // namespace grouptest
