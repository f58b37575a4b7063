/*
 * Pins the names and numbers of the enums that the holder classes expose through Qt's meta-object
 * system. A table lists the expected keys in declared order, and one test compares it with the
 * real enumerators in both directions. The other tests cover codes that must have no name and the
 * difference between holders that are gadgets and one that is a full object class. A changed
 * number, a renamed key or a new key has to be entered in the table too.
 */
#include "model/enumclasses.h"

#include <QMetaEnum>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tivora::test {
namespace {

// One enum as it is expected to be, looked up by name in the meta-object of the class that holds
// it.
struct EnumCase
{
    const QMetaObject *holder;
    const char *enumName;
    std::vector<std::pair<std::string, int>> keys; // in declared order
};

std::vector<EnumCase> enumCases()
{
    // Similar enums in different holders do not share their numbers: 2 is GroupManage in GroupRole
    // but GroupOwner in GroupUserPower, so a value must not be carried from one to the other.
    return {
        {&ChatModeClass::staticMetaObject, "ChatMode", {{"SINGLE", 0}, {"GROUP", 1}, {"SPACE", 2}, {"ROTBOT", 3}}},
        {&ChatTypeClass::staticMetaObject,
         "ChatType",
         {{"FRIEND", 0}, {"STRANGER", 1}, {"TEMP", 2}, {"FILEHELPER", 3}}},
        {&GroupTypeClass::staticMetaObject,
         "CreateGroupType",
         {{"PUBLIC", 1}, {"PRIVATE", 2}, {"CHATROOM", 3}, {"AVCHATROOM", 4}, {"BCHATROOM", 5}}},
        {&GroupTypeClass::staticMetaObject, "GroupRole", {{"GroupMember", 1}, {"GroupManage", 2}, {"GroupLord", 3}}},
        {&GroupUserPowerClass::staticMetaObject,
         "GroupUserPower",
         {{"GroupNoMember", 0}, {"GroupMember", 1}, {"GroupOwner", 2}, {"GroupAdmin", 3}}},
        {&GroupUserPowerClass::staticMetaObject,
         "GroupChatType",
         {{"PublicGroup", 1}, {"PrivateGroup", 2}, {"ChatRoom", 3}, {"AVChatRoom", 4}, {"BChatRoom", 5}}},
        {&MsgStateClass::staticMetaObject,
         "MsgState",
         {{"DRAFT", 0},
          {"SENDING", 1},
          {"SUCCESS", 2},
          {"FAIL", 3},
          {"FAILUNNORMAL", 4},
          {"RECEIVE", 5},
          {"UnDownload", 6},
          {"DownloadFail", 7},
          {"DownloadThumbnailSuccess", 8},
          {"READE", 254},
          {"FileExistent", 255}}},
        {&MsgTypeClass::staticMetaObject,
         "MsgType",
         {{"TEXT", 1},
          {"FACE", 2},
          {"LOCATION", 3},
          {"IMAGE", 4},
          {"VOICE", 5},
          {"VIDEO", 6},
          {"FILES", 7},
          {"CMD", 8},
          {"CARD", 9},
          {"RETRACT", 10},
          {"JoinGroupCardBody", 11},
          {"ForeignDyn", 12},
          {"AddGroupNotice", 13},
          {"GIF", 14},
          {"AVChat", 15},
          {"MultiMsg", 16},
          {"AVGroupCard", 17},
          {"Customize", 255},
          {"UserCard", 256},
          {"LinkCard", 257},
          {"Order", 258}}},
        {&MsgReadedStateClass::staticMetaObject, "MsgReadedState", {{"UNREAD", 0}, {"READED", 1}}},
    };
}

TEST(EnumHolders, KeysAndValuesExactly)
{
    for (const EnumCase &c : enumCases()) {
        SCOPED_TRACE(c.enumName);
        const int index = c.holder->indexOfEnumerator(c.enumName);
        // An unknown name gives -1, and the lines below need a valid enumerator.
        ASSERT_GE(index, 0);
        const QMetaEnum e = c.holder->enumerator(index);
        EXPECT_FALSE(e.isFlag());
        // The counts must match before the loop indexes the table by the enum's own key count;
        // this is also what catches a key added to the enum alone.
        ASSERT_EQ(static_cast<size_t>(e.keyCount()), c.keys.size());
        for (int i = 0; i < e.keyCount(); ++i) {
            EXPECT_EQ(std::string(e.key(i)), c.keys[i].first);
            EXPECT_EQ(e.value(i), c.keys[i].second) << e.key(i);
        }
    }
}

TEST(EnumHolders, NoEnumeratorBetweenTheTypeCodes)
{
    const QMetaEnum type = QMetaEnum::fromType<MsgTypeClass::MsgType>();
    // valueToKey gives a null pointer for a number without a key. The message types run from 1 to
    // 17 and go on at 255, and both edges of that gap are tried here.
    EXPECT_EQ(type.valueToKey(0), nullptr);
    EXPECT_EQ(type.valueToKey(18), nullptr);
    EXPECT_EQ(type.valueToKey(254), nullptr);
    EXPECT_STREQ(type.valueToKey(255), "Customize");
    EXPECT_STREQ(QMetaEnum::fromType<MsgStateClass::MsgState>().valueToKey(254), "READE");
}

// For the gadget holders an object's metaObject() is QObject's, so their enums are reachable only
// through the class's staticMetaObject.
TEST(EnumHolders, GadgetsKeepTheObjectMetaObject)
{
    // The gadget holders carry only a static meta-object; the power holder is a full object class.
    ChatModeClass chatMode;
    ChatTypeClass chatType;
    GroupTypeClass groupType;
    MsgStateClass msgState;
    MsgTypeClass msgType;
    for (const QObject *gadget :
         {static_cast<QObject *>(&chatMode), static_cast<QObject *>(&chatType), static_cast<QObject *>(&groupType),
          static_cast<QObject *>(&msgState), static_cast<QObject *>(&msgType)})
        EXPECT_EQ(gadget->metaObject(), &QObject::staticMetaObject);
    GroupUserPowerClass power;
    EXPECT_EQ(power.metaObject(), &GroupUserPowerClass::staticMetaObject);
    // With no translator installed, tr gives back its source text.
    EXPECT_EQ(GroupUserPowerClass::tr("x"), QStringLiteral("x"));
}

} // namespace
} // namespace tivora::test
