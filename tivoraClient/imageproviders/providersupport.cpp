/*
 * Helper steps for picture providers, keeping no state between calls. fetch() gets the bytes,
 * mimeTypeByContent() tells files apart, and placeholder() and readerFailure() supply the picture
 * and the message for one that cannot be shown. videoThumbnailPath() alone depends on the
 * program's current conversation and account.
 */
#include "imageproviders/providersupport.h"

#include "appstate.h"
#include "network/webanswer.h"
#include "tivorainfrastructure.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QQuickImageResponse>
#include <QUrl>

#include <memory>

namespace ImageProviderSupport {

void finishInOwnThread(QQuickImageResponse *response)
{
    // The response is also the context object: the call runs in its thread and is dropped if the
    // response is deleted first.
    QMetaObject::invokeMethod(
        response, [response] { emit response->finished(); }, Qt::QueuedConnection);
}

QString mimeTypeByContent(const QString &path)
{
    // Reading the content of a FIFO, a socket or a device could block for ever.
    if (!BoundedImage::isRegularFile(path))
        return QStringLiteral("application/octet-stream");
    return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent).name();
}

QImage placeholder(const QSize &canvas, const QString &icon, int iconSide, const QPoint &iconTopLeft)
{
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(QStringLiteral("#E5E5E5")));
    // The icon is drawn from its vector source at the square's size, which keeps it sharp; read as an image, since
    // the providers make placeholders away from the GUI thread, where no pixmap may be made.
    QImageReader reader(icon);
    // An icon of 48 x 24 and a side of 60 give 60 x 30; formats that cannot scale while reading
    // are brought to that by scaled() below.
    if (reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(reader.size().scaled(iconSide, iconSide, Qt::KeepAspectRatio));
    const QImage picture = reader.read();
    const QImage fitted =
        picture.isNull() ? picture : picture.scaled(iconSide, iconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&image);
    // Centred in the square: 60 x 30 in a side of 60 is moved down by 15. An unreadable icon draws
    // nothing and leaves the plain grey.
    painter.drawImage(QRect(iconTopLeft, QSize(iconSide, iconSide)).topLeft() +
                          QPoint((iconSide - fitted.width()) / 2, (iconSide - fitted.height()) / 2),
                      fitted);
    painter.end();
    return image;
}

QString readerFailure(const char *where, const BoundedImage::Result &picture)
{
    return QStringLiteral("%1 image fail error : %2  errorString : %3")
        .arg(QLatin1String(where))
        .arg(picture.readerError)
        .arg(picture.errorString);
}

QByteArray fetch(const QUrl &url, qint64 maxBytes, int timeoutMs, QString *error)
{
    // A manager may be used only in the thread it belongs to, so each call makes its own. Declared
    // before the reply, it is destroyed after it.
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    const TivoraWebAnswer answer = TivoraWebAnswer::await(reply.get(), timeoutMs, maxBytes);
    // error must not be null; it is written on failure only.
    if (!answer.ok()) {
        *error = answer.errorText;
        return QByteArray();
    }
    return answer.body;
}

QString md5Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString videoThumbnailPath(const QString &videoPath)
{
    const QString conversationKey = md5Hex(AppState::instance()->getCurrentConversationId());
    const QString folder = QStringLiteral("%1/%2/%3")
                               .arg(TivoraInfrastructure::instance()->getCurrentAccount().tempDir, conversationKey,
                                    TivoraInfrastructure::instance()->getServerConfig().chatFolder);
    // Only the file name is hashed, so a video moved to another folder keeps its thumbnail path.
    return QStringLiteral("%1/%2.jpg").arg(folder, md5Hex(QFileInfo(videoPath).fileName()));
}

} // namespace ImageProviderSupport
