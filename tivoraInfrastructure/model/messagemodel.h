/*
 * Declares a chat message that is a QObject with properties and yet can be copied like a value.
 * Code that works with one instance uses the getters, the setter slots and the change signals,
 * while lists and by-value calls go through the copy constructors and the assignment operator. The
 * two ways differ in what they announce: copying and assigning bypass the setters. Properties
 * declared without NOTIFY give QML bindings no signal to re-evaluate on.
 */
#pragma once

// One chat message. Copyable by value so that messages can travel in lists of values.
#include "model/enumclasses.h"
#include "tivorainfrastructure_global.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>

// The properties map to private members through the accessors, and the enum-typed ones use the
// wrapper classes from enumclasses.h. Identity is not enforced: two copies of a message can exist
// side by side and change independently, as no state is shared between them.
class TIVORAINFRASTRUCTURE_EXPORT MessageModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString localMsgId READ getLocalMsgId WRITE setLocalMsgId)
    Q_PROPERTY(QString msgId READ getMsgId WRITE setMsgId)
    Q_PROPERTY(QString conversationId READ getConversationId WRITE setConversationId)
    Q_PROPERTY(QString from READ getFrom WRITE setFrom NOTIFY fromChanged)
    Q_PROPERTY(QString to READ getTo WRITE setTo)
    Q_PROPERTY(MsgTypeClass::MsgType msgType READ getMsgType WRITE setMsgType)
    Q_PROPERTY(qlonglong msgTime READ getMsgTime WRITE setMsgTime)
    Q_PROPERTY(QString msgContent READ getMsgContent WRITE setMsgContent NOTIFY msgContentChanged)
    Q_PROPERTY(QJsonArray msgBody READ getMsgBody WRITE setMsgBody NOTIFY msgBodyChanged)
    Q_PROPERTY(bool isSyncMsg READ getIsSyncMsg WRITE setIsSyncMsg)
    Q_PROPERTY(MsgStateClass::MsgState msgState READ getMsgState WRITE setMsgState NOTIFY msgStateChanged)
    Q_PROPERTY(QList<QString> toUserIds READ getToUserIds WRITE setToUserIds)
    Q_PROPERTY(QString localFilePath READ getLocalFilePath WRITE setLocalFilePath)
    Q_PROPERTY(QString senderName READ getSenderName WRITE setSenderName NOTIFY senderNameChanged)
    Q_PROPERTY(QString senderPhoto READ getSenderPhoto WRITE setSenderPhoto NOTIFY senderPhotoChanged)
    Q_PROPERTY(bool isReaded READ getIsReaded WRITE setIsReaded)
    Q_PROPERTY(int processValue READ getProcessValue WRITE setProcessValue NOTIFY processValueChanged)
    Q_PROPERTY(
        QString msgTimeFormatted READ getMsgTimeFormatted WRITE setMsgTimeFormatted NOTIFY msgTimeFormattedChanged)
    Q_PROPERTY(bool isShowMsgTimeFormatted READ getIsShowMsgTimeFormatted WRITE setIsShowMsgTimeFormatted NOTIFY
                   isShowMsgTimeFormattedChanged)
    Q_PROPERTY(bool isSelfMsg READ getIsSelfMsg WRITE setIsSelfMsg NOTIFY isSelfMsgChanged)
    Q_PROPERTY(ChatModeClass::ChatMode chatMode READ getChatMode WRITE setChatMode NOTIFY chatModeChanged)
    Q_PROPERTY(ChatTypeClass::ChatType chatType READ getChatType WRITE setChatType NOTIFY chatTypeChanged)
    Q_PROPERTY(
        QString thumbnailFilePath READ getThumbnailFilePath WRITE setThumbnailFilePath NOTIFY thumbnailFilePathChanged)
    Q_PROPERTY(bool isAtMy READ getIsAtMy WRITE setIsAtMy NOTIFY isAtMyChanged)
    Q_PROPERTY(QString localMd5FilePath READ getLocalMd5FilePath WRITE setLocalMd5FilePath)
    Q_PROPERTY(int linkStatus READ getLinkStatus WRITE setLinkStatus)
    Q_PROPERTY(QString extData READ getExtData WRITE setExtData)

public:
    // Explicit, so a QObject pointer is not silently turned into a message.
    explicit MessageModel(QObject *parent = nullptr);
    // A copy has no parent; isAtMy, localMd5FilePath and extData keep their defaults.
    MessageModel(MessageModel &other);
    // Accepts const sources and temporaries, which containers such as QList need when they copy
    // their elements.
    MessageModel(const MessageModel &other);
    // Takes over the same values as a copy except linkStatus; stores them directly and emits nothing.
    MessageModel &operator=(const MessageModel &other);
    // Virtual as in QObject, so deleting through a QObject pointer, as a parent does with its
    // children, runs the right destructor.
    virtual ~MessageModel();

    QString getLocalMsgId() const;
    QString getMsgId() const;
    QString getConversationId() const;
    QString getFrom() const;
    QString getTo() const;
    MsgTypeClass::MsgType getMsgType() const;
    qlonglong getMsgTime() const;
    QString getMsgContent() const;
    QJsonArray getMsgBody() const;
    bool getIsSyncMsg() const;
    MsgStateClass::MsgState getMsgState() const;
    QList<QString> getToUserIds() const;
    QString getLocalFilePath() const;
    QString getSenderName() const;
    QString getSenderPhoto() const;
    bool getIsReaded() const;
    int getProcessValue() const;
    QString getMsgTimeFormatted() const;
    bool getIsShowMsgTimeFormatted() const;
    bool getIsSelfMsg() const;
    ChatModeClass::ChatMode getChatMode() const;
    ChatTypeClass::ChatType getChatType() const;
    QString getThumbnailFilePath() const;
    bool getIsAtMy() const;
    QString getLocalMd5FilePath() const;
    int getLinkStatus() const;
    QString getExtData() const;

signals:
    // Sends the state as int, unlike chatModeChanged and chatTypeChanged, which pass their enum
    // types.
    void msgStateChanged(int msgState);
    void processValueChanged(int processValue);
    // Concerns the display text only; a change of msgTime has no signal of its own.
    void msgTimeFormattedChanged(QString msgTimeFormatted);
    void isShowMsgTimeFormattedChanged(bool isShowMsgTimeFormatted);
    void chatModeChanged(ChatModeClass::ChatMode chatMode);
    void chatTypeChanged(ChatTypeClass::ChatType chatType);
    void thumbnailFilePathChanged(QString thumbnailFilePath);
    void msgContentChanged(QString msgContent);
    void msgBodyChanged(QJsonArray msgBody);
    // The sender is the one address field with a signal; the recipient set by setTo() changes
    // silently.
    void fromChanged(QString from);
    void senderNameChanged(QString senderName);
    void senderPhotoChanged(QString senderPhoto);
    void isSelfMsgChanged(bool isSelfMsg);
    void isAtMyChanged(bool isAtMy);
    void linkStatusChanged(int linkStatus);

public slots:
    // The identifiers are plain stores, so they are best set before the message is handed to code
    // that reads them.
    void setLocalMsgId(QString localMsgId);
    void setMsgId(QString msgId);
    void setConversationId(QString conversationId);
    void setFrom(QString from);
    void setTo(QString to);
    void setMsgType(MsgTypeClass::MsgType msgType);
    void setMsgTime(qlonglong msgTime);
    void setMsgContent(QString msgContent);
    void setMsgBody(QJsonArray msgBody);
    void setIsSyncMsg(bool isSyncMsg);
    void setMsgState(MsgStateClass::MsgState msgState);
    // Replaces the whole list; an empty list clears the recipients.
    void setToUserIds(QList<QString> toUserIds);
    void setLocalFilePath(QString localFilePath);
    void setIsReaded(bool isReaded);
    void setProcessValue(int processValue);
    void setMsgTimeFormatted(QString msgTimeFormatted);
    void setIsShowMsgTimeFormatted(bool isShowMsgTimeFormatted);
    void setIsSelfMsg(bool isSelfMsg);
    void setIsAtMy(bool isAtMy);
    void setSenderName(QString senderName);
    void setSenderPhoto(QString senderPhoto);
    void setChatMode(ChatModeClass::ChatMode chatMode);
    void setChatType(ChatTypeClass::ChatType chatType);
    void setThumbnailFilePath(QString thumbnailFilePath);
    void setLocalMd5FilePath(QString localMd5FilePath);
    void setLinkStatus(int linkStatus);
    // Takes a const reference where the other string setters take a value; the text is still
    // copied into the member.
    void setExtData(const QString &extData);

private:
    // Transfers values without signals. It does not check for self-assignment; operator= does that
    // before calling.
    void copyValuesFrom(const MessageModel &other);

    QString m_localMsgId;
    QString m_msgId;
    QString m_conversationId;
    QString m_from;
    QString m_to;
    // Value-initialised, which gives an enum the value 0 whether or not an enumerator has that
    // number, so the type should be set explicitly.
    MsgTypeClass::MsgType m_msgType{MsgTypeClass::MsgType()};
    // Starts at 0, which a reader cannot tell from a time that was set to 0.
    qlonglong m_msgTime{0};
    QString m_msgContent;
    QJsonArray m_msgBody;
    bool m_isSyncMsg{false};
    // A new message is a draft, so setMsgState(MsgStateClass::DRAFT) on it emits nothing.
    MsgStateClass::MsgState m_msgState{MsgStateClass::DRAFT};
    QList<QString> m_toUserIds;
    QString m_localFilePath;
    QString m_senderName;
    QString m_senderPhoto;
    bool m_isReaded{false};
    int m_processValue{0};
    // Supplied by the caller and never computed here from m_msgTime.
    QString m_msgTimeFormatted;
    bool m_isShowMsgTimeFormatted{false};
    bool m_isSelfMsg{false};
    // Not transferred between messages, in contrast to m_isSelfMsg above.
    bool m_isAtMy{false};
    // Mode and type begin as a single chat with a friend; messages of another kind need both
    // setters, since neither adjusts the other.
    ChatModeClass::ChatMode m_chatMode{ChatModeClass::SINGLE};
    ChatTypeClass::ChatType m_chatType{ChatTypeClass::FRIEND};
    QString m_thumbnailFilePath;
    QString m_localMd5FilePath;
    // The one member that a new copy takes over but an assignment leaves untouched.
    int m_linkStatus{0};
    // Kept as opaque text; the class does not parse it.
    QString m_extData;
};
