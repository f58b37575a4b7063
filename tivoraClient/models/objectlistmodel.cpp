/*
 * Lists QObject pointers and hands them to views under a single role. append and prepend, with
 * their slots, end in insert(), and the removals end in removeFirst(); both change the list
 * between Qt's row notifications while holding the mutex. The model does not delete its objects by
 * default: clear(), reset(), replace() and the destructor only drop pointers, while clear_free()
 * and signal_remove_free also destroy the objects. State lives in ObjectListModelPrivate, which
 * the model creates and deletes.
 */
#include "models/objectlistmodel.h"

#include "log/tivoralog.h"

#include <QMutexLocker>
#include <QPointer>
#include <QRecursiveMutex>
#include <QSet>
#include <QtDebug>

class ObjectListModelPrivate
{
public:
    explicit ObjectListModelPrivate(ObjectListModel *q)
        : q_ptr(q)
    {}

    void init()
    {
        // Empties the roles too, so entries have to be added after this call, as the constructor
        // does.
        roles.clear();
        objectList.clear();
        // A second call keeps the existing mutex instead of leaking it or replacing one that may
        // be held.
        if (!mutex)
            mutex = new QRecursiveMutex;
    }

    ObjectListModel *q_ptr;
    QHash<int, QByteArray> roles;
    QList<QObject *> objectList;
    // Recursive: views attached with direct connections react to row notifications inside the lock.
    QRecursiveMutex *mutex = nullptr;
};

ObjectListModel::ObjectListModel(QObject *parent)
    : QAbstractListModel(parent)
    , d_ptr(new ObjectListModelPrivate(this))
{
    d_ptr->init();
    d_ptr->roles[ObjectModelRole] = "objectModelRole";
    // Emitting these signals on the model's thread runs the slot directly; from another thread the
    // change is queued onto the model's thread.
    connect(this, &ObjectListModel::signal_remove, this, &ObjectListModel::slot_remove);
    connect(this, &ObjectListModel::signal_remove_free, this, &ObjectListModel::slot_remove_free);
    connect(this, &ObjectListModel::signal_append, this, &ObjectListModel::slot_append);
    connect(this, &ObjectListModel::signal_prepend, this, &ObjectListModel::slot_prepend);
}

ObjectListModel::~ObjectListModel()
{
    qDebug() << "ObjectListModel::~ObjectListModel()";
    // Only the pointers go; the listed objects live on. The mutex is deleted before the private
    // object, which holds the only pointer to it.
    d_ptr->objectList.clear();
    d_ptr->roles.clear();
    delete d_ptr->mutex;
    delete d_ptr;
}

int ObjectListModel::rowCount(const QModelIndex &parent) const
{
    // A list has rows under the root only.
    return parent.isValid() ? 0 : d_ptr->objectList.size();
}

int ObjectListModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant ObjectListModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    // An invalid index has row -1 and fails here too. Other roles, Qt::DisplayRole among them,
    // give an empty variant.
    if (row < 0 || row >= d_ptr->objectList.size() || role != ObjectModelRole)
        return QVariant();
    return QVariant::fromValue(d_ptr->objectList.at(row));
}

bool ObjectListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int row = index.row();
    if (row < 0 || row >= d_ptr->objectList.size() || role != ObjectModelRole)
        return false;
    QMutexLocker locker(d_ptr->mutex);
    // A variant without a QObject pointer stores null in the row. The object listed there before
    // is not deleted.
    d_ptr->objectList[row] = value.value<QObject *>();
    return true;
}

Qt::ItemFlags ObjectListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return QAbstractListModel::flags(index);
}

QHash<int, QByteArray> ObjectListModel::roleNames() const
{
    return d_ptr->roles;
}

void ObjectListModel::insert(int index, QObject *object)
{
    // An index equal to the size is allowed and appends: with 3 objects, 0 to 3 are accepted.
    if (index < 0 || index > d_ptr->objectList.size())
        return;
    QMutexLocker locker(d_ptr->mutex);
    beginInsertRows(QModelIndex(), index, index);
    d_ptr->objectList.insert(index, object);
    endInsertRows();
}

void ObjectListModel::append(QObject *object)
{
    qDebug() << "ObjectListModel::append objectList.size():" << d_ptr->objectList.size();
    insert(d_ptr->objectList.size(), object);
}

// Adds all objects with one row notification, so views lay out once and not once per object.
void ObjectListModel::appendAll(const QList<QObject *> &objects)
{
    if (objects.isEmpty())
        return;
    const int first = d_ptr->objectList.size();
    // The lambda captures two numbers and nothing of the model, so it does not matter when it
    // runs. With 5 objects listed and 3 added it logs the sizes 5, 6 and 7, as three append()
    // calls would.
    TivoraLog::instance()->debugLater([first, count = objects.size()] {
        QString block;
        for (int size = first; size < first + count; ++size) {
            if (size > first)
                block += QLatin1Char('\n');
            block += QStringLiteral("ObjectListModel::append objectList.size(): %1").arg(size);
        }
        qDebug().noquote() << block;
    });
    QMutexLocker locker(d_ptr->mutex);
    // The last row is inclusive: 3 objects added to 5 take rows 5 to 7. The early return for an
    // empty list keeps last from falling below first.
    beginInsertRows(QModelIndex(), first, first + objects.size() - 1);
    d_ptr->objectList.append(objects);
    endInsertRows();
}

void ObjectListModel::prepend(QObject *object)
{
    insert(0, object);
}

void ObjectListModel::replace(int index, QObject *object)
{
    if (index < 0 || index >= d_ptr->objectList.size())
        return;
    QMutexLocker locker(d_ptr->mutex);
    // Announced as a removal and an insertion, not as changed data, so views drop the old row and
    // build a new one. In between, the list is one shorter, and views reacting to the removal see
    // it that way.
    beginRemoveRows(QModelIndex(), index, index);
    d_ptr->objectList.removeAt(index);
    endRemoveRows();
    beginInsertRows(QModelIndex(), index, index);
    d_ptr->objectList.insert(index, object);
    endInsertRows();
}

void ObjectListModel::reset(QList<QObject *> list)
{
    QMutexLocker locker(d_ptr->mutex);
    // A reset makes views discard all they know of the rows, including selections and persistent
    // indexes. The previous objects are not deleted.
    beginResetModel();
    d_ptr->objectList = list;
    endResetModel();
}

void ObjectListModel::clear()
{
    QMutexLocker locker(d_ptr->mutex);
    beginResetModel();
    d_ptr->objectList.clear();
    endResetModel();
}

// Destroys the listed objects as well as clearing the list, so pointers to them held elsewhere
// become invalid.
void ObjectListModel::clear_free()
{
    QMutexLocker locker(d_ptr->mutex);
    beginResetModel();
    // A pointer listed twice is deleted once; an object that went with an earlier one (its parent) is not
    // deleted again.
    QList<QPointer<QObject>> owned;
    QSet<QObject *> seen;
    for (QObject *object : qAsConst(d_ptr->objectList)) {
        if (object && !seen.contains(object)) {
            seen.insert(object);
            owned.append(object);
        }
    }
    // The objects are deleted at once. If a parent and its child are both listed, deleting the
    // parent also destroys the child; its QPointer then reads null, and deleting null does
    // nothing.
    for (const QPointer<QObject> &object : qAsConst(owned))
        delete object.data();
    d_ptr->objectList.clear();
    endResetModel();
}

QObject *ObjectListModel::at(int index)
{
    if (index < 0 || index >= d_ptr->objectList.size())
        return nullptr;
    QMutexLocker locker(d_ptr->mutex);
    return d_ptr->objectList.at(index);
}

int ObjectListModel::cnt()
{
    return d_ptr->objectList.size();
}

QList<QObject *> &ObjectListModel::objectList()
{
    // Gives the caller the list itself, not a copy. Changes made through this reference take no
    // lock and tell the views nothing.
    return d_ptr->objectList;
}

bool ObjectListModel::contains(QObject *object)
{
    return d_ptr->objectList.contains(object);
}

void ObjectListModel::remove(QObject *object)
{
    removeFirst(object, false);
}

void ObjectListModel::slot_remove(QObject *object)
{
    remove(object);
}

void ObjectListModel::slot_remove_free(QObject *object)
{
    removeFirst(object, true);
}

// Takes out the first row that lists the object; further rows with the same pointer stay. The flag
// decides whether the object is also destroyed, and which name the log shows.
void ObjectListModel::removeFirst(QObject *object, bool free)
{
    const char *const name = free ? "ObjectListModel::slot_remove_free" : "ObjectListModel::remove";
    QMutexLocker locker(d_ptr->mutex);
    const int index = d_ptr->objectList.indexOf(object);
    qDebug() << name << "d_ptr->objectList.count()0:" << d_ptr->objectList.size();
    qDebug() << name << "index:" << index;
    // Not listed: nothing is removed, and the object is not destroyed even when free is set.
    if (index < 0)
        return;
    qDebug() << name << "d_ptr->objectList.count()1:" << d_ptr->objectList.size();
    beginRemoveRows(QModelIndex(), index, index);
    // The row is taken out before the check below, because otherwise contains() would find this
    // very row. deleteLater() puts the destruction off until the event loop runs, so the object
    // still exists while views handle endRemoveRows().
    QObject *removed = d_ptr->objectList.takeAt(index);
    // Another row may still list the same object: it must stay valid for that row.
    if (free && removed && !d_ptr->objectList.contains(removed))
        removed->deleteLater();
    endRemoveRows();
    qDebug() << name << "d_ptr->objectList.count()2:" << d_ptr->objectList.size();
}

void ObjectListModel::slot_append(QObject *object)
{
    append(object);
}

void ObjectListModel::slot_prepend(QObject *object)
{
    prepend(object);
}
