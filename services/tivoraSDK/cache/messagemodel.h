/*
 * Exposes one chat message to Qt's property system, so that its values can be read and written by
 * property name as well as from C++. A read goes through an inline getter that returns a copy; a
 * write goes through a public slot, which is both the property's writer and a possible target of a
 * connection. A property with NOTIFY has a signal named after it plus "Changed", sent when its
 * setter finds a different value. Bindings on the other properties are not refreshed by a write.
 */
#pragma once

#include "model/enumclasses.h"
#include "tivorasdk_global.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>

namespace tivoraSDK {

// One chat message. msgType holds the library's own message-type number (0 text, 2 audio, 3 image, 4 video,
// 5 file, 6 command, 7 user card, 8 retraction, 9 join-group card, 10 foreign dynamic, 11 group notice, 12 gif)
// and msgState its own state (-1 failed, 1 sending, 2 file to fetch, 3 settled, 4 thumbnail fetched), in the
// infrastructure's enum types. The ids, the recipients, the time, the local file and the read and sync flags
// are stored without a change signal; processValue is a file transfer's progress in percent.
class TIVORASDK_EXPORT MessageModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString localMsgId READ getLocalMsgId WRITE setLocalMsgId)
    Q_PROPERTY(QString msgId READ getMsgId WRITE setMsgId)
    Q_PROPERTY(QString conversationId READ getConversationId WRITE setConversationId)
    Q_PROPERTY(int from READ getFrom WRITE setFrom NOTIFY fromChanged)
    Q_PROPERTY(int to READ getTo WRITE setTo)
    Q_PROPERTY(MsgTypeClass::MsgType msgType READ getMsgType WRITE setMsgType)
    Q_PROPERTY(qint64 msgTime READ getMsgTime WRITE setMsgTime)
    Q_PROPERTY(QString msgContent READ getMsgContent WRITE setMsgContent NOTIFY msgContentChanged)
    Q_PROPERTY(QJsonObject msgBody READ getMsgBody WRITE setMsgBody NOTIFY msgBodyChanged)
    Q_PROPERTY(bool isSyncMsg READ getIsSyncMsg WRITE setIsSyncMsg)
    Q_PROPERTY(MsgStateClass::MsgState msgState READ getMsgState WRITE setMsgState NOTIFY msgStateChanged)
    Q_PROPERTY(QList<int> toUserIds READ getToUserIds WRITE setToUserIds)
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

public:
    // The fields start at the defaults given at their declarations, so a new model has empty
    // texts, zero numbers and false flags. With a parent given, Qt deletes the model together with
    // that parent.
    explicit MessageModel(QObject *parent = nullptr);
    // A model without parent holding the other's values; nothing is announced.
    MessageModel(const MessageModel &other);
    // Takes the other's values without announcing them.
    MessageModel &operator=(const MessageModel &other);
    // Since the copy operations and this destructor are declared by hand, the class gets no
    // implicit move: moving a model copies its fields and leaves the source as it was.
    ~MessageModel() override;

    // The getters return by value, so changing a returned string, list or JSON object leaves the
    // model untouched. The Qt types share their data until one side is written, which keeps the
    // copies cheap.
    QString getLocalMsgId() const { return m_localMsgId; }
    QString getMsgId() const { return m_msgId; }
    QString getConversationId() const { return m_conversationId; }
    int getFrom() const { return m_from; }
    int getTo() const { return m_to; }
    MsgTypeClass::MsgType getMsgType() const { return m_msgType; }
    qint64 getMsgTime() const { return m_msgTime; }
    QString getMsgContent() const { return m_msgContent; }
    // To alter one key, take the object, change it and hand it back through setMsgBody(), which
    // also sends the signal.
    QJsonObject getMsgBody() const { return m_msgBody; }
    bool getIsSyncMsg() const { return m_isSyncMsg; }
    MsgStateClass::MsgState getMsgState() const { return m_msgState; }
    QList<int> getToUserIds() const { return m_toUserIds; }
    QString getLocalFilePath() const { return m_localFilePath; }
    QString getSenderName() const { return m_senderName; }
    QString getSenderPhoto() const { return m_senderPhoto; }
    bool getIsReaded() const { return m_isReaded; }
    int getProcessValue() const { return m_processValue; }
    QString getMsgTimeFormatted() const { return m_msgTimeFormatted; }
    bool getIsShowMsgTimeFormatted() const { return m_isShowMsgTimeFormatted; }
    bool getIsSelfMsg() const { return m_isSelfMsg; }
    ChatModeClass::ChatMode getChatMode() const { return m_chatMode; }
    ChatTypeClass::ChatType getChatType() const { return m_chatType; }
    QString getThumbnailFilePath() const { return m_thumbnailFilePath; }

public slots:
    // No setter takes a lock. Calls from several threads have to be ordered by the callers or
    // arrive through queued connections, which run in the model's own thread.
    void setLocalMsgId(const QString &localMsgId);
    void setMsgId(const QString &msgId);
    void setConversationId(const QString &conversationId);
    void setFrom(int from);
    void setTo(int to);
    void setMsgType(MsgTypeClass::MsgType msgType);
    void setMsgTime(qint64 msgTime);
    void setMsgContent(const QString &msgContent);
    void setMsgBody(const QJsonObject &msgBody);
    void setIsSyncMsg(bool isSyncMsg);
    void setMsgState(MsgStateClass::MsgState msgState);
    void setToUserIds(const QList<int> &toUserIds);
    void setLocalFilePath(const QString &localFilePath);
    void setSenderName(const QString &senderName);
    void setSenderPhoto(const QString &senderPhoto);
    void setIsReaded(bool isReaded);
    void setProcessValue(int processValue);
    // Independent of setMsgTime(): a new time does not recompute this text, so a caller that
    // changes the one has to set the other as well.
    void setMsgTimeFormatted(const QString &msgTimeFormatted);
    void setIsShowMsgTimeFormatted(bool isShowMsgTimeFormatted);
    // Stored as given; setFrom() does not work it out again from the sender.
    void setIsSelfMsg(bool isSelfMsg);
    void setChatMode(ChatModeClass::ChatMode chatMode);
    void setChatType(ChatTypeClass::ChatType chatType);
    void setThumbnailFilePath(const QString &thumbnailFilePath);

signals:
    // Each signal carries the new value, not the previous one. A listener that needs both has to
    // remember the old value itself.
    void fromChanged(int from);
    void msgContentChanged(QString msgContent);
    void msgBodyChanged(QJsonObject msgBody);
    // Declared with int although the property has the enum type, so a slot compares with the
    // numbers or converts back to MsgState.
    void msgStateChanged(int msgState);
    void senderNameChanged(QString senderName);
    void senderPhotoChanged(QString senderPhoto);
    void processValueChanged(int processValue);
    void msgTimeFormattedChanged(QString msgTimeFormatted);
    void isShowMsgTimeFormattedChanged(bool isShowMsgTimeFormatted);
    void isSelfMsgChanged(bool isSelfMsg);
    void chatModeChanged(ChatModeClass::ChatMode chatMode);
    void chatTypeChanged(ChatTypeClass::ChatType chatType);
    void thumbnailFilePathChanged(QString thumbnailFilePath);

private:
    // Writes the fields directly instead of calling the setters, which is what keeps a copy
    // silent. It has to be kept in step with the fields below.
    void copyValues(const MessageModel &other);

    QString m_localMsgId;
    QString m_msgId;
    QString m_conversationId;
    // Built-in types get their start value here because the constructors set none. Without it a
    // getter, or the comparison in the first setter call, would read an indeterminate value.
    int m_from = 0;
    int m_to = 0;
    // 0 is also the number for text, so a model whose type was never set reads as a text message.
    MsgTypeClass::MsgType m_msgType = MsgTypeClass::MsgType(0);
    qint64 m_msgTime = 0;
    QString m_msgContent;
    QJsonObject m_msgBody;
    bool m_isSyncMsg = false;
    // 0 is none of the states listed above the class; a model has it until setMsgState() or a copy
    // gives it another.
    MsgStateClass::MsgState m_msgState = MsgStateClass::MsgState(0);
    QList<int> m_toUserIds;
    QString m_localFilePath;
    QString m_senderName;
    QString m_senderPhoto;
    bool m_isReaded = false;
    // A first setProcessValue(0) equals this start value and sends no signal, so a listener has to
    // read the initial value itself.
    int m_processValue = 0;
    QString m_msgTimeFormatted;
    bool m_isShowMsgTimeFormatted = false;
    bool m_isSelfMsg = false;
    ChatModeClass::ChatMode m_chatMode = ChatModeClass::ChatMode(0);
    ChatTypeClass::ChatType m_chatType = ChatTypeClass::ChatType(0);
    QString m_thumbnailFilePath;
};

} // namespace tivoraSDK
