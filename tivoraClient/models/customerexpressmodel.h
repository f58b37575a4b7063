#pragma once

// The current user's custom stickers, one ExpressItem per sticker keyed by originalMD5, shown through
// ExpressTopProxyModel. Everything runs on the GUI thread: the append signals are queued even there, the
// others reach it through automatic connections.

#include "models/expressitem.h"

#include <QAbstractListModel>
#include <QMutex>
#include <QVariant>

#include <functional>

class CustomerExpressModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles
    {
        FaceIdRole = Qt::UserRole + 1, // 257
        FaceNameRole,                  // 258
        ThumbUrlRole,                  // 259
        OriginalUrlRole,               // 260
        ThumbMD5Role,                  // 261
        OriginalMD5Role,               // 262
        LocalThumbUrlRole,             // 263
        LocalOriginalUrlRole,          // 264
        WidthRole,                     // 265
        HeightRole,                    // 266
        TopRole,                       // 267
        DelFlagRole,                   // 268
        TypeRole,                      // 269
    };

    explicit CustomerExpressModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Appends without looking for a listed originalMD5.
    Q_INVOKABLE void append(ExpressItem item);
    bool isExist(QString originalMD5);
    QList<ExpressItem> getExpressList();

signals:
    // Each appends only stickers whose originalMD5 is not listed yet.
    void signal_append(ExpressItem item);
    void signal_append(QList<ExpressItem> item);
    void signal_remove(int faceId);
    void signal_remove(QString orignalMD5);
    void signal_update(ExpressItem item);
    void signal_update(QString orignalMD5, int role, QVariant var);
    void signal_clear();

    void update_finished(int role = 0);
    void append_finished();
    void remove_finished();

private slots:
    void slot_append(ExpressItem item);
    void slot_append(QList<ExpressItem> items);
    void slot_remove(int faceId);
    void slot_remove(QString orignalMD5);
    void slot_update(ExpressItem item);
    void slot_update(QString orignalMD5, int role, QVariant var);
    void slot_clear();

private:
    void removeFirst(const std::function<bool(const ExpressItem &)> &matches);

    QList<ExpressItem> m_expressItems;
    QMutex m_mutex;
};
