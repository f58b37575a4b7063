#pragma once

// The uninstaller's work behind its page: removes the client's settings key, its uninstall entry and
// the shortcuts that the installer made. The installed files and the autostart entry stay.

#include "platform/instancelock/instancelock.h"

#include <QObject>
#include <QString>

class UninstallStateClass : public QObject
{
    Q_OBJECT

public:
    enum UninstallState
    {
        NoState = 0,
        Uninstalling = 1,
        UninstallSuccess = 2,
        UninstallFail = 3,
    };
    Q_ENUM(UninstallState)
};

class UninstallService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        int progressBarMaxValue READ progressBarMaxValue WRITE setProgressBarMaxValue NOTIFY progressBarMaxValueChanged)
    Q_PROPERTY(int progressBarValue READ progressBarValue WRITE setProgressBarValue NOTIFY progressBarValueChanged)
    Q_PROPERTY(int uninstallState READ uninstallState WRITE setUninstallState NOTIFY uninstallStateChanged)
    Q_PROPERTY(QString uninstallError READ uninstallError WRITE setUninstallError NOTIFY uninstallErrorChanged)

public:
    explicit UninstallService(QObject *parent = nullptr);

    // The uninstallation; only the first call does anything. While another uninstaller runs, nothing is
    // removed and the state becomes UninstallFail with the reason in uninstallError.
    Q_INVOKABLE void uninstall();

    int progressBarMaxValue() const { return m_progressBarMaxValue; }
    void setProgressBarMaxValue(int value);
    int progressBarValue() const { return m_progressBarValue; }
    void setProgressBarValue(int value);
    int uninstallState() const { return m_uninstallState; }
    void setUninstallState(int state);
    QString uninstallError() const { return m_uninstallError; }
    void setUninstallError(const QString &error);

signals:
    void progressBarMaxValueChanged(int progressBarMaxValue);
    void progressBarValueChanged(int progressBarValue);
    void uninstallStateChanged(int uninstallState);
    void uninstallErrorChanged(QString uninstallError);

private:
    int m_progressBarMaxValue = 0;
    int m_progressBarValue = 0;
    int m_uninstallState = UninstallStateClass::NoState;
    QString m_uninstallError;
    bool m_firstCall = true;
    tivora::platform::InstanceLock m_instanceLock;
};

// Registers UninstallService and UninstallStateClass in "TivoraService" 1.0 and makes the page and its
// images available.
void registerUninstallerTypes();
