#pragma once

// The list model of the friend applications; QML reads only its role enumeration. Its rows and roles join it with the
// contact pages; until then it is empty.

#include <QAbstractListModel>

class NewFriendItemModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit NewFriendItemModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
