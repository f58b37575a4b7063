#pragma once

#include "tivorainfrastructure_global.h"

#include <QObject>

// Tells the library's own objects that a user signed in or out; anyone may emit the signals.
class TIVORAINFRASTRUCTURE_EXPORT AccountEvents : public QObject
{
    Q_OBJECT
public:
    static AccountEvents *instance();

signals:
    void login();
    void logout();

private:
    AccountEvents() = default;
};
