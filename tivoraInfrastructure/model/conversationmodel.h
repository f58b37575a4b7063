#pragma once

// One entry of the conversation list. Several setters also emit an overload of their change
// signal that carries the conversation id, for receivers that serve many conversations, and then
// rowValueChanged, also emitted by rowValues() for every model a list shows: through that one object a list of
// many conversations follows all of them with one connection.
#include "model/enumclasses.h"
#include "tivorainfrastructure_global.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

class ConversationModel;

// The listed values of the ConversationModels the lists show: one connection follows them all, without a
// connection per model.
class TIVORAINFRASTRUCTURE_EXPORT ConversationRowValues : public QObject
{
    Q_OBJECT
signals:
    // After the model's own rowValueChanged; value is a ConversationModel::RowValue.
    void rowValueChanged(ConversationModel *model, const QString &conversationId, int value);
};

class TIVORAINFRASTRUCTURE_EXPORT ConversationModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString conversationId READ getConversationId WRITE setConversationId NOTIFY conversationIdChanged)
    Q_PROPERTY(QString localMsgId READ getLocalMsgId WRITE setLocalMsgId NOTIFY localMsgIdChanged)
    Q_PROPERTY(int msgState READ getMsgState WRITE setMsgState NOTIFY msgStateChanged)
    Q_PROPERTY(QString lastMessage READ getLastMessage WRITE setLastMessage NOTIFY lastMessageChanged)
    Q_PROPERTY(QDateTime lastMessageTime READ getLastMessageTime WRITE setLastMessageTime NOTIFY lastMessageTimeChanged)
    Q_PROPERTY(int unreadCount READ getUnreadCount WRITE setUnreadCount NOTIFY unreadCountChanged)
    Q_PROPERTY(ChatModeClass::ChatMode chatMode READ getChatMode WRITE setChatMode NOTIFY chatModeChanged)
    Q_PROPERTY(ChatTypeClass::ChatType chatType READ getChatType WRITE setChatType NOTIFY chatTypeChanged)
    Q_PROPERTY(QString itemId READ getItemId WRITE setItemId NOTIFY itemIdChanged)
    Q_PROPERTY(QDateTime topTime READ getTopTime WRITE setTopTime NOTIFY topTimeChanged)
    Q_PROPERTY(int doNotDisturb READ getDoNotDisturb WRITE setDoNotDisturb NOTIFY doNotDisturbChanged)
    Q_PROPERTY(QString lastMessageSenderName READ getLastMessageSenderName WRITE setLastMessageSenderName NOTIFY
                   lastMessageSenderNameChanged)
    Q_PROPERTY(QString lastMessageSenderUserId READ getLastMessageSenderUserId WRITE setLastMessageSenderUserId NOTIFY
                   lastMessageSenderUserIdChanged)
    Q_PROPERTY(QJsonObject draftMessage READ getDraftMessage WRITE setDraftMessage NOTIFY draftMessageChanged)
    Q_PROPERTY(
        QString conversationName READ getConversationName WRITE setConversationName NOTIFY conversationNameChanged)
    Q_PROPERTY(
        QString conversationPhoto READ getConversationPhoto WRITE setConversationPhoto NOTIFY conversationPhotoChanged)
    Q_PROPERTY(bool isShowTop READ getIsShowTop WRITE setIsShowTop NOTIFY isShowTopChanged)
    Q_PROPERTY(bool isAtMsg READ getIsAtMsg WRITE setIsAtMsg NOTIFY isAtMsgChanged)

public:
    // The values rowValueChanged names.
    enum RowValue
    {
        LocalMsgIdValue,
        UnreadCountValue,
        TopTimeValue,
        DoNotDisturbValue,
        DraftMessageValue,
        IsAtMsgValue,
    };
    Q_ENUM(RowValue)

    explicit ConversationModel(QObject *parent = nullptr);
    virtual ~ConversationModel();

    // The one object that emits the listed value changes of the models a list follows; made on first use (the
    // lists call it on the GUI thread before any model is made).
    static ConversationRowValues *rowValues();
    // Set by a list that shows this model: from then on rowValues() carries its changes. A model being filled
    // before it is listed sends nothing there.
    void setFollowedByList() { m_followedByList = true; }

    QString getConversationId() const;
    QString getLocalMsgId() const;
    int getMsgState() const;
    QString getLastMessage() const;
    QDateTime getLastMessageTime() const;
    int getUnreadCount() const;
    ChatModeClass::ChatMode getChatMode() const;
    ChatTypeClass::ChatType getChatType() const;
    QString getItemId() const;
    QDateTime getTopTime() const;
    int getDoNotDisturb() const;
    QString getLastMessageSenderName() const;
    QString getLastMessageSenderUserId() const;
    QJsonObject getDraftMessage() const;
    QString getConversationName() const;
    QString getConversationPhoto() const;
    bool getIsShowTop() const;
    bool getIsAtMsg() const;

signals:
    void conversationNameChanged(QString conversationName);
    void conversationPhotoChanged(QString conversationPhoto);
    void localMsgIdChanged(QString localMsgId);
    void localMsgIdChanged(const QString &conversationId, QString localMsgId);
    void msgStateChanged(int msgState);
    void lastMessageChanged(QString lastMessage);
    void unreadCountChanged(int unreadCount);
    void unreadCountChanged(const QString &conversationId, int unreadCount);
    void lastMessageTimeChanged(QDateTime lastMessageTime);
    void itemIdChanged(QString itemId);
    void conversationIdChanged(QString conversationId);
    void chatModeChanged(ChatModeClass::ChatMode chatMode);
    void chatTypeChanged(ChatTypeClass::ChatType chatType);
    void topTimeChanged(QDateTime topTime);
    void topTimeChanged(const QString &conversationId, QDateTime topTime);
    void doNotDisturbChanged(int doNotDisturb);
    void doNotDisturbChanged(const QString &conversationId, int doNotDisturb);
    void lastMessageSenderNameChanged(QString lastMessageSenderName);
    void lastMessageSenderUserIdChanged(QString lastMessageSenderUserId);
    void draftMessageChanged(const QString &conversationId, QJsonObject draftMessage);
    void isShowTopChanged(bool isShowTop);
    void isAtMsgChanged(bool isAtMsg);
    void isAtMsgChanged(const QString &conversationId, bool isAtMsg);
    // After the id-carrying signal of each of those six values; value is a RowValue.
    void rowValueChanged(const QString &conversationId, int value);

public slots:
    void setConversationName(QString conversationName);
    void setConversationPhoto(QString conversationPhoto);
    void setConversationId(QString conversationId);
    void setLocalMsgId(QString localMsgId);
    void setMsgState(int msgState);
    void setLastMessage(QString lastMessage);
    void setUnreadCount(int unreadCount);
    void setChatMode(ChatModeClass::ChatMode chatMode);
    void setChatType(ChatTypeClass::ChatType chatType);
    void setLastMessageTime(QDateTime lastMessageTime);
    void setItemId(QString itemId);
    void setTopTime(QDateTime topTime);
    void setDoNotDisturb(int doNotDisturb);
    void setLastMessageSenderName(QString lastMessageSenderName);
    void setLastMessageSenderUserId(QString lastMessageSenderUserId);
    void setDraftMessage(QJsonObject draftMessage);
    void setIsShowTop(bool isShowTop);
    void setIsAtMsg(bool isAtMsg);

private:
    void emitRowValue(RowValue value);

    QString m_conversationPhoto;
    QString m_conversationName;
    QString m_conversationId;
    QString m_localMsgId;
    int m_msgState{0};
    QString m_lastMessage;
    QDateTime m_lastMessageTime;
    int m_unreadCount{0};
    ChatModeClass::ChatMode m_chatMode{ChatModeClass::SINGLE};
    ChatTypeClass::ChatType m_chatType{ChatTypeClass::FRIEND};
    QString m_itemId;
    QDateTime m_topTime;
    int m_doNotDisturb{0};
    QString m_lastMessageSenderName;
    QString m_lastMessageSenderUserId;
    QJsonObject m_draftMessage;
    bool m_isShowTop{false};
    bool m_isAtMsg{false};
    bool m_followedByList{false};
};
