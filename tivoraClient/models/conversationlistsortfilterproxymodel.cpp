/*
 * Sorts a source model's rows by several keys in turn and drops those whose value in one role
 * equals a set value. lessThan() walks m_sortRoles until a key tells the two rows apart. It takes
 * a conversation's times from m_resetTimes during a reset, from the list's rows at other times,
 * and other values through data(). lessThan() and filterAcceptsRow() also note texts compared and
 * rows filtered in two shared lists. The first note put into empty lists queues
 * writeFilterLines(), which hands both lists to the log and empties them.
 */
#include "models/conversationlistsortfilterproxymodel.h"

#include "log/tivoralog.h"
#include "models/conversationlistmodel.h"

#include <QDateTime>
#include <QMetaObject>
#include <QtDebug>

namespace {

// The characters of the debug text one write of the filter lines holds at most.
constexpr int kDebugBlockChars = 64 * 1024;

// A three-way result, because lessThan() has to tell a tie, which moves on to the next key, from a
// greater value, which ends the comparison.
enum class Order
{
    Less,
    Greater,
    Equal,
};

// Needs only operator< of T: two values of which neither is less count as equal.
template<typename T> Order compareValues(const T &a, const T &b)
{
    if (a < b)
        return Order::Less;
    if (b < a)
        return Order::Greater;
    return Order::Equal;
}

// A time of the conversation list's row by its role; null for any other role.
const QDateTime *rowTime(const ConversationItem &row, int role)
{
    switch (role) {
    case ConversationListModel::TopTimeRole:
        return &row.topTime;
    case ConversationListModel::LastMessageTimeRole:
        return &row.lastMessageTime;
    default:
        return nullptr;
    }
}

} // namespace

ConversationListSortFilterProxyModel::ConversationListSortFilterProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{}

// The queued write is dropped together with its receiver, so lines still held are handed over here
// or lost.
ConversationListSortFilterProxyModel::~ConversationListSortFilterProxyModel()
{
    writeFilterLines();
}

void ConversationListSortFilterProxyModel::setSourceModel(QAbstractItemModel *sourceModel)
{
    // Without this, a reset of the former source would still run the first lambda, which reads
    // m_conversations, by then another list or null. Times kept from that source would be matched
    // by row number to rows of the new one.
    disconnect(m_resetStarts);
    disconnect(m_resetEnds);
    m_resetTimes.clear();
    m_conversations = qobject_cast<const ConversationListModel *>(sourceModel);
    // The times are read before the proxy's own handling of the reset, which sorts the new rows, and dropped
    // after it: any other change of the rows is sorted from the rows themselves.
    if (m_conversations)
        m_resetStarts = connect(m_conversations, &QAbstractItemModel::modelReset, this, [this] {
            const int rows = m_conversations->rowCount();
            m_resetTimes.resize(rows);
            for (int row = 0; row < rows; ++row) {
                const ConversationItem &item = m_conversations->row(row);
                const auto plain = [](const QDateTime &time) {
                    return time.isValid() && time.timeSpec() != Qt::LocalTime;
                };
                // One flag covers both times: a row with a UTC top time but a local last message
                // time has read false, and both its times are then compared as QDateTime.
                m_resetTimes[row] = {item.topTime.toMSecsSinceEpoch(), item.lastMessageTime.toMSecsSinceEpoch(),
                                     plain(item.topTime) && plain(item.lastMessageTime)};
            }
        });
    // Slots of one signal run in the order they were connected. The base class connects its own
    // reset handling in this call, so it has to stand between the two connects: times filled, rows
    // sorted, times cleared.
    QSortFilterProxyModel::setSourceModel(sourceModel);
    if (m_conversations)
        m_resetEnds = connect(m_conversations, &QAbstractItemModel::modelReset, this, [this] { m_resetTimes.clear(); });
}

// The first pair is the main key and later ones only break ties. The directions hold as given for
// an ascending sort(); a descending one calls lessThan() with the rows exchanged, which turns
// every key round.
void ConversationListSortFilterProxyModel::setSortRoles(const SortRoles &sortRoles)
{
    m_sortRoles = sortRoles;
}

ConversationListSortFilterProxyModel::SortRoles ConversationListSortFilterProxyModel::sortRoles() const
{
    return m_sortRoles;
}

void ConversationListSortFilterProxyModel::setFilterRoleValue(int role, const QVariant &value)
{
    m_filterRole = role;
    m_filterValue = value;
}

// While off, the stored role and value are ignored and the base class's own filter decides.
void ConversationListSortFilterProxyModel::setFilterEnabled(bool enabled)
{
    m_filterEnabled = enabled;
}

bool ConversationListSortFilterProxyModel::lessThan(const QModelIndex &sourceLeft, const QModelIndex &sourceRight) const
{
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return false;
    // Both rows must have usable times. If one has not, the pair is compared through the rows
    // below, since milliseconds and QDateTime values cannot be mixed in one comparison.
    const bool withResetTimes = !m_resetTimes.isEmpty() && sourceLeft.row() >= 0 && sourceRight.row() >= 0 &&
                                sourceLeft.row() < m_resetTimes.size() && sourceRight.row() < m_resetTimes.size() &&
                                m_resetTimes.at(sourceLeft.row()).read && m_resetTimes.at(sourceRight.row()).read;
    for (const auto &key : m_sortRoles) {
        const bool ascending = key.second == Qt::AscendingOrder;
        if (withResetTimes && (key.first == ConversationListModel::TopTimeRole ||
                               key.first == ConversationListModel::LastMessageTimeRole)) {
            const RowTimes &leftTimes = m_resetTimes.at(sourceLeft.row());
            const RowTimes &rightTimes = m_resetTimes.at(sourceRight.row());
            const bool top = key.first == ConversationListModel::TopTimeRole;
            const qint64 left = top ? leftTimes.topTime : leftTimes.lastMessageTime;
            const qint64 right = top ? rightTimes.topTime : rightTimes.lastMessageTime;
            // Swapping the arguments reverses the order but leaves ties as ties. With a descending
            // key, left 2000 and right 1000 compare as (1000, 2000), which is Less, so the left
            // row, the later time, comes first.
            const Order order = ascending ? compareValues(left, right) : compareValues(right, left);
            if (order == Order::Less)
                return true;
            if (order == Order::Greater)
                return false;
            continue;
        }
        // A time of the conversation list: the same comparison as below, read from the rows themselves.
        if (m_conversations && sourceLeft.row() >= 0 && sourceRight.row() >= 0 &&
            sourceLeft.row() < m_conversations->rowCount() && sourceRight.row() < m_conversations->rowCount()) {
            const ConversationItem &leftRow = m_conversations->row(sourceLeft.row());
            const ConversationItem &rightRow = m_conversations->row(sourceRight.row());
            // Null means the key is not one of the two times, and the general comparison through
            // data() takes over. Both rows are asked for the same role, so testing one pointer is
            // enough.
            if (const QDateTime *leftTime = rowTime(leftRow, key.first)) {
                const QDateTime *rightTime = rowTime(rightRow, key.first);
                const Order order =
                    ascending ? compareValues(*leftTime, *rightTime) : compareValues(*rightTime, *leftTime);
                if (order == Order::Less)
                    return true;
                if (order == Order::Greater)
                    return false;
                continue;
            }
        }
        // Values come from column 0 of top-level rows, whatever column sort() was given.
        const QModelIndex left = source->index(sourceLeft.row(), 0);
        const QModelIndex right = source->index(sourceRight.row(), 0);
        // With a descending key a is the right row's value, so rows without a value come first:
        // left invalid and right valid gives a valid, b invalid, hence Less and true.
        const QVariant a = source->data(ascending ? left : right, key.first);
        const QVariant b = source->data(ascending ? right : left, key.first);

        // A strict weak ordering even where the model has no value: invalid after valid, invalid equal to
        // invalid.
        Order order = Order::Equal;
        if (!a.isValid() || !b.isValid()) {
            if (a.isValid() != b.isValid())
                order = a.isValid() ? Order::Less : Order::Greater;
        } else {
            // The type of a alone picks the comparison and b is converted to it, so a role should
            // give one type for all rows. Types not listed are compared as text: a bool as "false"
            // before "true".
            switch (static_cast<int>(a.type())) {
            case QMetaType::Int:
                order = compareValues(a.toInt(), b.toInt());
                break;
            case QMetaType::UInt:
                order = compareValues(a.toUInt(), b.toUInt());
                break;
            case QMetaType::LongLong:
                order = compareValues(a.toLongLong(), b.toLongLong());
                break;
            case QMetaType::ULongLong:
                order = compareValues(a.toULongLong(), b.toULongLong());
                break;
            case QMetaType::Double:
                order = compareValues(a.toDouble(), b.toDouble());
                break;
            case QMetaType::Float:
                order = compareValues(a.toFloat(), b.toFloat());
                break;
            case QMetaType::QChar:
                order = compareValues(a.toChar().unicode(), b.toChar().unicode());
                break;
            case QMetaType::QDate:
                order = compareValues(a.toDate(), b.toDate());
                break;
            case QMetaType::QTime:
                order = compareValues(a.toTime(), b.toTime());
                break;
            case QMetaType::QDateTime:
                order = compareValues(a.toDateTime(), b.toDateTime());
                break;
            default: {
                const QString sa = a.toString();
                const QString sb = b.toString();
                // A sort of tens of thousands of rows compares a million times: the lines leave the GUI thread.
                if (m_pendingLines.isEmpty() && m_filterLines.isEmpty())
                    scheduleDebugLines();
                // The append has to follow the emptiness test above, or no write would ever be
                // queued. The pair is kept in comparison order, so a descending key notes the
                // right row's text first.
                m_pendingLines.append({sa, sb});
                // Among texts with "#" no further key is looked at.
                if (sa.contains(QLatin1Char('#')))
                    return false;
                // Here sa has no "#". If sb has one, the result is -1 and sa goes first, as with
                // "li" against "#1".
                const int c = compareTexts(sa, sb, sortCaseSensitivity(), isSortLocaleAware());
                order = c < 0 ? Order::Less : (c > 0 ? Order::Greater : Order::Equal);
                break;
            }
            }
        }
        if (order == Order::Less)
            return true;
        if (order == Order::Greater)
            return false;
    }
    // Rows equal in every key, or no keys at all. This must be false for both argument orders, as
    // sorting algorithms require of a less-than.
    return false;
}

int ConversationListSortFilterProxyModel::compareTexts(const QString &a, const QString &b, Qt::CaseSensitivity cs,
                                                       bool localeAware)
{
    // Texts with "#" (names without a pinyin reading) go to the end, equal among themselves.
    const bool aLast = a.contains(QLatin1Char('#'));
    // "#1" against "li" gives 1, "li" against "#1" gives -1, and "#1" against "#2" gives 0.
    const bool bLast = b.contains(QLatin1Char('#'));
    if (aLast || bLast)
        return aLast && bLast ? 0 : (aLast ? 1 : -1);
    // cs has no effect on the locale-aware comparison.
    return localeAware ? a.localeAwareCompare(b) : a.compare(b, cs);
}

void ConversationListSortFilterProxyModel::scheduleDebugLines() const
{
    // Called from const overrides, while invokeMethod() and writeFilterLines() need a non-const
    // object. The queued connection delays the write until control is back in the event loop, so
    // one write takes the lines of a whole pass.
    auto *self = const_cast<ConversationListSortFilterProxyModel *>(this);
    QMetaObject::invokeMethod(
        self, [self] { self->writeFilterLines(); }, Qt::QueuedConnection);
}

bool ConversationListSortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_filterLines.isEmpty() && m_pendingLines.isEmpty())
        scheduleDebugLines();
    FilterLine line;
    line.row = sourceRow;
    if (sourceParent.isValid()) {
        // Turned into text at once, because a model index may no longer be valid when the log
        // formats the line.
        QDebug(&line.parent).nospace() << sourceParent;
    }
    if (!m_filterEnabled) {
        m_filterLines.append(line);
        return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
    }
    const QAbstractItemModel *source = sourceModel();
    if (!source) {
        m_filterLines.append(line);
        return true;
    }
    const QVariant value = source->data(source->index(sourceRow, 0, sourceParent), m_filterRole);
    line.withValue = true;
    line.value = value;
    line.role = m_filterRole;
    line.filterValue = m_filterValue;
    m_filterLines.append(line);
    // With a filter value of 1, a row holding 1 is hidden and a row holding 0 stays.
    return value != m_filterValue;
}

void ConversationListSortFilterProxyModel::writeFilterLines()
{
    if (m_filterLines.isEmpty() && m_pendingLines.isEmpty())
        return;
    // The lambda owns the lines and does not capture this, so it can still run after the proxy is
    // destroyed.
    TivoraLog::instance()->debugLater([lines = std::move(m_filterLines), compared = std::move(m_pendingLines)] {
        QString block;
        // The size is tested after a line has been added, so a block ends with the line that
        // brings it to 65536 characters or beyond. Passing true writes whatever remains.
        const auto flush = [&block](bool always) {
            // A list of tens of thousands of rows is written in blocks of bounded size, not held as one text.
            if (!block.isEmpty() && (always || block.size() >= kDebugBlockChars)) {
                qDebug().noquote() << block;
                block.clear();
            }
        };
        for (const FilterLine &line : lines) {
            QString text;
            {
                // The inner scope ends the debug stream before text is used.
                QDebug debug(&text);
                debug << "ConversationListSortFilterProxyModel::filterAcceptsRow: " << line.row;
                // An empty parent stands for an invalid index, so a default one is printed. A
                // stored parent is already debug text and is written without quotes.
                if (line.parent.isEmpty())
                    debug << QModelIndex();
                else
                    debug.noquote() << line.parent;
            }
            appendDebugLine(block, text);
            if (line.withValue) {
                QString values;
                QDebug(&values) << "ConversationListSortFilterProxyModel::filterAcceptsRow,var: " << line.value
                                << "role: " << line.role << ",value: " << line.filterValue;
                appendDebugLine(block, values);
            }
            flush(false);
        }
        for (const auto &pair : compared) {
            QString text;
            QDebug(&text) << "ConversationListSortFilterProxyModel::default:" << pair.first << pair.second;
            appendDebugLine(block, text);
            flush(false);
        }
        flush(true);
    });
    // A moved-from container is not guaranteed to be empty, and scheduling depends on both lists
    // being empty: a leftover line would keep the next pass from queuing its write.
    m_filterLines.clear();
    m_pendingLines.clear();
}
