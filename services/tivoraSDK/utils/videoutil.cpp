/*
 * Splits a length in seconds into clock text, and has a player object that lives for one call
 * write the thumbnail and report the duration.
 */
#include "utils/videoutil.h"

#include "platform/videoplayer/libvideoplayer.h"
#include "tivorainfrastructure.h"

#include <QDir>
#include <QFileInfo>

namespace tivoraSDK {

VideoUtil *VideoUtil::instance()
{
    // Made on the first call and not deleted afterwards.
    static VideoUtil *const self = new VideoUtil;
    return self;
}

VideoUtil::VideoUtil(QObject *parent)
    : QObject(parent)
{}

QString VideoUtil::formatVideoDuration(qint64 seconds)
{
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds - hours * 3600) / 60;
    const qint64 rest = seconds - minutes * 60 - hours * 3600;
    const QLatin1Char zero('0');
    // 3725 seconds split into 1, 2 and 5 and give "01:02:05"; 360000 seconds take this branch and
    // give "100:00:00".
    if (hours > 99)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, zero).arg(rest, 2, 10, zero);
    return QStringLiteral("%1:%2:%3").arg(hours, 2, 10, zero).arg(minutes, 2, 10, zero).arg(rest, 2, 10, zero);
}

bool VideoUtil::getVideoThumb(QString videoPath, QString thumbnailPath, qint64 &duration)
{
    TivoraInfrastructure::makeDataFolder(QFileInfo(thumbnailPath).absolutePath());
    LibVideoPlayer player;
    return player.getVidoeThumbnail(videoPath, thumbnailPath, duration);
}

} // namespace tivoraSDK
