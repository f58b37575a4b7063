#pragma once

// The installation behind the installer's dialog: copies the client from the "Release_Dev" folder beside
// the installer into the installation folder, then creates its shortcuts, autostart entry, settings key
// and uninstall entry.

#include "platform/instancelock/instancelock.h"

#include <QObject>
#include <QString>

#include <memory>

class SetupThread;

class SetupStateClass : public QObject
{
    Q_OBJECT

public:
    enum SetupState
    {
        NoState = 0,
        Installing = 1,
        InstallSuccess = 2,
        InstallFail = 3,
    };
    Q_ENUM(SetupState)
};

class SetUp : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString setupPath READ setupPath WRITE setSetupPath NOTIFY setupPathChanged)
    Q_PROPERTY(
        int progressBarMaxValue READ progressBarMaxValue WRITE setProgressBarMaxValue NOTIFY progressBarMaxValueChanged)
    Q_PROPERTY(int progressBarValue READ progressBarValue WRITE setProgressBarValue NOTIFY progressBarValueChanged)
    Q_PROPERTY(int setupState READ setupState WRITE setSetupState NOTIFY setupStateChanged)
    Q_PROPERTY(QString setupError READ setupError WRITE setSetupError NOTIFY setupErrorChanged)

public:
    explicit SetUp(QObject *parent = nullptr);
    // Waits for the copy, which stops before its next file.
    ~SetUp() override;

    // Starts the installation; only the first call does anything. While another installer holds the
    // lock (or the lock cannot be taken), a folder that cannot be made or a package without the client
    // program, it ends in InstallFail with the reason in setupError, before anything is written.
    void install();
    // Starts the installed client without arguments and ends the event loop with 0.
    void exitAndStartApp();
    // Ends the event loop with 0.
    void exitApp();

    void setAutoStart(bool autoStart) { m_autoStart = autoStart; }
    bool autoStart() const { return m_autoStart; }
    void setDesktopShortcut(bool desktopShortcut) { m_desktopShortcut = desktopShortcut; }
    bool desktopShortcut() const { return m_desktopShortcut; }
    // The folder that holds "Release_Dev": the installer program's folder unless set.
    void setProgramFolder(const QString &folder) { m_programFolder = folder; }

    QString setupPath() const { return m_setupPath; }
    void setSetupPath(const QString &path);
    int progressBarMaxValue() const { return m_progressBarMaxValue; }
    void setProgressBarMaxValue(int value);
    int progressBarValue() const { return m_progressBarValue; }
    void setProgressBarValue(int value);
    int setupState() const { return m_setupState; }
    void setSetupState(int state);
    QString setupError() const { return m_setupError; }
    void setSetupError(const QString &error);

signals:
    void setupPathChanged(QString setupPath);
    void progressBarMaxValueChanged(int progressBarMaxValue);
    void progressBarValueChanged(int progressBarValue);
    void setupStateChanged(int setupState);
    void setupErrorChanged(QString setupError);

private slots:
    void slot_process(int percent, QString str);
    void slot_over(bool isSuccess);

private:
    void fail(const QString &error);
    void registerInstallation();

    QString m_setupPath;
    int m_progressBarMaxValue = 0;
    int m_progressBarValue = 0;
    int m_setupState = SetupStateClass::NoState;
    QString m_setupError;
    QString m_configuredPath;
    bool m_autoStart = false;
    bool m_desktopShortcut = false;
    bool m_firstCall = true;
    QString m_programFolder;
    tivora::platform::InstanceLock m_instanceLock;
    std::unique_ptr<SetupThread> m_thread;
};
