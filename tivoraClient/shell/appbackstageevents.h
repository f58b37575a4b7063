#pragma once

// The background state of the client that no single page owns: the network state and the reconnecting
// indicator, whether the network-error banner is closed, whether the tray and taskbar flash, whether the main
// window is active, the progress of the data initialisation after a login, requests to open or close the
// drawer and the main window's dialog, and the questionnaire flag.
//
// Lives on the GUI thread. Engine threads reach it only through initProgressBarValue (queued) or queued
// calls of its slots.

#include <QHostInfo>
#include <QObject>
#include <QString>
#include <QVariant>

class AppBackstageEvents : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isOnline READ isOnline WRITE setIsOnline NOTIFY isOnlineChanged)
    Q_PROPERTY(bool isStopTaskbarFlashing READ isStopTaskbarFlashing WRITE setIsStopTaskbarFlashing NOTIFY
                   isStopTaskbarFlashingChanged)
    Q_PROPERTY(bool isActiveOfMainWindow READ isActiveOfMainWindow WRITE setIsActiveOfMainWindow NOTIFY
                   isActiveOfMainWindowChanged)
    Q_PROPERTY(bool reConnection READ reConnection WRITE setReConnection NOTIFY isReConnetionChanged)
    Q_PROPERTY(bool isClose READ isClose WRITE setIsClose NOTIFY isCloseChanged)
public:
    // Created on first use, on the GUI thread; kept for the life of the process.
    static AppBackstageEvents *instance();

    bool isOnline() const { return m_isOnline; }
    bool isStopTaskbarFlashing() const { return m_isStopTaskbarFlashing; }
    bool isActiveOfMainWindow() const { return m_isActiveOfMainWindow; }
    bool reConnection() const { return m_reConnection; }
    bool isClose() const { return m_isClose; }

    // One host lookup of the deployment's web API host; its answer sets the online flag. Called once at start.
    void startNetworkProbe();

    bool getIsAutoReconnected() const { return m_isAutoReconnected; }
    void setIsAutoReconnected(bool isAutoReconnected) { m_isAutoReconnected = isAutoReconnected; }
    // A logout: the next login's main page waits behind its mask until that login's first load is over.
    void endLogin()
    {
        m_isAutoReconnected = false;
        m_isInitLoaded = false;
    }

    Q_INVOKABLE void updateConnetionStatus(bool connetionStatus);
    Q_INVOKABLE void setIsClose(bool isClose);
    Q_INVOKABLE void setQuestionnaireStatus();
    Q_INVOKABLE bool getQuestionnaireStatus();
    Q_INVOKABLE bool getIsInitLoaded() const { return m_isInitLoaded; }
    Q_INVOKABLE void openDrawer(QString url, QVariant args);
    Q_INVOKABLE void closeDrawer();
    Q_INVOKABLE void minMainWindow();
    Q_INVOKABLE void maxMainWindow();
    Q_INVOKABLE void openMainWindowDialog(QString url, QVariant args, int width, int height);
    Q_INVOKABLE void closeMainWindowDialog();

    // The first group list after a login has not arrived yet: set by the conversation service's logout,
    // tested and cleared by the group list's completion.
    bool isDataInitPending = true;

    // The questionnaire file: "Questionnaire.ini" in the program's folder.
    static QString questionnaireFilePath();

signals:
    void dataInitProgressBarValue(int value, QString text);
    // May be emitted from any thread; reaches slot_initProgressBarValue on the GUI thread.
    void initProgressBarValue(int value, QString text);
    void dataInitOver();
    void showMainWindow();
    void isOnlineChanged();
    void isStopTaskbarFlashingChanged(bool isStopTaskbarFlashing);
    void isActiveOfMainWindowChanged(bool isActiveOfMainWindow);
    void isReConnetionChanged();
    void isCloseChanged();
    void signal_openDrawer(QString url, QVariant args);
    void signal_closeDrawer();
    void signal_minMainWindow();
    void signal_maxMainWindow();
    void signal_openDialog(QString url, QVariant args, int width, int height);
    void signal_closeDialog();

public slots:
    void setIsStopTaskbarFlashing(bool isStopTaskbarFlashing);
    void setIsActiveOfMainWindow(bool isActiveOfMainWindow);
    void setIsOnline(bool isOnline);
    void lookedUpHost(QHostInfo host);
    // Stores the value without a change signal; updateConnetionStatus() is the notifying form.
    void setReConnection(bool reConnection);
    void slot_initProgressBarValue(int value, QString text);

private:
    explicit AppBackstageEvents(QObject *parent = nullptr);

    // The online flag before the first probe answer or engine report: assume a network until told otherwise,
    // so the start does not flash an offline warning.
    bool m_isOnline = true;
    bool m_isAutoReconnected = false;
    bool m_isStopTaskbarFlashing = false;
    bool m_isActiveOfMainWindow = false;
    bool m_reConnection = false;
    bool m_isClose = true;
    int m_reportCounter = 0;
    bool m_isInitLoaded = false;
#ifdef TIVORA_PATRONDESK
    // --- the customer-service desk: the offline-message synchronisation's share of the progress ---
public:
    int currentProgressBarValue() const
    {
        return m_currentProgressBarValue;
    }

public slots:
    // Halves what is left to 100 (the count is not read); shown as "正在同步离线消息" until the first data
    // initialisation completed, only stored after it.
    void slot_getOfflineProgressMsgCount(int msgCount);

private:
    int m_currentProgressBarValue = 0;
#endif
};
