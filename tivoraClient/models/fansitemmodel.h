#pragma once

// The list model of the fans and followings lists; QML reads only its role enumeration. Its rows and roles join it with
// the contact pages; until then it is empty.

#include <QAbstractListModel>

class FansItemModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit FansItemModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
