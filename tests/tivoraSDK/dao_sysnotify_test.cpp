// The system notifications of the message database.
#include "sdk_db_fixture.h"

#include "cache/dao/sysnotifydao.h"

using namespace tivora::test;

namespace {

// Apart from the read flag, the fixed fields hold values other than zero or empty, so a column
// lost on the way to the database or back shows in fieldsOf.
SysNotifyModel notification(const QString &id, const QString &content)
{
    SysNotifyModel model;
    model.setId(id);
    model.setMsgId("msg-" + id);
    model.setUserId(10001);
    model.setGroupId(55);
    model.setSysNotifyType(3);
    // The 123 ms at the end would be lost if the time were stored in whole seconds.
    model.setSysNotifyTime(QDateTime::fromMSecsSinceEpoch(1700000000123LL));
    model.setSysNotifyContent(content);
    model.setSysNotifyBody(R"({"reason":"x"})");
    model.setDisableTime(60);
    model.setParentType(1);
    model.setParentTypeName("parent");
    model.setReportType(2);
    model.setReportTypeName("report");
    model.setIsReaded(false);
    return model;
}

QStringList fieldsOf(const SysNotifyModel &m)
{
    return {m.getId(),
            m.getMsgId(),
            QString::number(m.getUserId()),
            QString::number(m.getGroupId()),
            QString::number(m.getSysNotifyType()),
            QString::number(m.getSysNotifyTime().toMSecsSinceEpoch()),
            m.getSysNotifyContent(),
            m.getSysNotifyBody(),
            QString::number(m.getDisableTime()),
            QString::number(m.getParentType()),
            m.getParentTypeName(),
            QString::number(m.getReportType()),
            m.getReportTypeName(),
            QString::number(m.getIsReaded())};
}

using SysNotifyDaoTest = SdkDatabaseTest;

TEST_F(SysNotifyDaoTest, NotificationsRoundTripAndASecondSaveReplacesTheFirst)
{
    EXPECT_TRUE(SysNotifyDao().getSysNotifyModelList().isEmpty());

    const SysNotifyModel first = notification("n1", "first");
    ASSERT_TRUE(SysNotifyDao().saveSysNotify(first));
    ASSERT_TRUE(SysNotifyDao().saveSysNotify(notification("n2", "other")));
    // Same id as the first notification but other content, so the save has to replace and not add.
    const SysNotifyModel replacement = notification("n1", "second");
    ASSERT_TRUE(SysNotifyDao().saveSysNotify(replacement));

    const QList<SysNotifyModel> list = SysNotifyDao().getSysNotifyModelList();
    ASSERT_EQ(2, list.size());
    // The order of the list is not relied on. If neither entry were n1, the comparison below would
    // fail on the id.
    const SysNotifyModel &stored = list.at(0).getId() == "n1" ? list.at(0) : list.at(1);
    EXPECT_EQ(fieldsOf(replacement), fieldsOf(stored));
    // fieldsOf compares only the instant, so the time specification needs a check of its own.
    EXPECT_EQ(Qt::LocalTime, stored.getSysNotifyTime().timeSpec());
    EXPECT_FALSE(stored.getIsReaded());
    // The time is stored as an integer in milliseconds, not as a date text.
    EXPECT_EQ(QStringList{"1700000000123|integer"},
              rowsOf(messages(), "SELECT SysNotifyTime, typeof(SysNotifyTime) FROM SysNotify WHERE Id = 'n1'"));
}

TEST_F(SysNotifyDaoTest, ARefusedSaveAnswersFalse)
{
    // The condition limits the refusal to the id 'bad', and it must be in place before the save it
    // is meant to stop.
    ASSERT_TRUE(refuse(messages(), "INSERT", "SysNotify", "new.Id = 'bad'"));
    // Has to exist before the save, or the error message would be gone by the time it is looked
    // for.
    MessageCapture capture;
    EXPECT_FALSE(SysNotifyDao().saveSysNotify(notification("bad", "x")));
    EXPECT_TRUE(capture.contains("SysNotifyDao::saveSysNotify error2:"));
    // The failed save leaves no partial row behind.
    EXPECT_TRUE(SysNotifyDao().getSysNotifyModelList().isEmpty());
}

} // namespace
