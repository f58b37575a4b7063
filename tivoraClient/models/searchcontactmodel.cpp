/*
 * Keeps the search results in a list and serves them to views one role per field, with the row
 * number as the position in the list. append() and clear() wrap their changes in the begin/end
 * calls of QAbstractItemModel, so attached views follow without a full reset.
 * getSearchContactList() hands out the same list by reference, so what it shows changes with the
 * next append() or clear().
 */
#include "models/searchcontactmodel.h"

SearchContactModel::SearchContactModel(QObject *parent)
    : QAbstractListModel(parent)
{}

int SearchContactModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : m_items.size();
}

QVariant SearchContactModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= m_items.size())
        return QVariant();
    const SearchContactItem &item = m_items.at(row);
    switch (role) {
    case IdRole:
        return item.id;
    case RemarkRole:
        return item.remark;
    case NameRole:
        return item.name;
    case HeadPhotoRole:
        return item.headPhoto;
    case UserMobileRole:
        return item.userMobile;
    case ChatModeRole:
        return item.chatMode;
    case SectionTextRole:
        return item.sectionText;
    case ChatTypeRole:
        return item.chatType;
    case SearchFocusRole:
        return item.searchFocus;
    case ReserveFieldRole:
        return item.reserveField;
    case TivoraIdRole:
        return item.tivoraId;
    case MemberRemarkRole:
        return item.memberRemark;
    case MemberNameRole:
        return item.memberName;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> SearchContactModel::roleNames() const
{
    static const QHash<int, QByteArray> roles = {
        {IdRole, "id"},
        {RemarkRole, "remark"},
        {NameRole, "name"},
        {HeadPhotoRole, "headPhoto"},
        {UserMobileRole, "userMobile"},
        {ChatModeRole, "chatMode"},
        {SectionTextRole, "sectionText"},
        {ChatTypeRole, "chatType"},
        {SearchFocusRole, "searchFocus"},
        {ReserveFieldRole, "reserveField"},
        {TivoraIdRole, "tivoraId"},
        {MemberRemarkRole, "memberRemark"},
        {MemberNameRole, "memberName"},
    };
    return roles;
}

void SearchContactModel::append(SearchContactItem searchContactItem)
{
    // The new row's number is the count before the append: with 3 rows, first and last are both 3.
    beginInsertRows(QModelIndex(), m_items.size(), m_items.size());
    m_items.append(searchContactItem);
    endInsertRows();
}

void SearchContactModel::clear()
{
    // An empty list would give beginRemoveRows() the range 0 to -1, which it does not accept.
    if (m_items.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, m_items.size() - 1);
    m_items.clear();
    endRemoveRows();
}

const QList<SearchContactItem> &SearchContactModel::getSearchContactList() const
{
    return m_items;
}
