#pragma once

// A real encrypted per-user database in a private folder, with the "sdk_user" pool open on it,
// for the tests of the group, friend, user, black-list and sticker stores.

#include "bimsdk/cache/dao/daoutil.h"
#include "bimsdk/cache/localdatabase.h"
#include "bimsdk/sdkcontext.h"
#include "tempdir.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

namespace socialstore_test {

using namespace Brevanto::IM;

inline const char *const kSelf = "me";

class SocialStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SdkContext &context = SdkContext::instance();
        context.setFileDir(m_dir.str());
        context.setUserId(kSelf);
        context.makeUserFolders();
        context.clearGroupSets();
        initLocalDatabase();
        {
            // Columns a database at the current schema version has.
            database db(context.userFolder() + "/bimdb.db", "", 6, nullptr);
            db.key(databasePassphrase());
            db.execute("alter table im_user add column user_type integer;");
            db.execute("alter table im_user add column user_state integer;");
        }
        SqlitePool::createUserPool();
    }

    void TearDown() override { SqlitePool::closeAll(); }

    // Runs a statement on the pooled connection (borrowed and given back at once).
    void exec(const std::string &sql)
    {
        ConnectionGuard guard(SqlitePool::acquire("sdk_user"));
        ASSERT_NE(guard.get(), nullptr);
        ASSERT_EQ(guard.get()->execute(sql.c_str()), 0) << sql;
    }

    // Every row of a query, each column as text ("NULL" for a NULL column is not distinguished from "").
    std::vector<std::vector<std::string>> rows(const std::string &sql)
    {
        std::vector<std::vector<std::string>> result;
        ConnectionGuard guard(SqlitePool::acquire("sdk_user"));
        EXPECT_NE(guard.get(), nullptr);
        if (!guard.get())
            return result;
        query q(*guard.get(), sql.c_str());
        for (auto it = q.begin(); it != q.end(); ++it) {
            auto row = *it;
            std::vector<std::string> values;
            for (int c = 0; c < q.column_count(); ++c)
                values.push_back(row.get<std::string>(c));
            result.push_back(values);
        }
        return result;
    }

    std::string text(const std::string &sql)
    {
        const auto r = rows(sql);
        return r.empty() || r.front().empty() ? std::string("<none>") : r.front().front();
    }

    long long number(const std::string &sql)
    {
        const auto r = rows(sql);
        return r.empty() || r.front().empty() ? -1 : std::stoll(r.front().front());
    }

    static Json::Value parse(const std::string &json)
    {
        Json::Value value;
        std::string error;
        EXPECT_TRUE(Brevanto::IM::readJson(json, value, error)) << json;
        return value;
    }

    tivora::test::TempDir m_dir;
};

} // namespace socialstore_test
