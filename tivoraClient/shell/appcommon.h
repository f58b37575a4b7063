#pragma once

// Process-wide facts the QML pages need and no page owns: the scale rate of the screen (every QML size is
// multiplied by it) and the address of a user photo as the servers name it.

#include <QObject>
#include <QString>

class QScreen;

class AppCommon : public QObject
{
    Q_OBJECT
public:
    // Created on first use, on the GUI thread; kept for the life of the process.
    static AppCommon *instance();

    // The rate of the primary screen's current logical DPI.
    Q_INVOKABLE double getDpiRate();
    // A photo name turned into an address an Image can show (see the rules in the source).
    Q_INVOKABLE QString getUserPhotoPath(QString userPhoto);
    // Whether the desktop shows the transparent parts of a window as transparent: on X11 only while a
    // compositing manager runs (without one they are drawn black), elsewhere always.
    Q_INVOKABLE bool canShowTranslucentWindows();
    // Whether the desktop has a notification area for the tray icon.
    Q_INVOKABLE bool isSystemTrayAvailable();
    // The source an Image shows the photo from: getUserPhotoPath's address, a web one through the network picture
    // provider (fetched to a file, decoded within the bound at the size shown).
    Q_INVOKABLE QString photoSource(const QString &userPhoto);

    // The scale rate of a logical DPI: 1.0, 1.25, 1.5, 1.75 or 2.0.
    static double rateOfDpi(double dpi);

signals:
    void screenDpiChanged(double rate);

private slots:
    void slot_logicalDotsPerInchChanged(double dpi);

private:
    explicit AppCommon(QObject *parent = nullptr);

    QScreen *m_screen = nullptr;
};
