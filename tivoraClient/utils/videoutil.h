#pragma once

// Video thumbnails and durations for video messages.

#include <QObject>
#include <QString>

class VideoUtil : public QObject
{
    Q_OBJECT
public:
    static VideoUtil *instance();

    // Creates the thumbnail's folder, then writes a still of the video there and sets duration (seconds).
    bool getVideoThumb(QString videoPath, QString thumbnailPath, qint64 &duration);
    // "hh:mm:ss" with two digits each; hours of 100 or more in full; a negative length reads as 0.
    QString formatVideoDuration(qint64 seconds);

private:
    explicit VideoUtil(QObject *parent = nullptr);
};
