/*
 * Fetches a picture, decodes it and returns it scaled to the wanted size, with a fixed picture in
 * its place when the fetch fails.
 */
#include "widgets/webwait.h"

#include "image/boundedimage.h"
#include "imageproviders/providersupport.h"
#include "log/tivoralog.h"
#include "network/answerceiling.h"
#include "widgets/widgettimings.h"

#include <QUrl>

QPixmap fetchScaledPicture(const QString &url, const QSize &size)
{
    QString error;
    const QByteArray bytes = ImageProviderSupport::fetch(QUrl(url), TivoraAnswerCeiling::configured(),
                                                         WidgetTimings::instance().pictureFetchTimeoutMs, &error);
    QPixmap picture;
    if (!error.isEmpty()) {
        TVLOG_WARN(QStringLiteral("picture"), QStringLiteral("picture %1 not fetched: %2").arg(url, error));
        picture.load(QString::fromLatin1(kFetchFailedPicture));
    } else {
        const BoundedImage::Result decoded = BoundedImage::readData(bytes);
        if (!decoded.isDecoded())
            TVLOG_WARN(QStringLiteral("picture"),
                       QStringLiteral("picture %1 not shown: %2").arg(url, decoded.errorString));
        picture = QPixmap::fromImage(decoded.image);
    }
    // A null pixmap, as after a failed decoding, is returned unscaled, since scaled would only
    // print a warning.
    if (picture.isNull())
        return QPixmap();
    // Proportions are not kept: 200 by 100 asked for at 60 by 60 is squeezed into the square.
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
