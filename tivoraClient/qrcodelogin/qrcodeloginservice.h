#pragma once

// The QR-code login service; the code, its refresh and the scan join this class later.

#include <QObject>

class QRCodeLoginService : public QObject
{
    Q_OBJECT
public:
    // Created with no parent on the first call, on the GUI thread.
    static QRCodeLoginService *instance();

private:
    explicit QRCodeLoginService(QObject *parent = nullptr);
};
