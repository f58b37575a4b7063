/*
 * Serves web pictures through a store of files on disk. Each request becomes a response object
 * that is also the pool's job: the worker checks the address, fetches the file if it is not stored
 * yet, decodes it and leaves either an image or an error text in the response. Only then is
 * finished() posted to the response's own thread, after which the engine reads the result, so the
 * fields need no lock.
 */
#include "imageproviders/networkpictureprovider.h"

#include "imageproviders/desktoptooltimings.h"
#include "imageproviders/providersupport.h"
#include "tivorainfrastructure.h"

#include <QDir>
#include <QFileInfo>
#include <QRunnable>
#include <QSaveFile>
#include <QUrl>
#include <QtDebug>

namespace {

class NetworkPictureResponse : public QQuickImageResponse, public QRunnable
{
public:
    NetworkPictureResponse(const QString &address, const QSize &requestedSize, const QString &folder)
        : m_address(address)
        , m_requestedSize(requestedSize)
        , m_folder(folder)
    {
        // The QML engine deletes the response once it has finished, never the pool.
        setAutoDelete(false);
    }

    QQuickTextureFactory *textureFactory() const override
    {
        return m_image.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(m_image);
    }

    QString errorString() const override { return m_error; }

    void run() override
    {
        m_error = load();
        if (!m_error.isEmpty())
            qWarning().noquote() << "NetworkPictureProvider:" << m_address << m_error;
        // Must stay the last step: once finished() is delivered the engine may delete this
        // response, so no member may be touched after it.
        ImageProviderSupport::finishInOwnThread(this);
    }

private:
    // The picture into m_image; the cause of a failure.
    QString load()
    {
        const QUrl url(m_address);
        if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
            return QStringLiteral("not an http or https address");
        // The pictures tell whom the user knows: the folder and its files are the user's alone, as the rest of the
        // data folder is.
        const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        if (!TivoraInfrastructure::makeDataFolder(m_folder) ||
            ((QFile::permissions(m_folder) & ~ownerOnly) != 0 && !QFile::setPermissions(m_folder, ownerOnly)))
            return QStringLiteral("cannot create the picture folder %1").arg(m_folder);
        // The hash turns an address of any length, slashes included, into 32 characters usable as
        // a file name. While that file exists the address is not fetched again.
        const QString file = m_folder + QLatin1Char('/') + ImageProviderSupport::md5Hex(m_address);
        if (!QFileInfo(file).isFile()) {
            QString error;
            const QByteArray body =
                ImageProviderSupport::fetch(url, NetworkPictureProvider::kMaxFetchBytes,
                                            DesktopToolTimings::instance().networkPictureFetchTimeoutMs, &error);
            // An answer without content leaves error empty, yet needs a text of its own, since
            // run() takes an empty one for success.
            if (body.isEmpty())
                return error.isEmpty() ? QStringLiteral("empty answer") : error;
            // Written to a temporary file and renamed by commit(), so another worker after the
            // same address finds either no file or a whole one; the permissions are narrowed
            // before the first byte is written.
            QSaveFile out(file);
            if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
                out.write(body) != body.size() || !out.commit())
                return QStringLiteral("cannot store the picture in %1: %2").arg(file, out.errorString());
        }
        const BoundedImage::Result picture =
            BoundedImage::readFile(file, ImageProviderSupport::kMaxDecodedPixels, m_requestedSize);
        if (!picture.isDecoded()) {
            // A refused or damaged picture is not kept: the next request fetches it anew.
            QFile::remove(file);
            return picture.errorString;
        }
        m_image = picture.image;
        return QString();
    }

    QString m_address;
    QSize m_requestedSize;
    QString m_folder;
    QImage m_image;
    QString m_error;
};

} // namespace

NetworkPictureProvider::NetworkPictureProvider() = default;

NetworkPictureProvider::~NetworkPictureProvider()
{
    m_pool.waitForDone();
}

QString NetworkPictureProvider::folder()
{
    return TivoraInfrastructure::getDataPath() + QStringLiteral("/pictures");
}

QString NetworkPictureProvider::sourceFor(const QString &photo)
{
    if (photo.startsWith(QLatin1String("http://")) || photo.startsWith(QLatin1String("https://")))
        return QStringLiteral("image://networkPicture/") + photo;
    return photo;
}

QQuickImageResponse *NetworkPictureProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    // Created in the calling thread, which makes that the thread finished() is delivered in.
    auto *response = new NetworkPictureResponse(id, requestedSize, folder());
    m_pool.start(response, 0);
    return response;
}
