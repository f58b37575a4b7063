/*
 * Holds the stickers in a list and serves each field of a sticker under its own role. Changes
 * normally enter as signals of the model itself: the constructor connects them to the private
 * slots, which scan the list for a sticker and change it between Qt's row notifications. The two
 * append signals are queued, so their rows appear only once the event loop runs; the other signals
 * act at once when emitted on the model's thread. The finished signals tell listeners that an
 * append or update request was handled.
 */
#include "models/customerexpressmodel.h"

#include <QMutexLocker>
#include <QtDebug>

namespace {

// Built on the first call and shared by all instances. QML delegates read the fields by these
// names, so renaming one here breaks the bindings that use it, without a compile error.
const QHash<int, QByteArray> &expressRoles()
{
    static const QHash<int, QByteArray> roles = {
        {CustomerExpressModel::FaceIdRole, "faceId"},
        {CustomerExpressModel::FaceNameRole, "faceName"},
        {CustomerExpressModel::ThumbUrlRole, "thumbUrl"},
        {CustomerExpressModel::OriginalUrlRole, "originalUrl"},
        {CustomerExpressModel::ThumbMD5Role, "thumbMD5"},
        {CustomerExpressModel::OriginalMD5Role, "originalMD5"},
        {CustomerExpressModel::LocalThumbUrlRole, "localThumbUrl"},
        {CustomerExpressModel::LocalOriginalUrlRole, "localOriginalUrl"},
        {CustomerExpressModel::WidthRole, "width"},
        {CustomerExpressModel::HeightRole, "height"},
        {CustomerExpressModel::TopRole, "top"},
        {CustomerExpressModel::DelFlagRole, "delFlag"},
        {CustomerExpressModel::TypeRole, "type"},
    };
    return roles;
}

} // namespace

CustomerExpressModel::CustomerExpressModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // Queued delivery stores copies of the signal's arguments, so both types have to be known to
    // Qt's meta-type system.
    qRegisterMetaType<ExpressItem>("ExpressItem");
    qRegisterMetaType<QList<ExpressItem>>("QList<ExpressItem>");
    // QOverload picks the signal and slot of the same name by parameter type. Because of the
    // queued connection, code that emits signal_append and then reads rowCount() still sees the
    // old count.
    connect(this, QOverload<ExpressItem>::of(&CustomerExpressModel::signal_append), this,
            QOverload<ExpressItem>::of(&CustomerExpressModel::slot_append), Qt::QueuedConnection);
    connect(this, QOverload<QList<ExpressItem>>::of(&CustomerExpressModel::signal_append), this,
            QOverload<QList<ExpressItem>>::of(&CustomerExpressModel::slot_append), Qt::QueuedConnection);
    // This and the connections below are automatic: emitted on the model's thread, the slot runs
    // inside the emit. A signal_remove sent right after signal_append from that thread therefore
    // runs before the append and does not find the new sticker.
    connect(this, QOverload<int>::of(&CustomerExpressModel::signal_remove), this,
            QOverload<int>::of(&CustomerExpressModel::slot_remove));
    connect(this, QOverload<QString>::of(&CustomerExpressModel::signal_remove), this,
            QOverload<QString>::of(&CustomerExpressModel::slot_remove));
    connect(this, QOverload<ExpressItem>::of(&CustomerExpressModel::signal_update), this,
            QOverload<ExpressItem>::of(&CustomerExpressModel::slot_update));
    connect(this, QOverload<QString, int, QVariant>::of(&CustomerExpressModel::signal_update), this,
            QOverload<QString, int, QVariant>::of(&CustomerExpressModel::slot_update));
    connect(this, &CustomerExpressModel::signal_clear, this, &CustomerExpressModel::slot_clear);
}

int CustomerExpressModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a sticker row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : m_expressItems.size();
}

QVariant CustomerExpressModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    // An invalid index has row -1, so this range check covers it as well.
    if (row < 0 || row >= m_expressItems.size())
        return QVariant();
    const ExpressItem &item = m_expressItems.at(row);
    switch (role) {
    case FaceIdRole:
        return item.faceId;
    case FaceNameRole:
        return item.faceName;
    case ThumbUrlRole:
        return item.thumbUrl;
    case OriginalUrlRole:
        return item.originalUrl;
    case ThumbMD5Role:
        return item.thumbMD5;
    case OriginalMD5Role:
        return item.originalMD5;
    case LocalThumbUrlRole:
        return item.localThumbUrl;
    case LocalOriginalUrlRole:
        return item.localOriginalUrl;
    case WidthRole:
        return item.width;
    case HeightRole:
        return item.height;
    case TopRole:
        // Returned as a 64-bit number, so the proxy sorting on this role compares by value and not
        // as text.
        return item.top;
    case DelFlagRole:
        return item.delFlag;
    case TypeRole:
        return item.type;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> CustomerExpressModel::roleNames() const
{
    return expressRoles();
}

void CustomerExpressModel::append(ExpressItem item)
{
    qDebug() << "CustomerExpressModel::append before m_expressItems.count():" << m_expressItems.size();
    qDebug() << "CustomerExpressModel::append m_expressItems.faceId:" << item.faceId;
    qDebug() << "CustomerExpressModel::append m_expressItems.faceName: " << item.faceName;
    qDebug() << "CustomerExpressModel::append m_expressItems.thumbUrl: " << item.thumbUrl;
    qDebug() << "CustomerExpressModel::append m_expressItems.originalUrl:" << item.originalUrl;
    qDebug() << "CustomerExpressModel::append m_expressItems.thumbMD5:" << item.thumbMD5;
    qDebug() << "CustomerExpressModel::append m_expressItems.originalMD5:" << item.originalMD5;
    qDebug() << "CustomerExpressModel::append m_expressItems.localThumbUrl:" << item.localThumbUrl;
    qDebug() << "CustomerExpressModel::append m_expressItems.localOriginalUrl:" << item.localOriginalUrl;
    qDebug() << "CustomerExpressModel::append m_expressItems.width:" << item.width;
    qDebug() << "CustomerExpressModel::append m_expressItems.height:" << item.height;
    qDebug() << "CustomerExpressModel::append m_expressItems.top:" << item.top;
    qDebug() << "CustomerExpressModel::append m_expressItems.delFlag:" << item.delFlag;
    qDebug() << "CustomerExpressModel::append m_expressItems.type:" << item.type;
    // The range is announced before the list changes and uses the old size: with 3 stickers
    // listed, first and last are both 3, the row the new one takes.
    beginInsertRows(QModelIndex(), m_expressItems.size(), m_expressItems.size());
    m_expressItems.append(item);
    endInsertRows();
    qDebug() << "CustomerExpressModel::append after m_expressItems.count() :" << m_expressItems.size();
}

// Linear scan with an exact, case-sensitive comparison. An empty originalMD5 equals another empty
// one, so the append slots let in at most one sticker without a key.
bool CustomerExpressModel::isExist(QString originalMD5)
{
    for (const ExpressItem &item : qAsConst(m_expressItems)) {
        if (item.originalMD5 == originalMD5)
            return true;
    }
    return false;
}

QList<ExpressItem> CustomerExpressModel::getExpressList()
{
    // Returns a copy that shares its data until one side is written, so editing the result never
    // changes the model.
    return m_expressItems;
}

void CustomerExpressModel::slot_append(ExpressItem item)
{
    // The key is checked when the slot runs, not when the signal is emitted. Two queued appends of
    // the same sticker therefore add one row: the second finds the first already listed.
    // append_finished from this overload means that a row was added.
    if (isExist(item.originalMD5))
        return;
    append(item);
    emit append_finished();
}

void CustomerExpressModel::slot_append(QList<ExpressItem> items)
{
    for (const ExpressItem &item : qAsConst(items)) {
        // The list is searched again for each item, after earlier items of the batch were added,
        // so a batch with keys A, B, A adds two rows.
        if (!isExist(item.originalMD5))
            append(item);
    }
    // Sent once per batch, also when the batch was empty or every item was already listed.
    emit append_finished();
}

// Shared by both slot_remove overloads, which differ only in the test they pass. Removes at most
// one row, the lowest that matches; without a match the list stays as it is and no row change is
// announced.
void CustomerExpressModel::removeFirst(const std::function<bool(const ExpressItem &)> &matches)
{
    if (m_expressItems.isEmpty())
        return;
    for (int row = 0; row < m_expressItems.size(); ++row) {
        if (matches(m_expressItems.at(row))) {
            beginRemoveRows(QModelIndex(), row, row);
            m_expressItems.removeAt(row);
            endRemoveRows();
            // Later stickers have moved up one row by now, so the scan must not go on with the old
            // position.
            break;
        }
    }
    qDebug() << "CustomerExpressModel::slot_remove after m_expressItems.count() :" << m_expressItems.size();
}

void CustomerExpressModel::slot_remove(int faceId)
{
    removeFirst([faceId](const ExpressItem &item) { return item.faceId == faceId; });
}

void CustomerExpressModel::slot_remove(QString orignalMD5)
{
    // Capturing the parameter by reference holds because removeFirst calls the function only
    // before it returns.
    removeFirst([&orignalMD5](const ExpressItem &item) { return item.originalMD5 == orignalMD5; });
}

// Overwrites all fields of each row with the same originalMD5. It does not stop at the first
// match, since append() can list a key twice. An unknown key adds nothing.
void CustomerExpressModel::slot_update(ExpressItem item)
{
    for (int row = 0; row < m_expressItems.size(); ++row) {
        if (m_expressItems.at(row).originalMD5 == item.originalMD5) {
            m_expressItems[row] = item;
            // Without a role list, views treat every role of the row as changed.
            emit dataChanged(index(row), index(row));
        }
    }
    // Sent whether or not a row matched. The value 0 stands apart from the single-field updates,
    // as the model's own roles start at 257.
    emit update_finished(0);
}

// Changes one field of the first sticker with this key. The role selects the field and also the
// type the variant is converted to; a value that cannot be converted becomes 0 or an empty string.
void CustomerExpressModel::slot_update(QString orignalMD5, int role, QVariant var)
{
    qDebug().noquote()
        << QStringLiteral("CustomerExpressModel::slot_update,orignalMD5: %1,role: %2").arg(orignalMD5).arg(role);
    qDebug() << "CustomerExpressModel::slot_update,var: " << var;
    int row = 0;
    while (row < m_expressItems.size() && m_expressItems.at(row).originalMD5 != orignalMD5)
        ++row;
    // The scan ran off the end, so no sticker has this key. Listeners still get update_finished
    // with the role they asked for, but no dataChanged.
    if (row == m_expressItems.size()) {
        emit update_finished(role);
        return;
    }
    ExpressItem &item = m_expressItems[row];
    switch (role) {
    case FaceIdRole:
        item.faceId = var.toInt();
        break;
    case FaceNameRole:
        item.faceName = var.toString();
        break;
    case ThumbUrlRole:
        item.thumbUrl = var.toString();
        break;
    case OriginalUrlRole:
        item.originalUrl = var.toString();
        break;
    case ThumbMD5Role:
        item.thumbMD5 = var.toString();
        break;
    case OriginalMD5Role:
        // This changes the key itself: later updates and removals must name the new value.
        item.originalMD5 = var.toString();
        break;
    case LocalThumbUrlRole:
        item.localThumbUrl = var.toString();
        break;
    case LocalOriginalUrlRole:
        item.localOriginalUrl = var.toString();
        break;
    case WidthRole:
        item.width = var.toInt();
        break;
    case HeightRole:
        item.height = var.toInt();
        break;
    case TopRole:
        item.top = var.toLongLong();
        break;
    case DelFlagRole:
        item.delFlag = var.toInt();
        break;
    case TypeRole:
        item.type = var.toInt();
        break;
    default:
        qDebug() << "CustomerExpressModel::slot_update,unknown role: " << role;
        return;
    }
    qDebug() << "CustomerExpressModel::slot_update,dataChanged";
    // Only the given role is announced, so views reread just that field. For TopRole (267) the
    // value changes here, but the proxy keeps its row order until reSort().
    emit dataChanged(index(row), index(row), {role});
    emit update_finished(role);
}

void CustomerExpressModel::slot_clear()
{
    qDebug() << "CustomerExpressModel::slot_clear m_expressItems.count():" << m_expressItems.size();
    // An empty list would give the range 0 to -1 below, which beginRemoveRows does not accept.
    if (m_expressItems.isEmpty())
        return;
    QMutexLocker locker(&m_mutex);
    beginRemoveRows(QModelIndex(), 0, m_expressItems.size() - 1);
    m_expressItems.clear();
    endRemoveRows();
}
