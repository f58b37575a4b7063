/*
 * Renders "@" and a name as a pixmap just large enough for the measured text. The name is cut from
 * the id, measured with the same font that later paints it, and drawn on a transparent background.
 * Nothing is kept between requests.
 */
#include "imageproviders/atusernametoimageprovider.h"

#include <QFontMetrics>
#include <QPainter>
#include <QtDebug>

namespace {

constexpr int kFontPixelSize = 14;
constexpr int kExtraWidth = 7;
constexpr int kTextTop = 3;
const char *const kSeparator = "_@_@_";

} // namespace

AtUserNameToImageProvider::AtUserNameToImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Pixmap)
{}

AtUserNameToImageProvider::~AtUserNameToImageProvider() = default;

QPixmap AtUserNameToImageProvider::requestPixmap(const QString &id, QSize *size, const QSize &requestedSize)
{
    Q_UNUSED(size)
    Q_UNUSED(requestedSize)
    qDebug() << "AtUserNameToImageProvider::requestPixmap id:" << id;
    // The first separator counts: "Li_@_@_42" gives index 2 and the text "@Li". An id that starts
    // with the separator leaves just "@".
    const int index = id.indexOf(QLatin1String(kSeparator), 0, Qt::CaseSensitive);
    qDebug() << "AtUserNameToImageProvider::requestPixmap index:" << index;
    const QString userName = index < 0 ? id : id.left(index);
    qDebug() << "AtUserNameToImageProvider::requestPixmap userName:" << userName;
    const QString text = QLatin1Char('@') + userName;

    QFont font;
    font.setPixelSize(kFontPixelSize);
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(text);
    const int height = metrics.height();
    QPixmap chip(width + kExtraWidth, height);
    chip.fill(Qt::transparent);
    QPainter painter(&chip);
    painter.setFont(font);
    painter.setPen(QColor(QStringLiteral("#0059BF")));
    painter.drawText(QRect(0, kTextTop, width, height), Qt::AlignLeft | Qt::AlignHCenter, text);
    // Painting ends before the pixmap is returned, since a pixmap should not be copied while a
    // painter is active on it.
    painter.end();
    return chip;
}
