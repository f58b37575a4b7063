#pragma once

// The rows of the fans list or of the followings list: one user each, kept sorted by name (QString's <, so
// code-unit order, upper case before lower case). GUI thread only; the model has no lock.

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

struct FansItem
{
    int userId = 0;
    QString userName;
    QString userPhoto; // as the server gives it; the row turns it into a shown path
};

class FansItemModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // The name and photo roles share their numbers with Qt's display and decoration roles.
    enum FansItemRole
    {
        UserIdRole = Qt::UserRole,
        UserNameRole = 0,
        UserPhotoRole = 1
    };
    Q_ENUM(FansItemRole)

    explicit FansItemModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Inserts before the first row whose name is not less than userName, so the newest of equal names comes first.
    Q_INVOKABLE void append(int userId, QString userName, QString userPhoto);
    // Replaces a row in place (no re-sorting); a row outside the list changes nothing.
    Q_INVOKABLE void set(int row, int userId, QString userName, QString userPhoto);
    // A row outside the list changes nothing.
    Q_INVOKABLE void remove(int row);

    // Removes every row in one step; an empty model emits nothing.
    void clear();
    bool contains(int userId) const;

private:
    QList<FansItem> m_items;
};
