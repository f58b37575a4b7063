#include "models/contactlistmodel.h"

#include <QMutexLocker>
#include <QtDebug>

namespace {

const QHash<int, QByteArray> &contactRoles()
{
    static const QHash<int, QByteArray> roles = {
        {ContactListModel::UserNameRole, "userName"},
        {ContactListModel::UserIdRole, "userId"},
        {ContactListModel::UserTypeRole, "userType"},
        {ContactListModel::PinyinCodeRole, "pinyinCode"},
        {ContactListModel::HeadPhotoRole, "headPhoto"},
        {ContactListModel::ExtendTagRole, "extendTag"},
        {ContactListModel::UserCheckedRole, "userChecked"},
        {ContactListModel::UserMobileRole, "userMobile"},
        {ContactListModel::UserSexRole, "userSex"},
        {ContactListModel::UserSignRole, "userSign"},
        {ContactListModel::UserAreaRole, "userArea"},
        {ContactListModel::UserRemarkRole, "userRemark"},
        {ContactListModel::RelationTypeRole, "relationType"},
        {ContactListModel::RelationDelTypeRole, "relationDelType"},
    };
    return roles;
}

} // namespace

ContactListModel::ContactListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    qRegisterMetaType<Contact>("Contact");
    connect(this, &ContactListModel::signal_append, this, &ContactListModel::slot_append, Qt::QueuedConnection);
    connect(this, &ContactListModel::signal_remove, this, &ContactListModel::slot_remove);
    connect(this, &ContactListModel::signal_update, this, &ContactListModel::slot_update);
    connect(this, &ContactListModel::signal_updateUserRemark, this, &ContactListModel::slot_updateUserRemark);
    connect(this, &ContactListModel::signal_clear, this, &ContactListModel::slot_clear);
}

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_contacts.size();
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (row < 0 || row >= m_contacts.size())
        return QVariant();
    const Contact &contact = m_contacts.at(row);
    switch (role) {
    case UserNameRole:
        return contact.userName;
    case UserIdRole:
        return contact.userId;
    case UserTypeRole:
        return contact.userType;
    case PinyinCodeRole:
        return contact.pinyinCode;
    case HeadPhotoRole:
        return contact.headPhoto;
    case ExtendTagRole:
        return contact.extendTag;
    case UserCheckedRole:
        return contact.userChecked;
    case UserMobileRole:
        return contact.userMobile;
    case UserSexRole:
        return contact.userSex;
    case UserSignRole:
        return contact.userSign;
    case UserAreaRole:
        return contact.userArea;
    case UserRemarkRole:
        return contact.remark;
    case RelationTypeRole:
        return contact.relationType;
    case RelationDelTypeRole:
        return contact.relationDelType;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> ContactListModel::roleNames() const
{
    return contactRoles();
}

void ContactListModel::append(Contact contact)
{
    QMutexLocker locker(&m_mutex);
    qDebug() << "ContactModel::append m_contacts.count() 1:" << m_contacts.size();
    qDebug() << "ContactModel::append contact.userName:" << contact.userName;
    qDebug() << "ContactModel::append contact.remark: " << contact.remark;
    qDebug() << "ContactModel::append contact.nameCodes: " << contact.nameCodes;
    qDebug() << "ContactModel::append contact.remarkCodes:" << contact.remarkCodes;
    qDebug() << "ContactModel::append contact.headPhoto:" << contact.headPhoto;
    beginInsertRows(QModelIndex(), m_contacts.size(), m_contacts.size());
    m_contacts.append(contact);
    endInsertRows();
    qDebug() << "ContactModel::append m_contacts.count() 2:" << m_contacts.size();
}

void ContactListModel::setCheckedStatus(QString userId, bool isChecked)
{
    if (m_contacts.isEmpty())
        return;
    qDebug() << "ContactListModel::setCheckedStatus userId:" << userId << ",isChecked:" << isChecked;
    QMutexLocker locker(&m_mutex);
    for (int row = 0; row < m_contacts.size(); ++row) {
        if (m_contacts.at(row).userId == userId) {
            m_contacts[row].userChecked = isChecked;
            emit dataChanged(index(row), index(row));
            return;
        }
    }
}

void ContactListModel::clearCheckedStatus()
{
    if (m_contacts.isEmpty())
        return;
    QMutexLocker locker(&m_mutex);
    for (int row = 0; row < m_contacts.size(); ++row) {
        if (m_contacts.at(row).userChecked) {
            m_contacts[row].userChecked = false;
            emit dataChanged(index(row), index(row));
        }
    }
}

bool ContactListModel::isExist(QString userId)
{
    for (const Contact &contact : qAsConst(m_contacts)) {
        if (contact.userId == userId)
            return true;
    }
    return false;
}

Contact ContactListModel::getContactByUserId(QString userId)
{
    Contact found;
    for (int row = 0; row < m_contacts.size(); ++row) {
        if (m_contacts.at(row).userId == userId) {
            QMutexLocker locker(&m_mutex);
            found = m_contacts.at(row);
        }
    }
    return found;
}

QList<Contact> ContactListModel::getContactList()
{
    return m_contacts;
}

void ContactListModel::setContactList(QList<Contact> list)
{
    if (list.isEmpty())
        return;
    if (m_contacts.isEmpty()) {
        beginInsertRows(QModelIndex(), 0, list.size() - 1);
        m_contacts = list;
        endInsertRows();
        return;
    }
    // Rows that are there already are replaced, which views only follow as a reset.
    beginResetModel();
    m_contacts = list;
    endResetModel();
}

void ContactListModel::slot_append(Contact contact)
{
    qDebug() << "ContactModel::slot_append contact.userId：" << contact.userId;
    append(contact);
}

void ContactListModel::slot_remove(QString userId)
{
    for (int row = 0; row < m_contacts.size(); ++row) {
        if (m_contacts.at(row).userId == userId) {
            beginRemoveRows(QModelIndex(), row, row);
            m_contacts.removeAt(row);
            endRemoveRows();
            return;
        }
    }
}

void ContactListModel::slot_update(Contact contact)
{
    for (int row = 0; row < m_contacts.size(); ++row) {
        if (m_contacts.at(row).userId == contact.userId) {
            m_contacts[row] = contact;
            emit dataChanged(index(row), index(row));
        }
    }
}

void ContactListModel::slot_updateUserRemark(QString userId, QString userRemark)
{
    QMutexLocker locker(&m_mutex);
    for (int row = 0; row < m_contacts.size(); ++row) {
        if (m_contacts.at(row).userId != userId)
            continue;
        if (m_contacts.at(row).remark != userRemark) {
            m_contacts[row].remark = userRemark;
            emit dataChanged(index(row), index(row), {UserRemarkRole});
        }
        return;
    }
}

void ContactListModel::slot_clear()
{
    qDebug() << "ContactListModel::slot_clear m_contacts.count():" << m_contacts.size();
    if (m_contacts.isEmpty())
        return;
    QMutexLocker locker(&m_mutex);
    beginRemoveRows(QModelIndex(), 0, m_contacts.size() - 1);
    m_contacts.clear();
    endRemoveRows();
}
