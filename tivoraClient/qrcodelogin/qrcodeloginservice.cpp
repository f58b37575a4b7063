#include "qrcodelogin/qrcodeloginservice.h"

QRCodeLoginService::QRCodeLoginService(QObject *parent)
    : QObject(parent)
{}

QRCodeLoginService *QRCodeLoginService::instance()
{
    static QRCodeLoginService *self = nullptr;
    if (!self)
        self = new QRCodeLoginService;
    return self;
}
