// The model classes: every setter by the table of its class (an equal value is silent, a new one is stored and
// announced once, store-only setters never announce), the two-argument signals of the conversation, the
// contact's assignment and the message's copy.
#include "cache/cachemetatypes.h"
#include "cache/contactmodel.h"
#include "cache/conversationmodel.h"
#include "cache/groupmembermodel.h"
#include "cache/groupmodel.h"
#include "cache/joingroupapplymodel.h"
#include "cache/messagemodel.h"
#include "cache/usermodel.h"
#include "qt_test_env.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMetaProperty>
#include <QSignalSpy>

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <ostream>

using namespace tivoraSDK;

namespace {

// A value of the property's type that differs from every default.
QVariant changedValue(const QMetaProperty &property)
{
    // The values must differ from what a new model holds (zero, false, empty), or the setter would
    // rightly stay silent and the test would fail.
    switch (property.userType()) {
    case QMetaType::Int:
        return 7;
    case QMetaType::LongLong:
        return qint64(1715000000123);
    case QMetaType::Bool:
        return true;
    case QMetaType::QString:
        return QStringLiteral("changed");
    case QMetaType::QDateTime:
        return QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6));
    case QMetaType::QJsonObject:
        return QJsonObject{{"k", 1}};
    default:
        break;
    }
    if (property.isEnumType())
        return 2; // written through the enum's number
    // The id of this list type is not a built-in constant, so it is compared here instead of in
    // the switch.
    if (property.userType() == qMetaTypeId<QList<int>>())
        return QVariant::fromValue(QList<int>{1, 2});
    // A property of a type not covered above ends up here. Add a value for the type when a model
    // gains one.
    ADD_FAILURE() << "no test value for " << property.name() << " of type " << property.typeName();
    return {};
}

// A value as text, enums by their number.
QString textOf(const QVariant &value)
{
    // Enums go through their number, so that a value written as 2 compares equal to the enum read
    // back.
    if (QMetaType::typeFlags(value.userType()) & QMetaType::IsEnumeration)
        return QString::number(value.toInt());
    return value.toString();
}

// Spies on every signal a model class declares itself.
std::vector<std::unique_ptr<QSignalSpy>> spyAll(QObject *object)
{
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject *meta = object->metaObject();
    // Starting at the class's own offset leaves out inherited signals such as destroyed. Overloads
    // are separate methods, so each form of a signal gets its own spy.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).methodType() == QMetaMethod::Signal)
            spies.push_back(std::make_unique<QSignalSpy>(object, meta->method(i)));
    }
    return spies;
}

// The total over all spies since they were made. Callers compare it with 0 or with an earlier
// total.
int emissions(const std::vector<std::unique_ptr<QSignalSpy>> &spies)
{
    int n = 0;
    for (const auto &spy : spies)
        n += spy->count();
    return n;
}

struct ModelClass
{
    const char *name;
    // Returns a new object without a parent; the caller owns it.
    std::function<QObject *()> make;
    // Names must match the declared property names exactly, as they are looked up by string.
    QStringList storeOnly; // properties whose setter stores without announcing
};

// GoogleTest finds this overload by argument type and prints the class name in place of the
// object's raw bytes.
void PrintTo(const ModelClass &c, std::ostream *os)
{
    *os << c.name;
}

class SdkModelSetters : public ::testing::TestWithParam<ModelClass>
{
protected:
    // Signal spies can record only arguments whose types are known to the meta-type system, so
    // registration comes before any spy.
    void SetUp() override { tivoraSDK::registerCacheMetaTypes(); }
};

TEST_P(SdkModelSetters, EveryPropertyStoresAnnouncesOnceAndStaysSilentOnAnEqualValue)
{
    std::unique_ptr<QObject> model(GetParam().make());
    const QMetaObject *meta = model->metaObject();
    // Without this check a class that declares no properties would pass with an empty loop.
    ASSERT_GT(meta->propertyCount(), meta->propertyOffset());
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        SCOPED_TRACE(property.name());
        const bool storeOnly = GetParam().storeOnly.contains(QLatin1String(property.name()));
        // Works in both directions: a listed property must have no notify signal, and an unlisted
        // one must have one. Adding a property without a signal therefore means adding it to the
        // list.
        EXPECT_EQ(property.hasNotifySignal(), !storeOnly);

        // New spies for each property start from zero, so the emissions of earlier properties do
        // not count.
        const auto spies = spyAll(model.get());
        std::unique_ptr<QSignalSpy> notify;
        if (property.hasNotifySignal())
            notify = std::make_unique<QSignalSpy>(model.get(), property.notifySignal());

        // The same value as held: nothing is announced.
        ASSERT_TRUE(property.write(model.get(), property.read(model.get())));
        EXPECT_EQ(emissions(spies), 0);

        const QVariant value = changedValue(property);
        ASSERT_TRUE(property.write(model.get(), value));
        EXPECT_EQ(textOf(property.read(model.get())), textOf(value));
        if (storeOnly) {
            EXPECT_EQ(emissions(spies), 0) << "a store-only setter announced";
        } else {
            // Exactly one emission of the notify signal is required, though other overloads may
            // fire beside it. This must be a fatal check, because takeFirst needs an entry.
            ASSERT_EQ(notify->count(), 1);
            // The one-argument form carries the new value (the draft's only signal carries the id first).
            const QVariantList arguments = notify->takeFirst();
            // Taking the last argument serves both forms: the value alone, and the conversation id
            // followed by the draft.
            EXPECT_EQ(textOf(arguments.last()), textOf(value));
        }

        // Writing it again is silent.
        const int before = emissions(spies);
        // The spies still hold the emissions of the first write, so the total is compared with the
        // one before, not with 0.
        ASSERT_TRUE(property.write(model.get(), value));
        EXPECT_EQ(emissions(spies), before);
    }
}

// Only MessageModel has store-only properties. The last argument names each test after its class,
// so the names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    AllModels, SdkModelSetters,
    ::testing::Values(ModelClass{"ConversationModel", [] { return new ConversationModel; }, {}},
                      ModelClass{"ContactModel", [] { return new ContactModel; }, {}},
                      ModelClass{"GroupModel", [] { return new GroupModel; }, {}},
                      ModelClass{"GroupMemberModel", [] { return new GroupMemberModel; }, {}},
                      ModelClass{"JoinGroupApplyModel", [] { return new JoinGroupApplyModel; }, {}},
                      ModelClass{"UserModel", [] { return new UserModel; }, {}},
                      ModelClass{"MessageModel",
                                 [] { return new MessageModel; },
                                 {"localMsgId", "msgId", "conversationId", "to", "msgType", "msgTime", "isSyncMsg",
                                  "toUserIds", "localFilePath", "isReaded"}}),
    [](const ::testing::TestParamInfo<ModelClass> &info) { return std::string(info.param.name); });

// The table test relies on these defaults: 2 for an enum or true for a flag counts as a change
// only if the model starts at 0 or false.
TEST(SdkModelDefaults, NumbersStartAtZeroAndFlagsFalse)
{
    ConversationModel conversation;
    EXPECT_EQ(int(conversation.getChatMode()), 0);
    EXPECT_EQ(int(conversation.getChatType()), 0);
    MessageModel message;
    EXPECT_EQ(int(message.getChatMode()), 0);
    EXPECT_EQ(int(message.getChatType()), 0);
    EXPECT_EQ(int(message.getMsgType()), 0);
    EXPECT_EQ(int(message.getMsgState()), 0);
    GroupMemberModel member;
    EXPECT_FALSE(member.getIsRemoved());
    EXPECT_FALSE(GroupModel().getIsRemoved());
}

TEST(SdkConversationModelSignals, TwoArgumentFormsFollowWithTheConversationId)
{
    ConversationModel model;
    // Set before the other values, since the two-argument signals carry this id.
    model.setConversationId("1__10001__20002");
    // One list shared by all the handlers records the order between signals, which separate spies
    // could not show.
    QStringList order;
    // These signals have several overloads of the same name, so each connection must pick its form
    // explicitly.
    QObject::connect(&model, qOverload<int>(&ConversationModel::unreadCountChanged),
                     [&](int n) { order << QStringLiteral("unread %1").arg(n); });
    QObject::connect(&model, qOverload<QString, int>(&ConversationModel::unreadCountChanged),
                     [&](const QString &id, int n) { order << QStringLiteral("unread %1 %2").arg(id).arg(n); });
    QObject::connect(&model, qOverload<QString, QString>(&ConversationModel::localMsgIdChanged),
                     [&](const QString &id, const QString &local) { order << id + " local " + local; });
    QObject::connect(&model, qOverload<QString, QDateTime>(&ConversationModel::topTimeChanged),
                     [&](const QString &id, const QDateTime &) { order << id + " top"; });
    QObject::connect(&model, qOverload<QString, int>(&ConversationModel::doNotDisturbChanged),
                     [&](const QString &id, int v) { order << QStringLiteral("%1 dnd %2").arg(id).arg(v); });
    QObject::connect(&model, &ConversationModel::draftMessageChanged, [&](const QString &id, const QJsonObject &draft) {
        order << id + " draft " + draft["t"].toString();
    });

    model.setUnreadCount(3);
    model.setLocalMsgId("L1");
    model.setTopTime(QDateTime(QDate(2024, 1, 1), QTime(8, 0)));
    model.setDoNotDisturb(1);
    model.setDraftMessage(QJsonObject{{"t", "hi"}});
    // An equal draft is silent. The six calls therefore give six entries: two for the unread
    // count, one for each of the next four, and none for this one.
    model.setDraftMessage(QJsonObject{{"t", "hi"}});
    EXPECT_EQ(order, (QStringList{"unread 3", "unread 1__10001__20002 3", "1__10001__20002 local L1",
                                  "1__10001__20002 top", "1__10001__20002 dnd 1", "1__10001__20002 draft hi"}));
}

TEST(SdkContactModelAssignment, CopiesChangedValuesAndKeepsItsOwnDelFlag)
{
    ContactModel source;
    source.setUserId(20002);
    source.setUserName("Ann");
    source.setUserRemark("Annie");
    source.setRelationType(3);
    // Differs from the target's 0 on purpose, to show below that assignment leaves this field out.
    source.setDelFlag(1);
    ContactModel target;
    // Set before the spies are made, so this change is not counted.
    target.setUserName("Ann"); // equal on both sides: announced by nobody
    QSignalSpy names(&target, &ContactModel::userNameChanged);
    QSignalSpy remarks(&target, &ContactModel::userRemarkChanged);
    QSignalSpy delFlags(&target, &ContactModel::delFlagChanged);

    // Assignment announces like the setters do: the remark changes and is signalled once, while
    // the equal name is not.
    target = source;
    EXPECT_EQ(target.getUserId(), 20002);
    EXPECT_EQ(target.getUserRemark(), "Annie");
    EXPECT_EQ(target.getRelationType(), 3);
    EXPECT_EQ(target.getDelFlag(), 0);
    EXPECT_EQ(names.count(), 0);
    EXPECT_EQ(remarks.count(), 1);
    EXPECT_EQ(delFlags.count(), 0);

    QSignalSpy any(&target, &ContactModel::userIdChanged);
    // Assigning a model to itself must change and announce nothing.
    target = target;
    EXPECT_EQ(any.count(), 0);
}

TEST(SdkMessageModelCopy, CopyHasNoParentEqualValuesAndAnnouncesNothing)
{
    QObject owner;
    // The source has a parent, so the null parent of the copy shows that ownership is not copied
    // along.
    MessageModel source(&owner);
    source.setLocalMsgId("L");
    source.setMsgId("42");
    source.setConversationId("1__10001__20002");
    source.setFrom(20002);
    source.setTo(10001);
    source.setMsgType(MsgTypeClass::MsgType(5));
    source.setMsgTime(1715000000123);
    source.setMsgContent("file");
    source.setMsgBody(QJsonObject{{"fileName", "a.pdf"}});
    source.setIsSyncMsg(true);
    // A negative state is used to show that the sign survives the copy.
    source.setMsgState(MsgStateClass::MsgState(-1));
    source.setToUserIds({12, 0, 34});
    source.setLocalFilePath("/f/a.pdf");
    source.setSenderName("Ann");
    source.setSenderPhoto("p");
    source.setIsReaded(true);
    source.setProcessValue(40);
    source.setMsgTimeFormatted("09:00");
    source.setIsShowMsgTimeFormatted(true);
    source.setIsSelfMsg(true);
    source.setChatMode(ChatModeClass::ChatMode(2));
    source.setChatType(ChatTypeClass::ChatType(3));
    source.setThumbnailFilePath("/t");

    const auto valuesOf = [](const MessageModel &m) {
        QStringList values;
        for (int i = m.metaObject()->propertyOffset(); i < m.metaObject()->propertyCount(); ++i)
            values << textOf(m.metaObject()->property(i).read(&m));
        // A list of numbers has no text form in a QVariant, so its size is added by hand; the
        // state is added by number as well.
        values << QString::number(int(m.getMsgState())) << QString::number(m.getToUserIds().size());
        return values;
    };

    MessageModel copy(source);
    EXPECT_EQ(copy.parent(), nullptr);
    EXPECT_EQ(valuesOf(copy), valuesOf(source));
    EXPECT_EQ(int(copy.getMsgState()), -1);

    MessageModel assigned;
    const auto spies = spyAll(&assigned);
    // Unlike the contact's assignment, this one is silent: all values arrive, but no signal of the
    // class fires. Code that shows the target gets no notice of the change.
    assigned = source;
    EXPECT_EQ(valuesOf(assigned), valuesOf(source));
    EXPECT_EQ(emissions(spies), 0);
    assigned = assigned;
    EXPECT_EQ(valuesOf(assigned), valuesOf(source));
}

} // namespace
