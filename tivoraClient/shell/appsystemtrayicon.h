#pragma once

// The client in the desktop's notification area: the icon with the product name (and after login the user's
// name) as tooltip, a menu to open the main panel or exit, a click that brings the main window back, and the
// unread-message flashing: while AppBackstageEvents::isStopTaskbarFlashing is false the icon blinks and the
// main window's taskbar entry is alerted at every tick. After login the window icon becomes the user's photo.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QQuickView>
#include <QQuickWindow>
#include <QSystemTrayIcon>

class QTimer;
class AppSystemTrayIconPrivate;

// The tray icon itself; it only traces the events it receives.
class MySystemTrayIcon : public QSystemTrayIcon
{
    Q_OBJECT
public:
    using QSystemTrayIcon::QSystemTrayIcon;

protected:
    bool event(QEvent *e) override;
};

class AppSystemTrayIcon : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // Created on first use, on the GUI thread; kept for the life of the process.
    static AppSystemTrayIcon *instance();
    ~AppSystemTrayIcon() override;

    // Builds the icon, its menu and the flashing timer for the main window. Called once, when the desktop
    // has a notification area.
    void init(QQuickWindow *mainWindow);

    // What one flashing tick does, from the flashing flag and whether the blank image is showing.
    struct FlashStep
    {
        enum Icon
        {
            KeepIcon,
            NormalIcon,
            BlankIcon
        };
        bool alertTaskbar = false;
        Icon icon = KeepIcon;
        bool blankShown = false; // after the tick
    };
    static FlashStep flashStep(bool isStopTaskbarFlashing, bool blankShown);

    // The tray icon, or null before init().
    QSystemTrayIcon *trayIcon() const;

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

public slots:
    void slot_logout();
    void slot_login();

private slots:
    void slot_changeIcon();
    void slot_systemTrayIconActivated(QSystemTrayIcon::ActivationReason activationReason);
    void slot_closingMsgBox();
    void slot_exitAction();

private:
    explicit AppSystemTrayIcon(QObject *parent = nullptr);

    AppSystemTrayIconPrivate *d;
    QPointer<QQuickWindow> m_mainWindow;
    bool m_isMsgBoxShown = false;
    bool m_isExitRequested = false;
};

// A small QML view tied to a parent window, with a timer of its own; reports when it closes.
class AppTrayIconMessageBox : public QQuickView
{
    Q_OBJECT
public:
    explicit AppTrayIconMessageBox(QWindow *parent);
    ~AppTrayIconMessageBox() override;

signals:
    void closed();

private:
    QTimer *m_timer;
};
