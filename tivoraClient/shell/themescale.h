#pragma once

// The scale rate for the QML Theme singleton, which cannot import the module of AppCommon (its own).

#include "shell/appcommon.h"

#include <QObject>

class ThemeScale : public QObject
{
    Q_OBJECT
public:
    static ThemeScale *instance()
    {
        static ThemeScale *self = nullptr;
        if (!self)
            self = new ThemeScale;
        return self;
    }

    // AppCommon::getDpiRate().
    Q_INVOKABLE double getDpiRate() const { return AppCommon::instance()->getDpiRate(); }

private:
    ThemeScale() = default;
};
