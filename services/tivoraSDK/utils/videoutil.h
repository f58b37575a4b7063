#pragma once

// Video thumbnails through the video library, and durations as clock text.

#include "tivorasdk_global.h"

#include <QObject>
#include <QString>

namespace tivoraSDK {

class TIVORASDK_EXPORT VideoUtil : public QObject
{
    Q_OBJECT
public:
    static VideoUtil *instance();

    // "hh:mm:ss", two digits each; hours above 99 unpadded.
    QString formatVideoDuration(qint64 seconds);
    // Writes the video's thumbnail (its folder made when missing) and sets duration; the video library's result.
    bool getVideoThumb(QString videoPath, QString thumbnailPath, qint64 &duration);

private:
    explicit VideoUtil(QObject *parent = nullptr);
};

} // namespace tivoraSDK
