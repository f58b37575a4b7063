#pragma once

// The list model of the users found by a search; QML reads only its role enumeration. Its rows and roles join it with
// the contact pages; until then it is empty.

#include <QAbstractListModel>

class SearchContactModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit SearchContactModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
