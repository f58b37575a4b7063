#pragma once

// The people lists: friends, contact search results, the member pickers and the card selection. Rows are
// Contact values keyed by userId.
//
// Views read rows without the lock, so every change runs on the GUI thread; producers on other threads emit
// the signals. signal_append is queued even on the GUI thread.

#include "models/contact.h"

#include <QAbstractListModel>
#include <QList>
#include <QMutex>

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
    QList<Contact> m_contacts;
    QMutex m_mutex;
};
