#pragma once

// The video library the client calls for video messages: a still image and the duration of a video file.

#include <QString>
#include <QtGlobal>

class LibVideoPlayer
{
public:
    LibVideoPlayer() = default;

    // Decodes the first frame that can be decoded and writes it to thumbnailPath (image format by the
    // path's suffix, JPEG when it names none), reduced to fit 1280 x 1280; a video whose frames have more than
    // 64 Mi pixels is refused before any of its frames is decoded; duration gets the video's length in whole seconds
    // (rounded, 0 when unknown). False, with a warning naming the cause, when the file cannot be read, has no decodable
    // video frame or the image cannot be written; duration is then left unchanged.
    bool getVidoeThumbnail(const QString &videoPath, const QString &thumbnailPath, qint64 &duration);
};
