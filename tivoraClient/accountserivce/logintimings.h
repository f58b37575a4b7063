#pragma once

// Every timing of the login in one place; the login panels read them too. Tests shorten them, production uses
// these values.

#include <QObject>

class LoginTimings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int qrPollIntervalMs MEMBER qrPollIntervalMs CONSTANT)
    Q_PROPERTY(int qrRefreshIntervalMs MEMBER qrRefreshIntervalMs CONSTANT)
    Q_PROPERTY(int confirmWaitMs MEMBER confirmWaitMs CONSTANT)
public:
    int webRequestTimeoutMs = 8000;   // pcLogin, the login report, the public-IP lookup and a new QR code
    int qrStatusTimeoutMs = 2000;     // one poll of the QR-code login state
    int qrPollIntervalMs = 1500;      // the panels poll the login state this often
    int qrRefreshIntervalMs = 300000; // the QR-code panel fetches a fresh code this often
    int confirmWaitMs = 300000;       // the shortcut panel waits this long for the phone's confirmation
    int loginTimeoutMs = 60000;       // an engine login not completed by then is ended as failed

    // Created on first use; QML reads the same object.
    static LoginTimings *instance()
    {
        static LoginTimings *timings = new LoginTimings;
        return timings;
    }

private:
    LoginTimings() = default;
};
