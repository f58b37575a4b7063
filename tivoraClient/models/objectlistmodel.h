#pragma once

// The client's list model of QObject items: message lists, the notification list and other lists of model
// objects. It stores pointers only and owns none of the items; only clear_free() and slot_remove_free()
// delete them. The same pointer may be listed twice, and null may be listed.
//
// Every change runs on the model's thread. Code on other threads emits signal_append, signal_prepend,
// signal_remove or signal_remove_free; the automatic connection carries the call to the model's thread. An
// object handed over that way must live in the model's thread already.

#include <QAbstractListModel>
#include <QList>

class ObjectListModelPrivate;

class ObjectListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles
    {
        ObjectModelRole = Qt::UserRole + 1, // "objectModelRole": the item's QObject*
    };

    explicit ObjectListModel(QObject *parent = nullptr);
    ~ObjectListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Replaces the row's pointer without telling the views and without freeing the previous object.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // index may be 0..count; other values change nothing.
    void insert(int index, QObject *object);
    void append(QObject *object);
    // The objects at the end in one insertion, as append() one by one would leave them; their append lines go
    // to the debug stream as one block.
    void appendAll(const QList<QObject *> &objects);
    void prepend(QObject *object);
    // Puts object in place of row index (0..count-1); the previous object is not freed.
    void replace(int index, QObject *object);
    void reset(QList<QObject *> list);
    // Empties the list; the objects stay alive.
    void clear();
    // Empties the list and deletes every listed object once, at once.
    void clear_free();
    QObject *at(int index);
    int cnt();
    // The list itself, for the owning service to iterate; no lock, no notification.
    QList<QObject *> &objectList();
    bool contains(QObject *object);
    // Removes the first row listing object; the object is not freed.
    void remove(QObject *object);

signals:
    void signal_remove(QObject *object);
    void signal_remove_free(QObject *object);
    void signal_append(QObject *object);
    void signal_prepend(QObject *object);

private slots:
    void slot_remove(QObject *object);
    // As remove(), and deletes the object later on its own thread, unless another row still lists it.
    void slot_remove_free(QObject *object);
    void slot_append(QObject *object);
    void slot_prepend(QObject *object);

private:
    // Removes the first row listing object; with free, deletes the object later unless still listed.
    void removeFirst(QObject *object, bool free);

    ObjectListModelPrivate *d_ptr;
};
