#include "setting/settingservice.h"

#include <QtDebug>

SettingService::SettingService(QObject *parent)
    : QObject(parent)
{}

SettingService *SettingService::instance()
{
    static SettingService *self = nullptr;
    if (!self)
        self = new SettingService;
    return self;
}

void SettingService::openSetSysGui()
{
    qWarning() << "SettingService::openSetSysGui: the settings window is not part of this client yet";
}
