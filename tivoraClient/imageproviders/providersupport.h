#pragma once

// What several image providers share: the media type of a file by its content, the grey placeholder with a
// centred icon, and the bound on every picture they decode.

#include "image/boundedimage.h"

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

class QQuickImageResponse;
class QUrl;

namespace ImageProviderSupport {

// Pictures with more pixels than this, whatever their header declares, are not decoded.
constexpr qint64 kMaxDecodedPixels = BoundedImage::DefaultMaxPixels;

// Whether an image reader took the picture on (decoded, or failed while decoding); a picture no reader can read
// and one refused as too large get a provider's failure answer instead.
inline bool readerAccepted(const BoundedImage::Result &picture)
{
    return picture.outcome == BoundedImage::Outcome::Decoded || picture.outcome == BoundedImage::Outcome::DecodeFailed;
}

// "<where> image fail error : <code>  errorString : <text>", the providers' line for a picture not taken on.
QString readerFailure(const char *where, const BoundedImage::Result &picture);

// Called by a response's worker once the response is done: finished() is emitted in the thread the response
// belongs to (the QML engine's picture reader), once that thread is back in its event loop. The reader connects to
// the response only after the provider returned it; a finished() emitted by a quick worker before that connection
// is lost, and the picture stays loading for ever.
void finishInOwnThread(QQuickImageResponse *response);

// The body of the answer at url, at most maxBytes, waited for at most timeoutMs in a local event loop; empty with
// the cause in error on any failure.
QByteArray fetch(const QUrl &url, qint64 maxBytes, int timeoutMs, QString *error);

// The media type name of the file by its content alone ("application/octet-stream" for a missing file and for
// anything but a regular file, whose content is not read).
QString mimeTypeByContent(const QString &path);

// A canvas of the size filled with "#E5E5E5", with the icon scaled to fit iconSide x iconSide (smooth) drawn in the
// square at iconTopLeft.
QImage placeholder(const QSize &canvas, const QString &icon, int iconSide, const QPoint &iconTopLeft);

// The lower-case hexadecimal MD5 of the text's UTF-8 bytes.
QString md5Hex(const QString &text);

// Where the thumbnail of the video file is kept while the current conversation is open: the account's temporary
// folder, the MD5 of the conversation id, the chat folder, and the MD5 of the file's name + ".jpg".
QString videoThumbnailPath(const QString &videoPath);

} // namespace ImageProviderSupport
