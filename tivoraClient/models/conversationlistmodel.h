#pragma once

// The conversation list: one ConversationItem per conversation, each row kept in step with its
// ConversationModel through the change signal all models share (ConversationModel::rowValues()).
//
// Everything runs on the GUI thread: the ConversationModel objects live there, and a signal emitted on
// another thread is carried there by the automatic connection. Views read rows without the lock.

#include "models/conversationitem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QVariant>

class ConversationListModel : public QAbstractListModel
{
    Q_OBJECT
public:
#ifndef TIVORA_PATRONDESK
    enum Roles
    {
        ConversationIdRole = Qt::UserRole + 1,  // 257
        TopTimeRole,                            // 258
        IsShowTopRole,                          // 259
        ChatModeRole,                           // 260
        ChatTypeRole,                           // 261
        ItemIdRole,                             // 262
        ItemNameRole,                           // 263
        ItemTrueNameRole,                       // 264
        ItemPhotoRole,                          // 265
        LastMesssageIdRole,                     // 266
        LastMessageTimeRole,                    // 267
        LastMessageRole,                        // 268
        LastMessageSenderNameRole,              // 269
        LastMessageSenderUserIdRole,            // 270
        UnreadCountRole,                        // 271
        IsDoNotDisturbRole = Qt::UserRole + 17, // 273 (272 is not used)
        DraftMessageRole,                       // 274
        IsAtMyRole,                             // 275
    };
#endif
#ifdef TIVORA_PATRONDESK
    // The desk's rows: no true name (update kind 1 sets the shown name), so every role after the name moves up.
    enum Roles
    {
        ConversationIdRole = Qt::UserRole + 1,  // 257
        TopTimeRole,                            // 258
        IsShowTopRole,                          // 259
        ChatModeRole,                           // 260
        ChatTypeRole,                           // 261
        ItemIdRole,                             // 262
        ItemNameRole,                           // 263
        ItemPhotoRole,                          // 264
        LastMesssageIdRole,                     // 265
        LastMessageTimeRole,                    // 266
        LastMessageRole,                        // 267
        LastMessageSenderNameRole,              // 268
        LastMessageSenderUserIdRole,            // 269
        UnreadCountRole,                        // 270
        IsDoNotDisturbRole = Qt::UserRole + 16, // 272 (271 is not used)
        DraftMessageRole,                       // 273
        IsAtMyRole,                             // 274
    };
#endif

    explicit ConversationListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE bool isExist(QString conversationId);
    Q_INVOKABLE void prepend(ConversationItem item);

    // index 0..count; the item's conversationModel must be set. Callers test isExist() first.
    void insert(int index, ConversationItem item);
    // Makes items the rows, in their order, in one reset; each row as insert() makes it.
    void resetRows(const QList<ConversationItem> &items);
    // The rows insert() would make of items: callable on any thread, for a load whose rows are made off the GUI
    // thread (nothing of the list changes).
    QList<ConversationItem> preparedRows(const QList<ConversationItem> &items);
    // Makes rows from preparedRows() the rows, in one reset.
    void resetPreparedRows(const QList<ConversationItem> &rows);
    // The rows themselves, for the conversation service on the GUI thread. Rows change only through the list's
    // own calls, which keep its index and unread total.
    QList<ConversationItem> &getConversationList();
    // The first row of the id, or -1: a look-up in the list's index, not a walk over the rows.
    int rowOf(const QString &conversationId) const;
    // The sum of unreadCount over the rows that are not on do-not-disturb, kept as the rows change.
    int unreadTotal() const
    {
        return m_unreadTotal;
    }
    // One row, index 0..count-1, without the lock: for the views' proxies on the GUI thread.
    const ConversationItem &row(int index) const
    {
        return m_conversationList.at(index);
    }
    ConversationItem getConversationItem(QString conversationId);
    void clear();
    // Removes the first row of the id and recounts the service's unread total (on a non-empty list).
    void remove(QString conversationId);

    // "%1:%2" of sender and text, or the text alone when the sender is empty or contains it.
    static QString previewText(const QString &senderName, const QString &lastMessage);

signals:
    void signal_push(ConversationItem conversationItem);
    // updateType 1 true name, 2 or 3 photo, 4 name (var as text), 5 chat mode (var as int).
    void signal_update(QString conversationId, int updateType, QVariant var);
    void signal_updateLastMsg(QString conversationId, QString lastMsgUser, int chatMode);
    void signal_remove(QString conversationId);

private slots:
    void slot_push(ConversationItem conversationItem);
    void slot_update(QString conversationId, int updateType, QVariant var);
    void slot_updateLastMsg(QString conversationId, QString lastMsgUser, int chatMode);
    void slot_remove(QString conversationId);

    // A listed value of a model changed (ConversationModel::RowValue): for a row's own model, the matching slot
    // below, with the model's value.
    void slot_rowValueChanged(ConversationModel *model, const QString &conversationId, int value);
    void slot_localMsgIdChanged(const QString &conversationId, QString localMsgId);
    void slot_unreadCountChanged(const QString &conversationId, int unreadCount);
    void slot_topTimeChanged(const QString &conversationId, QDateTime topTime);
    void slot_doNotDisturbChanged(const QString &conversationId, int doNotDisturb);
    void slot_draftMsgChanged(const QString &conversationId, QJsonObject draftMessage);
    void slot_isAtMy(const QString &conversationId, bool isAtMy);

private:
    int findRow(const QString &conversationId) const;
    // Rebuilds the id index and the unread total after rows were inserted, removed or replaced.
    void reindex();
    // Sets a row's unread count and do-not-disturb state, keeping the unread total.
    void setUnreadState(ConversationItem &item, int unreadCount, bool doNotDisturb);
    // The row as the list shows it; false for an item without a model.
    bool prepareRow(const ConversationItem &item, ConversationItem &row);
    void reportChanged(int row, const QVector<int> &roles);

    QList<ConversationItem> m_conversationList;
    QHash<QString, int> m_rowOf; // id -> its first row
    int m_unreadTotal = 0;
    QMutex m_mutex;
};
