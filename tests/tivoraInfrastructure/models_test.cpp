/*
 * Pins down the property interface of the data models: names, types, order, defaults, setters and
 * the exact signals a change emits. modelTables() describes the models as data, propCases()
 * flattens that into one case per property, and a parameterized test drives the cases through Qt's
 * meta-object system. SignalRecorder supplies the order of the emissions and QSignalSpy their
 * arguments. The later tests cover what a table cannot express, such as copying, assignment,
 * destructor log lines and the conversation id in signals. A property added to a tabled model
 * needs a row at the same position.
 */
#include "model/contactmodel.h"
#include "model/conversationmodel.h"
#include "model/enumclasses.h"
#include "model/filetransfermodel.h"
#include "model/groupmembermodel.h"
#include "model/groupmodel.h"
#include "model/joingroupapplymodel.h"
#include "model/messagemodel.h"
#include "model/sysnotifymodel.h"
#include "model/usermodel.h"
#include "signedhttppeer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tivora::test {
namespace {

// Records the signatures of the signals an object emits, in order.
class SignalRecorder : public QObject
{
    Q_OBJECT
public:
    // Connects the signals of the watched object to the one slot hit(). This works for signals of
    // differing parameters because a slot may take fewer arguments than the signal sends.
    explicit SignalRecorder(QObject *watched)
    {
        const QMetaObject *mo = watched->metaObject();
        // Finding the slot by its signature needs the moc output of this class, which is why the
        // .moc file is included at the end.
        const QMetaMethod hit = metaObject()->method(metaObject()->indexOfSlot("hit()"));
        // Starting after QObject's own methods leaves out destroyed and objectNameChanged, which
        // would otherwise have to be expected by the tests.
        for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
            if (mo->method(i).methodType() == QMetaMethod::Signal)
                QObject::connect(watched, mo->method(i), this, hit);
        }
    }
    // Tests clear this between two steps to look at the second one alone.
    QStringList emitted;

public slots:
    // sender() and senderSignalIndex() have a meaning only while a signal is being delivered, so
    // this slot must not be called directly. The full signature is kept, not just the name,
    // because some signals are overloaded.
    void hit()
    {
        emitted.append(QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).methodSignature()));
    }
};

// What is expected of one property: its declaration, its value after construction, and what a
// single change to the sample must emit.
struct PropRow
{
    std::string name;
    std::string type;
    QVariant defaultValue; // invalid: the constructor sets none
    QVariant sample;       // differs from the default
    // Compared as a whole, so both the order and the absence of further signals count.
    std::vector<std::string> emitted;
    std::string notify; // empty: no NOTIFY signal
};

// The usual case, in which a change emits one signal that is also the NOTIFY signal: the name
// "sex" with the type "int" gives "sexChanged(int)". Rows that deviate are made here and then have
// emitted and notify replaced.
PropRow prop(const std::string &name, const std::string &type, QVariant def, QVariant sample)
{
    const std::string signal = name + "Changed(" + type + ")";
    return {name, type, std::move(def), std::move(sample), {signal}, signal};
}

// A property that changes without a signal and declares no NOTIFY.
PropRow silent(const std::string &name, const std::string &type, QVariant def, QVariant sample)
{
    return {name, type, std::move(def), std::move(sample), {}, ""};
}

// The default compares equal to both a null and an empty string, so it does not tell which of the
// two the model holds.
PropRow str(const std::string &name)
{
    return prop(name, "QString", QString(), QStringLiteral("value of ") + QString::fromStdString(name));
}
PropRow num(const std::string &name)
{
    return prop(name, "int", 0, 7);
}
PropRow flag(const std::string &name)
{
    return prop(name, "bool", false, true);
}
// The sample is in UTC, so it does not depend on the time zone of the machine.
PropRow when(const std::string &name)
{
    return prop(name, "QDateTime", QDateTime(), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC));
}

// The one-argument signal, then the overload that leads with the conversation id, then the row's one signal.
PropRow withId(const std::string &name, const std::string &type, QVariant def, QVariant sample)
{
    PropRow row = prop(name, type, std::move(def), std::move(sample));
    // For unreadCount the expected order is unreadCountChanged(int),
    // unreadCountChanged(QString,int), rowValueChanged(QString,int). NOTIFY stays the first of
    // them, as set by prop.
    row.emitted.push_back(name + "Changed(QString," + type + ")");
    row.emitted.push_back("rowValueChanged(QString,int)");
    return row;
}

// One model class with its properties.
struct ModelTable
{
    std::string model;
    // Makes a new object that the caller owns.
    std::function<QObject *()> make;
    // In the order in which the class declares its properties, since one test compares the
    // positions.
    std::vector<PropRow> rows;
};

// These differ from the SINGLE and FRIEND a new conversation starts with, so setting them is a
// change.
const QVariant kChatMode = QVariant::fromValue(ChatModeClass::GROUP);
const QVariant kChatType = QVariant::fromValue(ChatTypeClass::STRANGER);

// Builds the expectations anew on each call. Where a row is changed before it goes into its table,
// the model deviates from the pattern of prop.
std::vector<ModelTable> modelTables()
{
    std::vector<ModelTable> tables;
    tables.push_back({"UserModel",
                      [] { return new UserModel; },
                      {str("userId"), str("userName"), str("userPhoto"), str("userMobile"), num("sex"), str("province"),
                       str("city"), str("userSign"), str("token")}});
    tables.push_back(
        {"ContactModel",
         [] { return new ContactModel; },
         {str("userId"), num("userType"), str("userName"), str("userPhoto"), str("userPinyinCode"), str("userRemark"),
          num("relationType"), num("relationDelType"), num("sex"), str("province"), str("city"), str("mobile"),
          str("userSign"), num("userSource"), num("sourceGroup"), num("delFlag")}});
    // The property is a bool, but its signal carries an int, so the pattern's isAtMsgChanged(bool)
    // would not match.
    PropRow isAtMsg = prop("isAtMsg", "bool", false, true);
    isAtMsg.emitted = {"isAtMsgChanged(int)"};
    isAtMsg.notify = "isAtMsgChanged(int)";
    tables.push_back({"GroupModel",
                      [] { return new GroupModel; },
                      {str("groupId"), str("groupOwnerId"), str("groupName"), str("groupRemark"), str("groupPhoto"),
                       str("groupIntroduction"), str("groupLabel"), num("groupNumMember"), num("groupFrozenStatus"),
                       when("groupUnfrozenTime"), str("groupSecurityKey"), when("groupCreateTime"), num("joinAuthType"),
                       flag("isDismiss"), num("userPower"), num("isNewApply"), isAtMsg, flag("isRemoved"),
                       prop("groupType", "int", 1, 2)}});
    tables.push_back({"GroupMemberModel",
                      [] { return new GroupMemberModel; },
                      {str("userId"), str("userName"), str("userPhoto"), str("groupId"), num("auditUserId"),
                       num("recommendByUser"), str("memoInGroup"), num("userPower"), when("createTime"), num("sex"),
                       str("province"), str("city"), str("mobile"), str("userSign"), when("birthday"), str("favorite"),
                       num("userSource"), num("sourceGroup"), flag("isRemoved")}});
    // The signal's name has a prefix that the property's name lacks.
    PropRow applyTime = when("applyTime");
    applyTime.emitted = {"groupApplyTimeChanged(QDateTime)"};
    applyTime.notify = "groupApplyTimeChanged(QDateTime)";
    tables.push_back({"JoinGroupApplyModel",
                      [] { return new JoinGroupApplyModel; },
                      {str("userId"), str("groupId"), str("userName"), str("userPhoto"), num("sex"), applyTime,
                       num("auditStatus"), num("comeFromChannel"), num("recommender"), str("recommenderName")}});

    // There is no one-argument signal here: NOTIFY itself is the signal that leads with the
    // conversation id.
    PropRow draft = prop("draftMessage", "QJsonObject", QJsonObject(), QJsonObject{{"text", "draft"}});
    draft.emitted = {"draftMessageChanged(QString,QJsonObject)", "rowValueChanged(QString,int)"};
    draft.notify = "draftMessageChanged(QString,QJsonObject)";
    tables.push_back(
        {"ConversationModel",
         [] { return new ConversationModel; },
         {str("conversationId"), withId("localMsgId", "QString", QString(), QStringLiteral("l1")), num("msgState"),
          str("lastMessage"), when("lastMessageTime"), withId("unreadCount", "int", 0, 3),
          prop("chatMode", "ChatModeClass::ChatMode", QVariant::fromValue(ChatModeClass::SINGLE), kChatMode),
          prop("chatType", "ChatTypeClass::ChatType", QVariant::fromValue(ChatTypeClass::FRIEND), kChatType),
          str("itemId"),
          withId("topTime", "QDateTime", QDateTime(), QDateTime(QDate(2024, 1, 2), QTime(3, 4), Qt::UTC)),
          withId("doNotDisturb", "int", 0, 1), str("lastMessageSenderName"), str("lastMessageSenderUserId"), draft,
          str("conversationName"), str("conversationPhoto"), flag("isShowTop"),
          withId("isAtMsg", "bool", false, true)}});

    // The property has the enum's type while its signal carries the plain number.
    PropRow msgState = prop("msgState", "MsgStateClass::MsgState", QVariant::fromValue(MsgStateClass::DRAFT),
                            QVariant::fromValue(MsgStateClass::SUCCESS));
    msgState.emitted = {"msgStateChanged(int)"};
    msgState.notify = "msgStateChanged(int)";
    // Emits a signal on a change, yet the property declares no NOTIFY. Only emitted is filled in,
    // and notify stays empty.
    PropRow linkStatus = silent("linkStatus", "int", 0, 1);
    linkStatus.emitted = {"linkStatusChanged(int)"};
    tables.push_back({"MessageModel",
                      [] { return new MessageModel; },
                      {silent("localMsgId", "QString", QString(), QStringLiteral("l1")),
                       silent("msgId", "QString", QString(), QStringLiteral("m1")),
                       silent("conversationId", "QString", QString(), QStringLiteral("c1")),
                       str("from"),
                       silent("to", "QString", QString(), QStringLiteral("u2")),
                       silent("msgType", "MsgTypeClass::MsgType", QVariant(), QVariant::fromValue(MsgTypeClass::IMAGE)),
                       silent("msgTime", "qlonglong", 0LL, 1700000000123LL),
                       str("msgContent"),
                       prop("msgBody", "QJsonArray", QJsonArray(), QJsonArray{1, "two"}),
                       silent("isSyncMsg", "bool", false, true),
                       msgState,
                       silent("toUserIds", "QList<QString>", QVariant(), QVariant::fromValue(QList<QString>{"a", "b"})),
                       silent("localFilePath", "QString", QString(), QStringLiteral("/tmp/f")),
                       str("senderName"),
                       str("senderPhoto"),
                       silent("isReaded", "bool", false, true),
                       num("processValue"),
                       str("msgTimeFormatted"),
                       flag("isShowMsgTimeFormatted"),
                       flag("isSelfMsg"),
                       prop("chatMode", "ChatModeClass::ChatMode", QVariant(), kChatMode),
                       prop("chatType", "ChatTypeClass::ChatType", QVariant(), kChatType),
                       str("thumbnailFilePath"),
                       flag("isAtMy"),
                       silent("localMd5FilePath", "QString", QString(), QStringLiteral("/tmp/md5")),
                       linkStatus,
                       silent("extData", "QString", QString(), QStringLiteral("{}"))}});

    tables.push_back(
        {"SysNotifyModel",
         [] { return new SysNotifyModel; },
         {str("id"), str("msgId"), num("userId"), num("groupId"), num("sysNotifyType"), when("sysNotifyTime"),
          str("sysNotifyContent"), str("sysNotifyBody"), num("disableTime"), num("parentType"), str("parentTypeName"),
          num("reportType"), str("reportTypeName"), flag("isReaded")}});
    return tables;
}

// Compares values whose types may differ, because some signals carry an int for a bool or an enum:
// a stored SUCCESS matches a signalled 2.
bool sameValue(const QVariant &signalled, const QVariant &stored)
{
    if (signalled.userType() == stored.userType())
        return signalled == stored;
    // Suited to bool, int and enum values only, since toLongLong gives 0 for what it cannot
    // convert.
    return signalled.toLongLong() == stored.toLongLong();
}

// One row together with the means to make its model. The row is a copy, as the table it comes from
// is temporary.
struct PropCase
{
    std::string model;
    std::function<QObject *()> make;
    PropRow row;
};

// Built once and kept for the whole process: the samples hold Qt custom types (QList<QString>), and a value of
// such a type destroyed after Qt's type registry at exit is never freed. The tests take an index into it.
const std::vector<PropCase> &propCases()
{
    // Only the pointer is static, so no destructor of the vector runs at exit. It is filled on the
    // first call and const from then on, which keeps the indexes handed to the tests valid.
    static const auto *const cases = [] {
        auto *built = new std::vector<PropCase>;
        for (const ModelTable &table : modelTables()) {
            for (const PropRow &row : table.rows)
                built->push_back({table.model, table.make, row});
        }
        return built;
    }();
    return *cases;
}

// The parameter is an index into propCases(), not the case itself.
class ModelPropertyTest : public ::testing::TestWithParam<size_t>
{};

// Takes one property of a fresh model through declaration, default, first write and repeated
// write.
TEST_P(ModelPropertyTest, GetterSetterAndChangeSignals)
{
    const PropCase &c = propCases()[GetParam()];
    const PropRow &row = c.row;
    std::unique_ptr<QObject> model(c.make());
    const QMetaObject *mo = model->metaObject();
    // An unknown name gives the index -1 and with it an invalid property, which the next line
    // stops at.
    const QMetaProperty property = mo->property(mo->indexOfProperty(row.name.c_str()));
    ASSERT_TRUE(property.isValid());
    EXPECT_EQ(std::string(property.typeName()), row.type);
    EXPECT_TRUE(property.isReadable());
    EXPECT_TRUE(property.isWritable());
    if (row.notify.empty())
        EXPECT_FALSE(property.hasNotifySignal());
    else
        EXPECT_EQ(property.notifySignal().methodSignature().toStdString(), row.notify);

    // The setter is a public slot named after the property.
    std::string setter = row.name;
    // userId gives setUserId.
    setter[0] = static_cast<char>(toupper(setter[0]));
    setter = "set" + setter;
    bool setterIsPublicSlot = false;
    // The methods are searched by name because the lookup by signature would need the parameter's
    // exact type. If a setter is overloaded, the last one found decides.
    for (int i = 0; i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (m.name().toStdString() == setter)
            setterIsPublicSlot = m.methodType() == QMetaMethod::Slot && m.access() == QMetaMethod::Public;
    }
    EXPECT_TRUE(setterIsPublicSlot) << setter;

    if (row.defaultValue.isValid()) {
        EXPECT_TRUE(sameValue(property.read(model.get()), row.defaultValue));
    }

    // Attached only now, after the default was read and before the first write, so that what is
    // recorded belongs to that write.
    SignalRecorder recorder(model.get());
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    // The leading "2" is what the SIGNAL macro puts before a signature; QSignalSpy expects it when
    // it is given a string.
    for (const std::string &signal : row.emitted)
        spies.push_back(std::make_unique<QSignalSpy>(model.get(), ("2" + signal).c_str()));
    ASSERT_TRUE(property.write(model.get(), row.sample));
    // The signals are compared with what the getter returns after the write, so a signal that
    // carried the old value would fail.
    const QVariant stored = property.read(model.get());
    EXPECT_TRUE(sameValue(stored, row.sample));

    QStringList expected;
    for (const std::string &signal : row.emitted)
        expected << QString::fromStdString(signal);
    // Catches a missing, an additional or a misplaced signal in one comparison.
    EXPECT_EQ(recorder.emitted, expected);
    for (std::size_t i = 0; i < spies.size(); ++i) {
        const QSignalSpy &spy = *spies[i];
        // Must hold before the first emission is taken from the spy below.
        ASSERT_EQ(spy.count(), 1);
        // The last argument is the value, whether or not an id leads. For rowValueChanged it is an
        // enumerator of RowValue whose key is the property's name followed by Value in whatever
        // case, as in unreadCountValue; a number without a key gives an empty string and fails.
        const QList<QVariant> args = spy.at(0);
        // The row's one signal names the value instead of carrying it.
        if (row.emitted[i] == "rowValueChanged(QString,int)")
            EXPECT_EQ(
                QString::fromLatin1(QMetaEnum::fromType<ConversationModel::RowValue>().valueToKey(args.last().toInt()))
                    .compare(QString::fromStdString(row.name) + "Value", Qt::CaseInsensitive),
                0)
                << row.name;
        else
            EXPECT_TRUE(sameValue(args.last(), stored));
        // In a fresh conversation the id is still empty, so this compares two empty strings.
        // ConversationSignalsCarryTheCurrentId covers an id that is set.
        if (args.size() == 2) {
            EXPECT_EQ(args.first().toString(), model->property("conversationId").toString());
        }
    }

    // The same value again: nothing is announced.
    recorder.emitted.clear();
    // The write itself succeeds, as the setter is called; it is the setter that must notice the
    // equal value.
    ASSERT_TRUE(property.write(model.get(), row.sample));
    EXPECT_TRUE(recorder.emitted.isEmpty());
}

// The test names join model and property, as in UserModel_sex. The model is needed to keep them
// unique, because names such as userId occur in several models.
INSTANTIATE_TEST_SUITE_P(Models, ModelPropertyTest, ::testing::Range(size_t{0}, propCases().size()),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                             const PropCase &c = propCases()[info.param];
                             return c.model + "_" + c.row.name;
                         });

// Complements the test by property, which would not notice a property that has no row.
TEST(Models, PropertiesAreDeclaredInOrder)
{
    for (const ModelTable &table : modelTables()) {
        std::unique_ptr<QObject> model(table.make());
        const QMetaObject *mo = model->metaObject();
        // The properties of QObject come first in the count and are skipped.
        const int offset = QObject::staticMetaObject.propertyCount();
        // Stops before the loop when the numbers differ, so that the positions below exist on both
        // sides.
        ASSERT_EQ(static_cast<size_t>(mo->propertyCount() - offset), table.rows.size()) << table.model;
        for (size_t i = 0; i < table.rows.size(); ++i)
            EXPECT_EQ(std::string(mo->property(offset + static_cast<int>(i)).name()), table.rows[i].name)
                << table.model;
    }
}

// Lists the signals in the order of the meta-object, without those of QObject. It needs no
// instance, and overloads appear as separate entries.
QStringList signalsOf(const QMetaObject *mo)
{
    QStringList names;
    for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
        if (mo->method(i).methodType() == QMetaMethod::Signal)
            names << QString::fromLatin1(mo->method(i).methodSignature());
    }
    return names;
}

// The conversation's signals end with the one through which a list follows all of its rows.
TEST(Models, ConversationAndMessageSignalsAreDeclaredInOrder)
{
    // An overloaded pair has the one-argument form first. A new signal has to be entered here at
    // its declared place.
    const QStringList conversation{"conversationNameChanged(QString)",
                                   "conversationPhotoChanged(QString)",
                                   "localMsgIdChanged(QString)",
                                   "localMsgIdChanged(QString,QString)",
                                   "msgStateChanged(int)",
                                   "lastMessageChanged(QString)",
                                   "unreadCountChanged(int)",
                                   "unreadCountChanged(QString,int)",
                                   "lastMessageTimeChanged(QDateTime)",
                                   "itemIdChanged(QString)",
                                   "conversationIdChanged(QString)",
                                   "chatModeChanged(ChatModeClass::ChatMode)",
                                   "chatTypeChanged(ChatTypeClass::ChatType)",
                                   "topTimeChanged(QDateTime)",
                                   "topTimeChanged(QString,QDateTime)",
                                   "doNotDisturbChanged(int)",
                                   "doNotDisturbChanged(QString,int)",
                                   "lastMessageSenderNameChanged(QString)",
                                   "lastMessageSenderUserIdChanged(QString)",
                                   "draftMessageChanged(QString,QJsonObject)",
                                   "isShowTopChanged(bool)",
                                   "isAtMsgChanged(bool)",
                                   "isAtMsgChanged(QString,bool)",
                                   "rowValueChanged(QString,int)"};
    EXPECT_EQ(signalsOf(&ConversationModel::staticMetaObject), conversation);
    const QStringList message{"msgStateChanged(int)",
                              "processValueChanged(int)",
                              "msgTimeFormattedChanged(QString)",
                              "isShowMsgTimeFormattedChanged(bool)",
                              "chatModeChanged(ChatModeClass::ChatMode)",
                              "chatTypeChanged(ChatTypeClass::ChatType)",
                              "thumbnailFilePathChanged(QString)",
                              "msgContentChanged(QString)",
                              "msgBodyChanged(QJsonArray)",
                              "fromChanged(QString)",
                              "senderNameChanged(QString)",
                              "senderPhotoChanged(QString)",
                              "isSelfMsgChanged(bool)",
                              "isAtMyChanged(bool)",
                              "linkStatusChanged(int)"};
    EXPECT_EQ(signalsOf(&MessageModel::staticMetaObject), message);
}

TEST(Models, EmptyStringOverNullStringIsNoChange)
{
    UserModel user;
    QSignalSpy spy(&user, &UserModel::userIdChanged);
    // A null and an empty QString compare equal, so the setter sees no change although the two
    // differ in isNull().
    user.setUserId(QStringLiteral(""));
    EXPECT_EQ(spy.count(), 0);
}

TEST(Models, ConversationSignalsCarryTheCurrentId)
{
    ConversationModel conversation;
    // Set before anything is recorded, to show below that the new id does not cause the count to
    // be announced again.
    conversation.setUnreadCount(2);
    SignalRecorder recorder(&conversation);
    // The signal is overloaded, and the text form with its parameter types selects the one that
    // carries the id.
    QSignalSpy unread(&conversation, SIGNAL(unreadCountChanged(QString, int)));
    QSignalSpy draft(&conversation, SIGNAL(draftMessageChanged(QString, QJsonObject)));
    conversation.setConversationId(QStringLiteral("c-9"));
    // Changing the id announces the id alone; signals that lead with an id are not repeated for
    // values set earlier.
    EXPECT_EQ(recorder.emitted, QStringList{"conversationIdChanged(QString)"});
    conversation.setUnreadCount(5);
    conversation.setDraftMessage(QJsonObject{{"t", 1}});
    // JSON objects compare by content, so an equal draft in a new object is no change and the
    // count below stays at 1.
    conversation.setDraftMessage(QJsonObject{{"t", 1}});
    ASSERT_EQ(unread.count(), 1);
    EXPECT_EQ(unread.at(0).at(0).toString(), QStringLiteral("c-9"));
    EXPECT_EQ(unread.at(0).at(1).toInt(), 5);
    ASSERT_EQ(draft.count(), 1);
    EXPECT_EQ(draft.at(0).at(0).toString(), QStringLiteral("c-9"));
}

// The class has sixteen properties; the type and the delete flag are the two that an assignment
// leaves as they are in the target.
TEST(Models, ContactAssignmentCopiesFourteenPropertiesInOrder)
{
    ContactModel source;
    source.setUserId("u1");
    source.setUserName("name");
    source.setSex(1);
    source.setUserRemark("remark");
    source.setSourceGroup(4);
    source.setUserType(9);
    source.setDelFlag(1);
    ContactModel target;
    target.setUserName("name"); // already equal: no signal for it
    target.setUserType(3);

    SignalRecorder recorder(&target);
    target = source;
    // Only values that differ are announced, in the order of copying. The user type differs too, 9
    // against 3, but is missing here because it is not copied.
    EXPECT_EQ(recorder.emitted, (QStringList{"userIdChanged(QString)", "sexChanged(int)", "userRemarkChanged(QString)",
                                             "sourceGroupChanged(int)"}));
    EXPECT_EQ(target.getUserId(), QStringLiteral("u1"));
    EXPECT_EQ(target.getUserType(), 3);
    EXPECT_EQ(target.getDelFlag(), 0);

    // The captured messages are shared between tests and have to be emptied before they are looked
    // at.
    capturedMessages().clear();
    // The handler counts for the whole process, so the earlier one is put back right after the
    // assignment and before the checks.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    recorder.emitted.clear();
    // A second name for the same object: the assignment must recognise itself, emit nothing and
    // report false in its debug line.
    ContactModel &self = target;
    target = self;
    qInstallMessageHandler(previous);
    EXPECT_TRUE(recorder.emitted.isEmpty());
    EXPECT_TRUE(capturedMessages().contains(QStringLiteral("ContactModel::operator= bl: false")));
}

// Copying and assigning follow different rules: the copy takes over the link status, while an
// assignment keeps the target's. Neither carries over isAtMy or extData.
TEST(Models, MessageCopyAndAssignmentRules)
{
    QObject parent;
    MessageModel source(&parent);
    source.setMsgId("m1");
    source.setMsgContent("hello");
    source.setMsgState(MsgStateClass::SUCCESS);
    source.setToUserIds({"a", "b"});
    source.setIsAtMy(true);
    source.setLocalMd5FilePath("/md5");
    source.setExtData("{\"x\":1}");
    source.setLinkStatus(2);

    const MessageModel copy(source);
    // The copy has no parent, so whoever makes it has to destroy it.
    EXPECT_EQ(copy.parent(), nullptr);
    EXPECT_EQ(copy.getMsgId(), QStringLiteral("m1"));
    EXPECT_EQ(copy.getMsgContent(), QStringLiteral("hello"));
    EXPECT_EQ(copy.getMsgState(), MsgStateClass::SUCCESS);
    EXPECT_EQ(copy.getToUserIds(), (QList<QString>{"a", "b"}));
    EXPECT_EQ(copy.getLinkStatus(), 2);
    // These three were set in the source and are back at their defaults in the copy.
    EXPECT_FALSE(copy.getIsAtMy());
    EXPECT_TRUE(copy.getLocalMd5FilePath().isEmpty());
    EXPECT_TRUE(copy.getExtData().isEmpty());
    MessageModel nonConstCopy(source);
    EXPECT_EQ(nonConstCopy.getLinkStatus(), 2);

    MessageModel target;
    target.setLinkStatus(5);
    target.setExtData("mine");
    SignalRecorder recorder(&target);
    target = source;
    // Unlike a contact, a message is assigned without any signal, so whoever watches the target
    // learns nothing of its new values.
    EXPECT_TRUE(recorder.emitted.isEmpty());
    EXPECT_EQ(target.getMsgContent(), QStringLiteral("hello"));
    EXPECT_EQ(target.getLinkStatus(), 5);
    EXPECT_EQ(target.getExtData(), QStringLiteral("mine"));
    EXPECT_FALSE(target.getIsAtMy());
}

// Here copying covers the declared properties without exception, and an assignment announces the
// differences.
TEST(Models, SysNotifyCopyAndAssignment)
{
    QObject parent;
    SysNotifyModel source(&parent);
    source.setId("n1");
    source.setUserId(5);
    source.setSysNotifyTime(QDateTime(QDate(2024, 2, 3), QTime(4, 5), Qt::UTC));
    source.setReportTypeName("spam");
    const SysNotifyModel copy(source);
    EXPECT_EQ(copy.parent(), nullptr);
    // Going through the meta-object includes properties added later, without a change to this
    // test.
    for (int i = QObject::staticMetaObject.propertyCount(); i < SysNotifyModel::staticMetaObject.propertyCount(); ++i) {
        const QMetaProperty p = SysNotifyModel::staticMetaObject.property(i);
        EXPECT_EQ(p.read(&copy), p.read(&source)) << p.name();
    }

    SysNotifyModel target;
    // Assigned before the recorder exists, so that the target already equals the source apart from
    // the flag changed below.
    target = copy;
    SignalRecorder recorder(&target);
    target = target;
    EXPECT_TRUE(recorder.emitted.isEmpty());
    source.setIsReaded(true);
    target = source;
    // Only the flag has changed since the copy was made, so it alone is announced.
    EXPECT_EQ(recorder.emitted, QStringList{"isReadedChanged(bool)"});
}

// The log lines written by the destructors are captured, so the handler has to stay installed
// until the block has ended.
TEST(Models, DestructorMessages)
{
    capturedMessages().clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    {
        // Locals are destroyed in reverse order, so the member declared first logs last. Its two
        // lines show that the ids are still readable in its destructor; the quotes around them
        // come from Qt's debug output of a QString.
        GroupMemberModel member;
        member.setGroupId("g1");
        member.setUserId("u1");
        ContactModel contact;
        GroupModel group;
        JoinGroupApplyModel apply;
        MessageModel message;
        UserModel user;
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(capturedMessages(),
              (QStringList{"MessageModel::~MessageModel()", "JoinGroupApplyModel::~JoinGroupApplyModel",
                           "GroupModel::~GroupModel", "ContactModel::~ContactModel()",
                           "GroupMemberModel::~GroupMemberModel getGroupId: \"g1\"",
                           "GroupMemberModel::~GroupMemberModel getUserId: \"u1\""}));
}

// Gives the transfer an empty start, so that the URL can be tested without any transfer taking
// place.
class UploadItem : public FileTransferModel
{
public:
    void startTransfer() override {}
};

TEST(Models, FileTransferKeepsItsUrlWithoutSignals)
{
    UploadItem item;
    EXPECT_TRUE(item.fullUrl().isEmpty());
    SignalRecorder recorder(&item);
    item.setFullUrl("https://files.example/a.png");
    EXPECT_EQ(item.fullUrl(), QStringLiteral("https://files.example/a.png"));
    EXPECT_TRUE(recorder.emitted.isEmpty());
    // The class adds no property of its own, so the URL is reachable through its getter and setter
    // but not by property name.
    EXPECT_EQ(FileTransferModel::staticMetaObject.propertyCount(), QObject::staticMetaObject.propertyCount());
}

} // namespace
} // namespace tivora::test

#include "models_test.moc"
