/*
 * Stores the data of one chat message and defines what a copy of it carries. QObject itself cannot
 * be copied, so the copy constructors and the assignment build on copyValuesFrom(), which
 * transfers a fixed list of members directly and without signals. Some setters drop an unchanged
 * value and emit a signal after storing a new one; the others simply overwrite the member and stay
 * silent. The setters do not derive one field from another, so related values have to be set one
 * by one.
 */
#include "model/messagemodel.h"

#include <QDebug>

MessageModel::MessageModel(QObject *parent)
    : QObject(parent)
{}

// Chosen when the source is a non-const message. The cast to const selects the other copy
// constructor; without it this constructor would delegate to itself.
MessageModel::MessageModel(MessageModel &other)
    : MessageModel(static_cast<const MessageModel &>(other))
{}

MessageModel::MessageModel(const MessageModel &other)
    : QObject(nullptr)
{
    // The members already hold their defaults from the header at this point, so whatever is not
    // transferred keeps its default.
    copyValuesFrom(other);
    // Done here and not in copyValuesFrom(), because assignment shares that method and must leave
    // the link status alone. With a source at 5, a new copy gets 5, while an existing message at 2
    // still has 2 after being assigned.
    m_linkStatus = other.m_linkStatus;
}

// Replaces message values only. The QObject side of the target, such as its parent and its signal
// connections, stays as it was.
MessageModel &MessageModel::operator=(const MessageModel &other)
{
    if (this == &other)
        return *this;
    // Bypasses the setters, so listeners of the target hear nothing; code that shows the message
    // has to refresh by itself.
    copyValuesFrom(other);
    return *this;
}

// The one list of members shared by copying and assignment. A new member travels with a message
// only if it is added here. Members left out keep what the target had: the defaults in a fresh
// copy, the previous values after an assignment.
void MessageModel::copyValuesFrom(const MessageModel &other)
{
    m_localMsgId = other.m_localMsgId;
    m_msgId = other.m_msgId;
    m_conversationId = other.m_conversationId;
    m_from = other.m_from;
    m_to = other.m_to;
    m_msgType = other.m_msgType;
    m_msgTime = other.m_msgTime;
    m_msgContent = other.m_msgContent;
    m_msgBody = other.m_msgBody;
    m_isSyncMsg = other.m_isSyncMsg;
    m_msgState = other.m_msgState;
    m_toUserIds = other.m_toUserIds;
    m_localFilePath = other.m_localFilePath;
    m_senderName = other.m_senderName;
    m_senderPhoto = other.m_senderPhoto;
    m_isReaded = other.m_isReaded;
    m_processValue = other.m_processValue;
    m_msgTimeFormatted = other.m_msgTimeFormatted;
    m_isShowMsgTimeFormatted = other.m_isShowMsgTimeFormatted;
    m_isSelfMsg = other.m_isSelfMsg;
    m_chatMode = other.m_chatMode;
    m_chatType = other.m_chatType;
    m_thumbnailFilePath = other.m_thumbnailFilePath;
}

MessageModel::~MessageModel()
{
    // Printed for each destroyed instance, including temporaries and elements removed from a list
    // of values, so copying many messages yields many lines.
    qDebug() << "MessageModel::~MessageModel()";
}

QString MessageModel::getLocalMsgId() const
{
    return m_localMsgId;
}

QString MessageModel::getMsgId() const
{
    return m_msgId;
}

QString MessageModel::getConversationId() const
{
    return m_conversationId;
}

QString MessageModel::getFrom() const
{
    return m_from;
}

QString MessageModel::getTo() const
{
    return m_to;
}

MsgTypeClass::MsgType MessageModel::getMsgType() const
{
    return m_msgType;
}

qlonglong MessageModel::getMsgTime() const
{
    return m_msgTime;
}

QString MessageModel::getMsgContent() const
{
    return m_msgContent;
}

// Returns the array by value; editing the result does not alter the message until it is passed to
// setMsgBody().
QJsonArray MessageModel::getMsgBody() const
{
    return m_msgBody;
}

bool MessageModel::getIsSyncMsg() const
{
    return m_isSyncMsg;
}

MsgStateClass::MsgState MessageModel::getMsgState() const
{
    return m_msgState;
}

// The list is a copy as well, so adding a recipient means reading it, appending and calling
// setToUserIds().
QList<QString> MessageModel::getToUserIds() const
{
    return m_toUserIds;
}

QString MessageModel::getLocalFilePath() const
{
    return m_localFilePath;
}

QString MessageModel::getSenderName() const
{
    return m_senderName;
}

QString MessageModel::getSenderPhoto() const
{
    return m_senderPhoto;
}

bool MessageModel::getIsReaded() const
{
    return m_isReaded;
}

int MessageModel::getProcessValue() const
{
    return m_processValue;
}

QString MessageModel::getMsgTimeFormatted() const
{
    return m_msgTimeFormatted;
}

bool MessageModel::getIsShowMsgTimeFormatted() const
{
    return m_isShowMsgTimeFormatted;
}

bool MessageModel::getIsSelfMsg() const
{
    return m_isSelfMsg;
}

ChatModeClass::ChatMode MessageModel::getChatMode() const
{
    return m_chatMode;
}

ChatTypeClass::ChatType MessageModel::getChatType() const
{
    return m_chatType;
}

QString MessageModel::getThumbnailFilePath() const
{
    return m_thumbnailFilePath;
}

bool MessageModel::getIsAtMy() const
{
    return m_isAtMy;
}

QString MessageModel::getLocalMd5FilePath() const
{
    return m_localMd5FilePath;
}

int MessageModel::getLinkStatus() const
{
    return m_linkStatus;
}

QString MessageModel::getExtData() const
{
    return m_extData;
}

// Overwrites without comparing and without a signal; code that needs to react to a new local id
// must be told in another way.
void MessageModel::setLocalMsgId(QString localMsgId)
{
    m_localMsgId = localMsgId;
}

void MessageModel::setMsgId(QString msgId)
{
    m_msgId = msgId;
}

void MessageModel::setConversationId(QString conversationId)
{
    m_conversationId = conversationId;
}

void MessageModel::setFrom(QString from)
{
    if (m_from == from)
        return;
    m_from = from;
    emit fromChanged(from);
}

void MessageModel::setTo(QString to)
{
    m_to = to;
}

void MessageModel::setMsgType(MsgTypeClass::MsgType msgType)
{
    m_msgType = msgType;
}

// Does not touch the formatted time text; a caller that changes the time also calls
// setMsgTimeFormatted() if the text should follow.
void MessageModel::setMsgTime(qlonglong msgTime)
{
    m_msgTime = msgTime;
}

void MessageModel::setMsgContent(QString msgContent)
{
    if (m_msgContent == msgContent)
        return;
    m_msgContent = msgContent;
    emit msgContentChanged(msgContent);
}

void MessageModel::setMsgBody(QJsonArray msgBody)
{
    // Compares the contents of the arrays, so a separately built array with equal elements counts
    // as unchanged.
    if (m_msgBody == msgBody)
        return;
    m_msgBody = msgBody;
    emit msgBodyChanged(msgBody);
}

void MessageModel::setIsSyncMsg(bool isSyncMsg)
{
    m_isSyncMsg = isSyncMsg;
}

void MessageModel::setMsgState(MsgStateClass::MsgState msgState)
{
    if (m_msgState == msgState)
        return;
    m_msgState = msgState;
    // The signal carries a plain int, hence the cast; a receiver that needs the enum casts it back
    // or calls getMsgState().
    emit msgStateChanged(static_cast<int>(msgState));
}

void MessageModel::setToUserIds(QList<QString> toUserIds)
{
    m_toUserIds = toUserIds;
}

void MessageModel::setLocalFilePath(QString localFilePath)
{
    m_localFilePath = localFilePath;
}

void MessageModel::setIsReaded(bool isReaded)
{
    m_isReaded = isReaded;
}

void MessageModel::setProcessValue(int processValue)
{
    // On a new message, which starts at 0, the calls 40, 40 and 41 emit twice: the second 40 stops
    // here.
    if (m_processValue == processValue)
        return;
    m_processValue = processValue;
    emit processValueChanged(processValue);
}

void MessageModel::setMsgTimeFormatted(QString msgTimeFormatted)
{
    if (m_msgTimeFormatted == msgTimeFormatted)
        return;
    m_msgTimeFormatted = msgTimeFormatted;
    emit msgTimeFormattedChanged(msgTimeFormatted);
}

// Only the flag changes; the text from setMsgTimeFormatted() is kept while the flag is false.
void MessageModel::setIsShowMsgTimeFormatted(bool isShowMsgTimeFormatted)
{
    if (m_isShowMsgTimeFormatted == isShowMsgTimeFormatted)
        return;
    m_isShowMsgTimeFormatted = isShowMsgTimeFormatted;
    emit isShowMsgTimeFormattedChanged(isShowMsgTimeFormatted);
}

void MessageModel::setIsSelfMsg(bool isSelfMsg)
{
    if (m_isSelfMsg == isSelfMsg)
        return;
    m_isSelfMsg = isSelfMsg;
    emit isSelfMsgChanged(isSelfMsg);
}

// The flag belongs to this instance: copyValuesFrom() does not carry it, so it has to be set again
// on a copy.
void MessageModel::setIsAtMy(bool isAtMy)
{
    if (m_isAtMy == isAtMy)
        return;
    m_isAtMy = isAtMy;
    emit isAtMyChanged(isAtMy);
}

void MessageModel::setSenderName(QString senderName)
{
    if (m_senderName == senderName)
        return;
    m_senderName = senderName;
    emit senderNameChanged(senderName);
}

void MessageModel::setSenderPhoto(QString senderPhoto)
{
    if (m_senderPhoto == senderPhoto)
        return;
    m_senderPhoto = senderPhoto;
    emit senderPhotoChanged(senderPhoto);
}

void MessageModel::setChatMode(ChatModeClass::ChatMode chatMode)
{
    if (m_chatMode == chatMode)
        return;
    m_chatMode = chatMode;
    emit chatModeChanged(chatMode);
}

void MessageModel::setChatType(ChatTypeClass::ChatType chatType)
{
    if (m_chatType == chatType)
        return;
    m_chatType = chatType;
    emit chatTypeChanged(chatType);
}

void MessageModel::setThumbnailFilePath(QString thumbnailFilePath)
{
    if (m_thumbnailFilePath == thumbnailFilePath)
        return;
    m_thumbnailFilePath = thumbnailFilePath;
    emit thumbnailFilePathChanged(thumbnailFilePath);
}

void MessageModel::setLocalMd5FilePath(QString localMd5FilePath)
{
    m_localMd5FilePath = localMd5FilePath;
}

void MessageModel::setLinkStatus(int linkStatus)
{
    // A new message has status 0, so setting 0 first is silent.
    if (m_linkStatus == linkStatus)
        return;
    m_linkStatus = linkStatus;
    emit linkStatusChanged(linkStatus);
}

void MessageModel::setExtData(const QString &extData)
{
    m_extData = extData;
}
