#include "imageproviders/providersupport.h"

#include "appstate.h"
#include "tivorainfrastructure.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>

namespace ImageProviderSupport {

QString mimeTypeByContent(const QString &path)
{
    return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent).name();
}

QImage placeholder(const QSize &canvas, const QString &icon, int iconSide, const QPoint &iconTopLeft)
{
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(QStringLiteral("#E5E5E5")));
    // The icon is drawn from its vector source at the square's size, which keeps it sharp.
    const QImage picture = QIcon(icon).pixmap(QSize(iconSide, iconSide)).toImage();
    const QImage fitted =
        picture.isNull() ? picture : picture.scaled(iconSide, iconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&image);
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
    return QStringLiteral("%1/%2.jpg").arg(folder, md5Hex(QFileInfo(videoPath).fileName()));
}

} // namespace ImageProviderSupport
