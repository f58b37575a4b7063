/*
 * Passes thumbnail extraction on to the video player library and formats lengths as clock text,
 * both through one shared object.
 */
#include "utils/videoutil.h"

#include "platform/videoplayer/libvideoplayer.h"
#include "tivorainfrastructure.h"

#include <QDir>
#include <QFileInfo>

VideoUtil::VideoUtil(QObject *parent)
    : QObject(parent)
{}

VideoUtil *VideoUtil::instance()
{
    // Built on the first call and never deleted, so it stays usable while other static objects are
    // destroyed.
    static VideoUtil *const self = new VideoUtil;
    return self;
}

bool VideoUtil::getVideoThumb(QString videoPath, QString thumbnailPath, qint64 &duration)
{
    TivoraInfrastructure::makeDataFolder(QFileInfo(thumbnailPath).absolutePath());
    return LibVideoPlayer().getVidoeThumbnail(videoPath, thumbnailPath, duration);
}

QString VideoUtil::formatVideoDuration(qint64 seconds)
{
    const qint64 total = qMax<qint64>(0, seconds);
    const QChar zero(QLatin1Char('0'));
    // 3725 seconds give 1 hour, 125 / 60 = 2 minutes and 5 seconds: "01:02:05".
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600, 2, 10, zero)
        .arg((total % 3600) / 60, 2, 10, zero)
        .arg(total % 60, 2, 10, zero);
}
