#pragma once

// Small holders whose only content is an enum, so that the data models and QML share one
// definition of each code. The gadget holders carry only a static meta-object.
//
// The chat mode, chat type, message state and message type are 32-bit: the IM service library keeps its own
// numbers in them (a failed message is state -1), so every int is a valid value of these types.

#include "tivorainfrastructure_global.h"

#include <QObject>

class TIVORAINFRASTRUCTURE_EXPORT ChatModeClass : public QObject
{
    Q_GADGET
public:
    explicit ChatModeClass(QObject *parent = nullptr);

    enum ChatMode : int
    {
        SINGLE = 0,
        GROUP = 1,
        SPACE = 2,
        ROTBOT = 3
    };
    Q_ENUM(ChatMode)
};

class TIVORAINFRASTRUCTURE_EXPORT ChatTypeClass : public QObject
{
    Q_GADGET
public:
    explicit ChatTypeClass(QObject *parent = nullptr);

    enum ChatType : int
    {
        FRIEND = 0,
        STRANGER = 1,
        TEMP = 2,
        FILEHELPER = 3
    };
    Q_ENUM(ChatType)
};

class TIVORAINFRASTRUCTURE_EXPORT GroupTypeClass : public QObject
{
    Q_GADGET
public:
    explicit GroupTypeClass(QObject *parent = nullptr);

    enum CreateGroupType
    {
        PUBLIC = 1,
        PRIVATE = 2,
        CHATROOM = 3,
        AVCHATROOM = 4,
        BCHATROOM = 5
    };
    Q_ENUM(CreateGroupType)

    // Follows the engine's stored roles: 2 administrator, 3 owner.
    enum GroupRole
    {
        GroupMember = 1,
        GroupManage = 2,
        GroupLord = 3
    };
    Q_ENUM(GroupRole)
};

class TIVORAINFRASTRUCTURE_EXPORT GroupUserPowerClass : public QObject
{
    Q_OBJECT
public:
    explicit GroupUserPowerClass(QObject *parent = nullptr);

    // Note the order differs from GroupTypeClass::GroupRole: here the owner is 2 and the
    // administrator 3.
    enum GroupUserPower
    {
        GroupNoMember = 0,
        GroupMember = 1,
        GroupOwner = 2,
        GroupAdmin = 3
    };
    Q_ENUM(GroupUserPower)

    enum GroupChatType
    {
        PublicGroup = 1,
        PrivateGroup = 2,
        ChatRoom = 3,
        AVChatRoom = 4,
        BChatRoom = 5
    };
    Q_ENUM(GroupChatType)
};

// The state of a message: its sending, receiving and the download of its file.
class TIVORAINFRASTRUCTURE_EXPORT MsgStateClass : public QObject
{
    Q_GADGET
public:
    explicit MsgStateClass(QObject *parent = nullptr);

    enum MsgState : int
    {
        DRAFT = 0,
        SENDING = 1,
        SUCCESS = 2,
        FAIL = 3,
        FAILUNNORMAL = 4,
        RECEIVE = 5,
        UnDownload = 6,
        DownloadFail = 7,
        DownloadThumbnailSuccess = 8,
        READE = 254,
        FileExistent = 255
    };
    Q_ENUM(MsgState)
};

class TIVORAINFRASTRUCTURE_EXPORT MsgTypeClass : public QObject
{
    Q_GADGET
public:
    explicit MsgTypeClass(QObject *parent = nullptr);

    enum MsgType : int
    {
        TEXT = 1,
        FACE = 2,
        LOCATION = 3,
        IMAGE = 4,
        VOICE = 5,
        VIDEO = 6,
        FILES = 7,
        CMD = 8,
        CARD = 9,
        RETRACT = 10,
        JoinGroupCardBody = 11,
        ForeignDyn = 12,
        AddGroupNotice = 13,
        GIF = 14,
        AVChat = 15,
        MultiMsg = 16,
        AVGroupCard = 17,
        Customize = 255,
        UserCard = 256,
        LinkCard = 257,
        Order = 258 // an order card of the customer-service desk
    };
    Q_ENUM(MsgType)
};

// Kept inside the library; nothing creates one.
class MsgReadedStateClass : public QObject
{
    Q_OBJECT
public:
    explicit MsgReadedStateClass(QObject *parent = nullptr);

    enum MsgReadedState
    {
        UNREAD = 0,
        READED = 1
    };
    Q_ENUM(MsgReadedState)
};

// Image kinds; no meta-object and nothing registered.
class TIVORAINFRASTRUCTURE_EXPORT ImageTypeClass : public QObject
{
public:
    explicit ImageTypeClass(QObject *parent = nullptr);

    enum ImageType
    {
        Unknown = 0,
        Png = 1,
        Jpg = 2,
        Gif = 3,
        Bmp = 4
    };
};
