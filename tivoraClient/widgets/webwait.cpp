#include "widgets/webwait.h"

#include "image/boundedimage.h"
#include "log/tivoralog.h"
#include "widgets/widgettimings.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

bool waitForReply(QNetworkReply *reply, int timeoutMs)
{
    if (reply->isFinished())
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    loop.exec();
    if (reply->isFinished())
        return true;
    reply->abort();
    return false;
}

QPixmap fetchScaledPicture(const QString &url, const QSize &size)
{
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(url))));
    const int timeoutMs = WidgetTimings::instance().pictureFetchTimeoutMs;
    QPixmap picture;
    if (!waitForReply(reply.get(), timeoutMs)) {
        TVLOG_WARN(QStringLiteral("picture"),
                   QStringLiteral("no picture from %1 within %2 ms").arg(url).arg(timeoutMs));
        picture.load(QString::fromLatin1(kFetchFailedPicture));
    } else if (reply->error() != QNetworkReply::NoError) {
        TVLOG_WARN(QStringLiteral("picture"),
                   QStringLiteral("picture %1 not fetched: %2").arg(url, reply->errorString()));
        picture.load(QString::fromLatin1(kFetchFailedPicture));
    } else {
        const BoundedImage::Result decoded = BoundedImage::readData(reply->readAll());
        if (!decoded.isDecoded())
            TVLOG_WARN(QStringLiteral("picture"),
                       QStringLiteral("picture %1 not shown: %2").arg(url, decoded.errorString));
        picture = QPixmap::fromImage(decoded.image);
    }
    if (picture.isNull())
        return QPixmap();
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
