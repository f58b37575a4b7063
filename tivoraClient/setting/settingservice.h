#pragma once

// The settings service as far as the shell reaches it: opening the settings window and the Enter-sends
// choice of the chat input. The settings themselves join this class later.

#include <QObject>

class SettingService : public QObject
{
    Q_OBJECT
public:
    // Created with no parent on the first call, on the GUI thread.
    static SettingService *instance();

    Q_INVOKABLE void openSetSysGui();
    // Whether Enter alone sends a message; Enter sends until the user chooses otherwise.
    Q_INVOKABLE bool isUserEnterSendMessage() const { return true; }

signals:
    // The user is to be logged out (also when the pipeline server refused the login).
    void signalLogout();

private:
    explicit SettingService(QObject *parent = nullptr);
};
