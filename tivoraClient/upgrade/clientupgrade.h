#pragma once

// The client's self-upgrade as far as the shell reaches it: the version check that the login page waits for,
// its results and the QML log line. Fetching, downloading and installing versions join this class later;
// until then the check reports that it was skipped.

#include <QJsonObject>
#include <QObject>
#include <QString>

class ClientUpgrade : public QObject
{
    Q_OBJECT
public:
    // Created with no parent on the first call, on the GUI thread.
    static ClientUpgrade *instance();

    // Starts the version check; its answer is one of the signals below, delivered later on the GUI thread.
    // isSkipIgnoreVersion false offers again a version the user chose to skip.
    Q_INVOKABLE void checkAppVersion(bool isSkipIgnoreVersion = true);
    // Writes the text to the client log.
    Q_INVOKABLE void qml_log(QString log);

signals:
    void checkAppVersionResult(QJsonObject jsonObject);
    void skipAppVersionResult();
    void toDownloadUpgradePackage(QJsonObject jsonObject);

private:
    explicit ClientUpgrade(QObject *parent = nullptr);
};
