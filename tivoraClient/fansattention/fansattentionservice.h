#pragma once

// The fans-and-followings service; its lists and requests join this class later.

#include <QObject>

class FansAttentionService : public QObject
{
    Q_OBJECT
public:
    // Created with no parent on the first call, on the GUI thread.
    static FansAttentionService *instance();

public slots:
    void slot_logout();

private:
    explicit FansAttentionService(QObject *parent = nullptr);
};
