/*
 * Decodes a local file on a thread pool and hands the result to the QML engine as a texture. The
 * provider creates one response for each request and queues it; run() picks a branch by the file's
 * content type, fills m_image and then signals completion. The engine reads m_image through
 * textureFactory() afterwards. No lock guards that image, so it must be written in full before the
 * finish call and left alone after it.
 */
#include "imageproviders/asyncfileicontoimageprovider.h"

#include "conversationservice/inputboxhtml.h"
#include "imageproviders/providersupport.h"
#include "log/logtext.h"

#include <QtDebug>

namespace {

constexpr int kMaxWidth = 216;

void debugImage(const char *label, const QImage &image)
{
    qDebug() << QStringLiteral("AsyncFileIconToImageResponse %1.isNull:").arg(QLatin1String(label)) << image.isNull();
    qDebug() << QStringLiteral("AsyncFileIconToImageResponse %1.isDetached:").arg(QLatin1String(label))
             << image.isDetached();
    qDebug() << QStringLiteral("AsyncFileIconToImageResponse %1.width:").arg(QLatin1String(label)) << image.width();
    qDebug() << QStringLiteral("AsyncFileIconToImageResponse %1.height:").arg(QLatin1String(label)) << image.height();
}

// Limits the width and never enlarges: 432 x 200 becomes 216 x 100, while 200 x 5000 passes
// unchanged because height has no bound. A null image has width 0 and is returned as it is.
QImage narrowed(const QImage &image)
{
    return image.width() > kMaxWidth ? image.scaledToWidth(kMaxWidth, Qt::FastTransformation) : image;
}

} // namespace

AsyncFileIconToImageResponse::AsyncFileIconToImageResponse(const QString &id, const QSize &requestedSize)
    : m_id(InputBoxHtml::drawnPath(id))
    , m_requestedSize(requestedSize)
{
    // The QML engine deletes the response once it has finished, never the pool.
    setAutoDelete(false);
}

AsyncFileIconToImageResponse::~AsyncFileIconToImageResponse() = default;

QQuickTextureFactory *AsyncFileIconToImageResponse::textureFactory() const
{
    return m_image.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(m_image);
}

void AsyncFileIconToImageResponse::run()
{
    const QString mimeName = ImageProviderSupport::mimeTypeByContent(m_id);
    qDebug() << "AsyncFileIconToImageResponse::run mime.name():" << mimeName;
    if (mimeName.contains(QLatin1String("image/"))) {
        const BoundedImage::Result picture = BoundedImage::readFile(m_id, ImageProviderSupport::kMaxDecodedPixels);
        if (ImageProviderSupport::readerAccepted(picture)) {
            debugImage("image", picture.image);
            m_image = narrowed(picture.image);
            debugImage("m_image", m_image);
        } else {
            // No reader for it, or too large to decode: the placeholder.
            qDebug().noquote() << ImageProviderSupport::readerFailure("AsyncFileIconToImageResponse::run", picture);
            // The icon is centred in the box: (216 - 50) / 2 = 83 and (70 - 50) / 2 = 10.
            m_image = ImageProviderSupport::placeholder(QSize(216, 70), QStringLiteral(":/images/ico_img_missing.svg"),
                                                        50, QPoint(83, 10));
        }
    } else if (mimeName.contains(QLatin1String("video/"))) {
        // Only a thumbnail that the file card made earlier; none is made here.
        const QString thumbnailPath = ImageProviderSupport::videoThumbnailPath(m_id);
        qDebug() << "AsyncFileIconToImageResponse::run:thumbnailPath" << LogText::ofPath(thumbnailPath);
        m_image = narrowed(BoundedImage::readFile(thumbnailPath, ImageProviderSupport::kMaxDecodedPixels).image);
    }
    // Reached from every branch, including types that are neither picture nor video and leave
    // m_image null, because the engine waits for the finished signal. It stays the last statement,
    // since the engine may delete the response after that signal.
    ImageProviderSupport::finishInOwnThread(this);
}

AsyncFileIconToImageProvider::AsyncFileIconToImageProvider() = default;

AsyncFileIconToImageProvider::~AsyncFileIconToImageProvider()
{
    // Covers queued requests as well as running ones.
    m_pool.waitForDone();
}

QQuickImageResponse *AsyncFileIconToImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    auto *response = new AsyncFileIconToImageResponse(id, requestedSize);
    // The pool may call run() before this method returns, so the response must be complete when it
    // is queued.
    m_pool.start(response, 0);
    return response;
}
