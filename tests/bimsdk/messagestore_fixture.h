#pragma once

// A logged-in user "u1" with a fresh encrypted database in a temporary folder and the "sdk_user" pool open.
// UserDatabaseTest<Base> adds the database to another fixture (a peer, say); MessageStoreTest stands alone.

#include "bimsdk/cache/dao/messagerecord.h"
#include "bimsdk/cache/database.h"
#include "bimsdk/cache/localdatabase.h"
#include "bimsdk/cache/sqlitepool.h"
#include "bimsdk/sdkcontext.h"
#include "tempdir.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

namespace messagestore_test {

using namespace Brevanto::IM;

// count one-element text messages of a conversation, ids prefix0, prefix1, ..., in time and sequence order, as
// a first synchronisation stores them in one go.
inline std::vector<MessageRecord> textHistory(const std::string &prefix, const std::string &fromId,
                                              const std::string &toId, const std::string &conversationId, int count,
                                              int state)
{
    std::vector<MessageRecord> history;
    for (int i = 0; i < count; ++i) {
        MessageRecord r;
        r.msgId = prefix + std::to_string(i);
        r.fromId = fromId;
        r.toId = toId;
        r.conversationId = conversationId;
        r.msgType = 1;
        r.msgContent = "old " + r.msgId;
        r.msgBody = R"({"msgContent":{"text":"old"},"msgType":1})";
        r.msgTime = 1600000000000LL + i;
        r.msgSequence = i + 1;
        r.msgState = state;
        r.msgCount = 1;
        history.push_back(std::move(r));
    }
    return history;
}

inline Json::Value parseJson(const std::string &text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text << errors;
    return value;
}

// The rows of a query, each column as text ("" for NULL).
inline std::vector<std::vector<std::string>> rowsOf(database &db, const std::string &sql)
{
    std::vector<std::vector<std::string>> out;
    query q(db, sql.c_str());
    for (auto it = q.begin(); it != q.end(); ++it) {
        auto row = *it;
        std::vector<std::string> columns;
        for (int i = 0; i < q.column_count(); ++i)
            columns.push_back(row.get<std::string>(i));
        out.push_back(columns);
    }
    return out;
}

template<typename Base = ::testing::Test> class UserDatabaseTest : public Base
{
protected:
    static constexpr const char *kOwnId = "u1";
    // Server clock of the fixture: 1,700,000,000 s.
    static constexpr int64_t kServerTimeMs = 1700000000000LL;

    void SetUp() override
    {
        Base::SetUp();
        SdkContext &context = SdkContext::instance();
        context.setFileDir(dataFolder());
        context.setUserId(kOwnId);
        context.makeUserFolders();
        context.setPongServerTime(kServerTimeMs / 1000);
        context.setDuration(0);
        context.setCurrentConversationId("");
        initLocalDatabase();
        SqlitePool::createUserPool();
        upgradeToNewestSchema();
    }

    void TearDown() override
    {
        SqlitePool::closeAll();
        Base::TearDown();
    }

    // The engine's data folder; a fresh temporary folder unless a test gives its own.
    virtual std::string dataFolder() const { return m_dir.str(); }

    // Runs a statement on the pooled connection.
    void exec(const std::string &sql)
    {
        ConnectionGuard guard(SqlitePool::acquire("sdk_user"));
        ASSERT_TRUE(guard) << "pool connection taken";
        ASSERT_EQ(guard->execute(sql), 0) << sql << ": " << guard->errorMessage();
    }

    // The rows of a query, each column as text ("" for NULL).
    std::vector<std::vector<std::string>> rows(const std::string &sql)
    {
        ConnectionGuard guard(SqlitePool::acquire("sdk_user"));
        EXPECT_TRUE(guard) << "pool connection taken";
        if (!guard)
            return {};
        return rowsOf(*guard, sql);
    }

    // The first column of the first row ("" without a row).
    std::string value(const std::string &sql)
    {
        const auto all = rows(sql);
        return all.empty() || all[0].empty() ? std::string() : all[0][0];
    }

    long long number(const std::string &sql) { return std::stoll("0" + value(sql)); }

    void addConversation(const std::string &conversationId, const std::string &itemId, int itemType, int unread = 0)
    {
        exec("insert into im_conversation (conversation_id, item_id, item_type, unread_count) values ('" +
             conversationId + "', '" + itemId + "', " + std::to_string(itemType) + ", " + std::to_string(unread) +
             ");");
    }

    void addSettings(const std::string &conversationId, const std::string &itemId, int itemType, long long readSequence,
                     int doNotDisturb = 0, long long top = 0)
    {
        exec("insert into im_conversation_set values ('" + conversationId + "', '" + itemId + "', " +
             std::to_string(itemType) + ", " + std::to_string(doNotDisturb) + ", " + std::to_string(top) + ", " +
             std::to_string(readSequence) + ");");
    }

private:
    // The columns that the version upgrade adds to every database.
    void upgradeToNewestSchema()
    {
        exec("alter table im_msg add column at_member_list text default '';");
        exec("alter table im_msg add column local_custom_data text default '';");
        exec("alter table im_user add column user_type integer;");
        exec("alter table im_user add column user_state integer;");
    }

    tivora::test::TempDir m_dir;
};

using MessageStoreTest = UserDatabaseTest<>;

} // namespace messagestore_test
