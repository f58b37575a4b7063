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
    m_sliceTimer.setSingleShot(true);
    m_sliceTimer.setInterval(0);
    connect(&m_sliceTimer, &QTimer::timeout, this, &ContactListModel::showSlice);
    m_releasePool.setMaxThreadCount(1);
}

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (row < 0 || row >= m_shown)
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

int ContactListModel::firstRowOf(const QString &userId) const
{
    int first = -1;
    for (auto it = m_rows.constFind(userId); it != m_rows.cend() && it.key() == userId; ++it)
        first = first < 0 ? it.value() : qMin(first, it.value());
    return first;
}

int ContactListModel::lastRowOf(const QString &userId) const
{
    int last = -1;
    for (auto it = m_rows.constFind(userId); it != m_rows.cend() && it.key() == userId; ++it)
        last = qMax(last, it.value());
    return last;
}

QMultiHash<QString, int> ContactListModel::rowsOfUsers(const QList<Contact> &list)
{
    QMultiHash<QString, int> rows;
    rows.reserve(list.size());
    for (int row = 0; row < list.size(); ++row)
        rows.insert(list.at(row).userId, row);
    return rows;
}

void ContactListModel::releaseRows()
{
    QList<Contact> rows;
    QMultiHash<QString, int> index;
    rows.swap(m_contacts);
    index.swap(m_rows);
    if (rows.size() < kSliceRows)
        return;
    m_releasePool.start([rows = std::move(rows), index = std::move(index)]() mutable {
        rows.clear();
        index.clear();
    });
}

void ContactListModel::showSlice()
{
    const int total = m_contacts.size();
    if (m_shown >= total)
        return;
    const int end = qMin(total, m_shown + kSliceRows);
    beginInsertRows(QModelIndex(), m_shown, end - 1);
    m_shown = end;
    endInsertRows();
    if (m_shown < total)
        m_sliceTimer.start();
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
    const int row = m_contacts.size();
    if (!isListed()) {
        // Behind the rows views are still to be told of, with them.
        m_contacts.append(contact);
        m_rows.insert(contact.userId, row);
    } else {
        beginInsertRows(QModelIndex(), row, row);
        m_contacts.append(contact);
        m_rows.insert(contact.userId, row);
        m_shown = m_contacts.size();
        endInsertRows();
    }
    qDebug() << "ContactModel::append m_contacts.count() 2:" << m_contacts.size();
}

void ContactListModel::setCheckedStatus(QString userId, bool isChecked)
{
    if (m_contacts.isEmpty())
        return;
    qDebug() << "ContactListModel::setCheckedStatus userId:" << userId << ",isChecked:" << isChecked;
    QMutexLocker locker(&m_mutex);
    const int row = firstRowOf(userId);
    if (row < 0)
        return;
    m_contacts[row].userChecked = isChecked;
    if (row < m_shown)
        emit dataChanged(index(row), index(row));
}

void ContactListModel::clearCheckedStatus()
{
    if (m_contacts.isEmpty())
        return;
    QMutexLocker locker(&m_mutex);
    for (int row = 0; row < m_contacts.size(); ++row) {
        if (m_contacts.at(row).userChecked) {
            m_contacts[row].userChecked = false;
            if (row < m_shown)
                emit dataChanged(index(row), index(row));
        }
    }
}

bool ContactListModel::isExist(QString userId)
{
    return m_rows.contains(userId);
}

Contact ContactListModel::getContactByUserId(QString userId)
{
    const int row = lastRowOf(userId);
    if (row < 0)
        return Contact();
    QMutexLocker locker(&m_mutex);
    return m_contacts.at(row);
}

QList<Contact> ContactListModel::getContactList()
{
    return m_contacts;
}

void ContactListModel::setContactList(QList<Contact> list)
{
    const QMultiHash<QString, int> rows = rowsOfUsers(list);
    setContactList(std::move(list), rows);
}

void ContactListModel::setContactList(QList<Contact> list, QMultiHash<QString, int> rowsOfUser)
{
    if (list.isEmpty())
        return;
    const int first = qMin(list.size(), kSliceRows);
    if (m_contacts.isEmpty()) {
        m_contacts = std::move(list);
        m_rows = std::move(rowsOfUser);
        beginInsertRows(QModelIndex(), 0, first - 1);
        m_shown = first;
        endInsertRows();
    } else {
        // Rows that are there already are replaced, which views only follow as a reset.
        beginResetModel();
        releaseRows();
        m_contacts = std::move(list);
        m_rows = std::move(rowsOfUser);
        m_shown = first;
        endResetModel();
    }
    if (!isListed())
        m_sliceTimer.start();
}

void ContactListModel::slot_append(Contact contact)
{
    qDebug() << "ContactModel::slot_append contact.userId：" << contact.userId;
    append(contact);
}

void ContactListModel::slot_remove(QString userId)
{
    const int row = firstRowOf(userId);
    if (row < 0)
        return;
    const bool shown = row < m_shown;
    if (shown)
        beginRemoveRows(QModelIndex(), row, row);
    m_contacts.removeAt(row);
    reindex();
    if (shown) {
        --m_shown;
        endRemoveRows();
    }
}

void ContactListModel::slot_update(Contact contact)
{
    for (auto it = m_rows.constFind(contact.userId); it != m_rows.cend() && it.key() == contact.userId; ++it) {
        const int row = it.value();
        m_contacts[row] = contact;
        if (row < m_shown)
            emit dataChanged(index(row), index(row));
    }
}

void ContactListModel::slot_updateUserRemark(QString userId, QString userRemark)
{
    QMutexLocker locker(&m_mutex);
    const int row = firstRowOf(userId);
    if (row < 0 || m_contacts.at(row).remark == userRemark)
        return;
    m_contacts[row].remark = userRemark;
    if (row < m_shown)
        emit dataChanged(index(row), index(row), {UserRemarkRole});
}

void ContactListModel::slot_clear()
{
    qDebug() << "ContactListModel::slot_clear m_contacts.count():" << m_contacts.size();
    if (m_contacts.isEmpty())
        return;
    QMutexLocker locker(&m_mutex);
    m_sliceTimer.stop();
    const bool shown = m_shown > 0;
    if (shown)
        beginRemoveRows(QModelIndex(), 0, m_shown - 1);
    releaseRows();
    m_shown = 0;
    if (shown)
        endRemoveRows();
}
