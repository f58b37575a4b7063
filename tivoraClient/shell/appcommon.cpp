/*
 * Turns the screen's logical DPI into one of five scale rates and a user photo's name into an
 * address. The rate is worked out on request, and again when the screen that was primary at
 * construction changes its DPI, which goes out as screenDpiChanged. An address is built from the
 * server configuration, read anew for each name that is not empty, and photoSource passes it on to
 * the picture provider.
 */
#include "shell/appcommon.h"

#include "imageproviders/networkpictureprovider.h"
#include "tivorainfrastructure.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QX11Info>
#include <QtDebug>

AppCommon::AppCommon(QObject *parent)
    : QObject(parent)
    , m_screen(QGuiApplication::primaryScreen())
{
    if (m_screen)
        connect(m_screen, &QScreen::logicalDotsPerInchChanged, this, &AppCommon::slot_logicalDotsPerInchChanged);
}

AppCommon *AppCommon::instance()
{
    static AppCommon *self = nullptr;
    if (!self)
        self = new AppCommon;
    return self;
}

double AppCommon::rateOfDpi(double dpi)
{
    // 96 DPI is rate 1. 105 DPI (1.09) still stays at 1.0, 120 gives 1.25, and 240 (2.5) ends at
    // 2.0, the highest rate.
    const double x = dpi / 96.0;
    if (x < 1.1)
        return 1.0;
    if (x < 1.4)
        return 1.25;
    if (x < 1.6)
        return 1.5;
    if (x < 1.8)
        return 1.75;
    return 2.0;
}

double AppCommon::getDpiRate()
{
    // A screen that went away leaves the rate of an ordinary screen.
    QScreen *screen = QGuiApplication::primaryScreen();
    return rateOfDpi(screen ? screen->logicalDotsPerInch() : 96.0);
}

bool AppCommon::canShowTranslucentWindows()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return QX11Info::isCompositingManagerRunning();
    return true;
}

bool AppCommon::isSystemTrayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void AppCommon::slot_logicalDotsPerInchChanged(double dpi)
{
    emit screenDpiChanged(rateOfDpi(dpi));
}

QString AppCommon::photoSource(const QString &userPhoto)
{
    return NetworkPictureProvider::sourceFor(getUserPhotoPath(userPhoto));
}

QString AppCommon::getUserPhotoPath(QString userPhoto)
{
    qDebug() << "AppCommon::getUserPhotoPath:userPhoto" << userPhoto;
    if (userPhoto.isEmpty())
        return QStringLiteral("qrc:/images/ico_default_head.svg");

    const ServerConfig serverConfig = TivoraInfrastructure::instance()->getServerConfig();
    const QString &base = serverConfig.fileServerUrl;
    const QString &appId = serverConfig.appId;

    if (userPhoto.contains(QLatin1String("http")) || userPhoto.contains(QLatin1String("qrc:/")) ||
        userPhoto.contains(QLatin1String(":/")))
        return userPhoto;
    // An empty appId has to be caught here: every name contains it, and the removal below would
    // then take out each slash.
    if (!userPhoto.contains(QLatin1Char('/')) || appId.isEmpty() || !userPhoto.contains(appId))
        return base + QLatin1Char('/') + userPhoto;

    // With the appId "app1", "app1/head/a.png" becomes base + "/head/a.png". The removal works on
    // a copy, as the folder tests below still read userPhoto; they only decide whether the address
    // is logged.
    const QString photo = base + QLatin1Char('/') + QString(userPhoto).remove(appId + QLatin1Char('/'));
    if (!userPhoto.contains(serverConfig.headPortraitFolder) && !userPhoto.contains(serverConfig.albumFolder) &&
        !userPhoto.contains(QLatin1String("Dynamic")))
        qDebug() << "AppCommon::getUserPhotoPath:photo:" << photo;
    return photo;
}
