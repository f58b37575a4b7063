#include "upgrade/clientupgrade.h"

#include "log/tivoralog.h"

#include <QMetaObject>
#include <QtDebug>

ClientUpgrade::ClientUpgrade(QObject *parent)
    : QObject(parent)
{}

ClientUpgrade *ClientUpgrade::instance()
{
    static ClientUpgrade *self = nullptr;
    if (!self)
        self = new ClientUpgrade;
    return self;
}

void ClientUpgrade::checkAppVersion(bool isSkipIgnoreVersion)
{
    qDebug() << "ClientUpgrade::checkAppVersion: no version source in this client yet; the check is skipped"
             << isSkipIgnoreVersion;
    // Answer after the caller has finished setting up, as a real check would.
    QMetaObject::invokeMethod(this, &ClientUpgrade::skipAppVersionResult, Qt::QueuedConnection);
}

void ClientUpgrade::qml_log(QString log)
{
    TVLOG_INFO(QStringLiteral("qml"), log);
}
