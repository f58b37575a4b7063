#pragma once

// The fans-and-followings service; its lists and requests join this class later.

#include <QJsonArray>
#include <QObject>

class FansAttentionService : public QObject
{
    Q_OBJECT
public:
    // Created with no parent on the first call, on the GUI thread.
    static FansAttentionService *instance();

    // Declared for the merged-forward window while the service is built; they answer nothing yet.
    Q_INVOKABLE void getTransmitMsg(int transmitId);
    Q_INVOKABLE void getTransmitGroupMsg(int transmitId);

signals:
    void signalMergerMsg(QJsonArray jsonArray);

public slots:
    void slot_logout();

private:
    explicit FansAttentionService(QObject *parent = nullptr);
};
