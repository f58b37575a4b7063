#pragma once

// The people lists: friends, contact search results, the member pickers and the card selection. Rows are
// Contact values keyed by userId; look-ups by user id go through an index of the rows.
//
// Views read rows without the lock, so every change runs on the GUI thread; producers on other threads emit
// the signals. signal_append is queued even on the GUI thread.
//
// A list set whole is the model's at once for every look-up, but views are told of its rows a slice at a time,
// one slice per turn of the event loop: a view sorting tens of thousands of new rows at once would hold the
// window. rowCount() counts the rows told so far.

#include "models/contact.h"

#include <QAbstractListModel>
#include <QList>
#include <QMultiHash>
#include <QMutex>
#include <QThreadPool>
#include <QTimer>

class ContactListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles
    {
        UserNameRole = Qt::UserRole + 1,  // 257
        UserIdRole,                       // 258
        UserTypeRole,                     // 259
        PinyinCodeRole,                   // 260
        HeadPhotoRole,                    // 261
        ExtendTagRole = Qt::UserRole + 7, // 263 (262 is not used)
        UserCheckedRole,                  // 264
        UserMobileRole,                   // 265
        UserSexRole,                      // 266
        UserSignRole,                     // 267
        UserAreaRole,                     // 268
        UserRemarkRole,                   // 269
        RelationTypeRole,                 // 270
        RelationDelTypeRole,              // 271
    };

    explicit ContactListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void append(Contact contact);
    // Sets the selection mark of the first row of userId and reports the row changed, even when unchanged.
    Q_INVOKABLE void setCheckedStatus(QString userId, bool isChecked);
    Q_INVOKABLE void clearCheckedStatus();

    bool isExist(QString userId);
    // The last row of userId; a default contact with an empty userId when there is none.
    Contact getContactByUserId(QString userId);
    QList<Contact> getContactList();
    // Makes list the contents; an empty list changes nothing. Announced as inserted rows on an empty model
    // and as a reset otherwise.
    void setContactList(QList<Contact> list);
    // The same with the list's index (rowsOfUsers of the list), made by the caller off the GUI thread.
    void setContactList(QList<Contact> list, QMultiHash<QString, int> rowsOfUser);
    // User id -> the user's rows in the list.
    static QMultiHash<QString, int> rowsOfUsers(const QList<Contact> &list);
    // Whether views have been told of every row.
    bool isListed() const { return m_shown == m_contacts.size(); }

    // The rows views are told of per turn of the event loop.
    static constexpr int kSliceRows = 2000;

signals:
    void signal_append(Contact contact);
    void signal_remove(QString userId);
    void signal_update(Contact contact);
    void signal_updateUserRemark(QString userId, QString userRemark);
    void signal_clear();

private slots:
    void slot_append(Contact contact);
    void slot_remove(QString userId);
    void slot_update(Contact contact);
    void slot_updateUserRemark(QString userId, QString userRemark);
    void slot_clear();

private:
    // The rows of the user id, the last first.
    int firstRowOf(const QString &userId) const;
    int lastRowOf(const QString &userId) const;
    void reindex() { m_rows = rowsOfUsers(m_contacts); }
    // Tells views of the next slice of rows; the rest follows at the next turn.
    void showSlice();
    // Takes the rows and their index away; a long list is freed on m_releasePool, not in a turn of the window.
    void releaseRows();

    QList<Contact> m_contacts;
    int m_shown = 0;                 // the first rows, which views have been told of
    QMultiHash<QString, int> m_rows; // user id -> its rows
    QTimer m_sliceTimer;
    QThreadPool m_releasePool;
    QMutex m_mutex;
};
