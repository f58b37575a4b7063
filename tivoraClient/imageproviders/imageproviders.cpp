/*
 * Answers picture requests with a transparent image, whatever the id. One provider returns it
 * directly, the other wraps it in a response that already holds it, so no worker thread is
 * involved.
 */
#include "imageproviders/imageproviders.h"

namespace {

// A response that is complete when made.
class ReadyImageResponse : public QQuickImageResponse
{
public:
    explicit ReadyImageResponse(const QImage &image)
        : m_image(image)
    {
        // Queued, so that finished() is emitted after the engine has received the response and
        // connected to it; emitted directly here, it would reach nobody.
        QMetaObject::invokeMethod(this, &QQuickImageResponse::finished, Qt::QueuedConnection);
    }

    QQuickTextureFactory *textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }

private:
    QImage m_image;
};

} // namespace

QImage placeholderImage(const QSize &requestedSize, QSize *size)
{
    // Each side falls back on its own: a request of 0 x 40 gives 16 x 40.
    const QSize imageSize(requestedSize.width() > 0 ? requestedSize.width() : 16,
                          requestedSize.height() > 0 ? requestedSize.height() : 16);
    QImage image(imageSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (size)
        *size = imageSize;
    return image;
}

PlaceholderImageProvider::PlaceholderImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{}

QImage PlaceholderImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    Q_UNUSED(id)
    return placeholderImage(requestedSize, size);
}

QQuickImageResponse *AsyncFileIconToImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    Q_UNUSED(id)
    return new ReadyImageResponse(placeholderImage(requestedSize, nullptr));
}
