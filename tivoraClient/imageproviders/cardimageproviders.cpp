/*
 * Turns sticker files, files about to be sent and web pictures into small images for QML. The
 * sticker and file card providers work from a local path and draw a substitute when a picture
 * cannot be read, whereas the link card provider returns an empty image on failure. Link pictures
 * pass through a chain of id checks, then a disk cache, and last a blocking download whose scaled
 * result fills that cache. Decoding goes through BoundedImage with one shared pixel limit.
 */
#include "imageproviders/cardimageproviders.h"

#include "conversationservice/inputboxhtml.h"
#include "imageproviders/desktoptooltimings.h"
#include "imageproviders/providersupport.h"
#include "log/logtext.h"
#include "tivorainfrastructure.h"
#include "utils/fileutil.h"
#include "utils/videoutil.h"
#include "widgets/webwait.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QUrl>
#include <QtDebug>

#include <memory>

namespace {

constexpr int kStickerMaxWidth = 200;
constexpr int kStickerMaxHeight = 360;
constexpr int kCardWidth = 216;
constexpr int kCardHeight = 70;
// The square leaves a margin of 10 pixels above and below: 10 + 50 + 10 is the card height of 70.
const QRect kCardSquare(10, 10, 50, 50);
constexpr int kLinkSide = 32;

// Stands in for a sticker that is missing, is not a picture by its content, or is refused by the
// reader.
QPixmap gifTile()
{
    qDebug() << "FaceImgProvider::requestPixmap,default GIF";
    QPixmap tile(40, 40);
    tile.fill(QColor(QStringLiteral("#E5E5E5")));
    QPainter painter(&tile);
    painter.drawText(QRect(0, 0, 40, 40), Qt::AlignCenter, QObject::tr("GIF"));
    painter.end();
    return tile;
}

// Groups suffixes by kind and falls through to the general icon, which an empty suffix also gets.
// Callers pass just the part after the last dot, so "backup.tar.gz" arrives as "gz" and is shown
// as an archive.
QString fileCardIcon(const QString &suffix)
{
    static const QStringList kText = {
        QStringLiteral("txt"),  QStringLiteral("h"),        QStringLiteral("hpp"),  QStringLiteral("m"),
        QStringLiteral("c"),    QStringLiteral("cpp"),      QStringLiteral("sh"),   QStringLiteral("cmd"),
        QStringLiteral("log"),  QStringLiteral("sql"),      QStringLiteral("php"),  QStringLiteral("java"),
        QStringLiteral("jsp"),  QStringLiteral("asp"),      QStringLiteral("htm"),  QStringLiteral("html"),
        QStringLiteral("js"),   QStringLiteral("cs"),       QStringLiteral("as"),   QStringLiteral("css"),
        QStringLiteral("scss"), QStringLiteral("sass"),     QStringLiteral("json"), QStringLiteral("tpl"),
        QStringLiteral("xml"),  QStringLiteral("reg"),      QStringLiteral("bat"),  QStringLiteral("vbs"),
        QStringLiteral("less"), QStringLiteral("py"),       QStringLiteral("lua"),  QStringLiteral("erl"),
        QStringLiteral("pl"),   QStringLiteral("ini"),      QStringLiteral("inc"),  QStringLiteral("inf"),
        QStringLiteral("conf"), QStringLiteral("htaccess"), QStringLiteral("tsv")};
    static const QStringList kArchive = {QStringLiteral("rar"), QStringLiteral("zip"), QStringLiteral("7z"),
                                         QStringLiteral("tar"), QStringLiteral("gz"),  QStringLiteral("bz2"),
                                         QStringLiteral("xz"),  QStringLiteral("iso"), QStringLiteral("cab"),
                                         QStringLiteral("wim"), QStringLiteral("lzh")};
    if (suffix == QLatin1String("doc") || suffix == QLatin1String("docx"))
        return QStringLiteral(":/images/file/ico_file_type_word.svg");
    if (suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx"))
        return QStringLiteral(":/images/file/ico_file_type_excel.svg");
    if (suffix == QLatin1String("pdf"))
        return QStringLiteral(":/images/file/ico_file_type_pdf.svg");
    if (suffix == QLatin1String("ppt") || suffix == QLatin1String("pptx"))
        return QStringLiteral(":/images/file/ico_file_type_ppt.svg");
    if (kText.contains(suffix))
        return QStringLiteral(":/images/file/ico_file_type_txt.svg");
    if (kArchive.contains(suffix))
        return QStringLiteral(":/images/file/ico_file_type_zip.svg");
    if (suffix.toLower() == QLatin1String("mp3"))
        return QStringLiteral(":/images/file/ico_file_music.svg");
    return QStringLiteral(":/images/file/ico_file_type_other.svg");
}

// One plain name: a folder of that name lies inside its parent.
bool isPlainName(const QString &name)
{
    // An empty name or "." would mean the parent folder itself and ".." the one above it, so
    // neither names a child.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        // Both slashes are refused on every platform, because the backslash also separates folders
        // on Windows.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace

QString elideText(const QString &text, int maxUnits)
{
    // Counts UTF-16 units, so a character stored as a surrogate pair, such as many emoji, adds
    // two.
    const auto units = [](const QString &part) {
        int count = 0;
        for (const QChar c : part)
            count += (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5) ? 2 : 1;
        return count;
    };
    if (units(text) <= maxUnits)
        return text;
    // Tries ever shorter prefixes, so the first that fits is the longest. With maxUnits 12,
    // "报告2024final.docx" has 18 units and becomes "报告2024fina...": 4 for the ideographs, 4 for the
    // digits and 4 for the letters. The dots are not counted, so the result may reach maxUnits +
    // 3.
    for (int n = text.size(); n >= 0; --n) {
        const QString prefix = text.left(n);
        if (units(prefix) <= maxUnits)
            return prefix + QStringLiteral("...");
    }
    // Reached just for a negative maxUnits, as the empty prefix has 0 units and fits any other
    // limit.
    return QStringLiteral("...");
}

FaceImgProvider::FaceImgProvider()
    : QQuickImageProvider(QQuickImageProvider::Pixmap)
{}

QPixmap FaceImgProvider::requestPixmap(const QString &id, QSize *size, const QSize &requestedSize)
{
    Q_UNUSED(size)
    qDebug() << "FaceImgProvider::requestPixmap,id:" << LogText::ofPath(id) << "requestedSize:" << requestedSize;
    if (!QFileInfo::exists(id))
        return gifTile();
    const QString mimeName = ImageProviderSupport::mimeTypeByContent(id);
    qDebug() << "FaceImgProvider::requestPixmap mime.name():" << mimeName;
    if (!mimeName.contains(QLatin1String("image/")))
        return gifTile();
    // The content type alone does not promise a readable picture, so the reader's verdict is
    // checked separately before the image is used.
    const BoundedImage::Result sticker = BoundedImage::readFile(id, ImageProviderSupport::kMaxDecodedPixels);
    if (!ImageProviderSupport::readerAccepted(sticker)) {
        qDebug().noquote() << ImageProviderSupport::readerFailure("FaceImgProvider::requestPixmap", sticker);
        return gifTile();
    }
    QPixmap picture = QPixmap::fromImage(sticker.image);
    qDebug() << QStringLiteral("FaceImgProvider::requestPixmap,width: %1,height: %2,bytes: %3")
                    .arg(picture.width())
                    .arg(picture.height())
                    .arg(picture.toImage().sizeInBytes());
    // Width is limited first and height second, each step keeping the proportions. A sticker of
    // 800 x 1600 becomes 200 x 400 and then 180 x 360. The second step can only shrink, so the
    // width limit still holds after it, and smaller stickers keep their size.
    if (picture.width() > kStickerMaxWidth)
        picture = picture.scaledToWidth(kStickerMaxWidth, Qt::SmoothTransformation);
    if (picture.height() > kStickerMaxHeight)
        picture = picture.scaledToHeight(kStickerMaxHeight, Qt::SmoothTransformation);
    qDebug() << QStringLiteral("adjusted FaceImgProvider::requestPixmap,width: %1,height: %2,bytes: %3")
                    .arg(picture.width())
                    .arg(picture.height())
                    .arg(picture.toImage().sizeInBytes());
    return picture;
}

FileSendToImageProvider::FileSendToImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Pixmap)
{}

QPixmap FileSendToImageProvider::requestPixmap(const QString &source, QSize *size, const QSize &requestedSize)
{
    Q_UNUSED(size)
    Q_UNUSED(requestedSize)
    const QString id = InputBoxHtml::drawnPath(source);
    qDebug() << "FileIconToImageProvider::requestPixmap filePath:" << LogText::ofPath(id);
    // A new pixmap has undefined content, so it is filled before anything is painted. Parts that a
    // later branch leaves out, such as the square of a video without a thumbnail, then stay white.
    QPixmap card(kCardWidth, kCardHeight);
    card.fill(QColor(QStringLiteral("white")));
    QPainter painter(&card);

    const QFileInfo fileInfo(id);
    // The type comes from the file name alone, without opening the file, unlike the sticker
    // provider, which looks at the content. A file with a picture's suffix but other content
    // therefore enters the picture branch and is sorted out by the reader there.
    const QString mimeName = QMimeDatabase().mimeTypeForFile(id, QMimeDatabase::MatchExtension).name();
    qDebug() << "FileIconToImageProvider::requestPixmap:mime.name:" << mimeName;
    if (mimeName.contains(QLatin1String("image/"))) {
        const BoundedImage::Result picture = BoundedImage::readFile(id, ImageProviderSupport::kMaxDecodedPixels);
        if (ImageProviderSupport::readerAccepted(picture)) {
            // Scaling a null image makes Qt print a warning, so a null one is passed on as it is;
            // drawing it paints nothing.
            const QImage image = picture.image.isNull()
                                     ? picture.image
                                     : picture.image.scaled(50, 50, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            qDebug() << "FileIconToImageProvider::requestPixmap image.isNull() 2:" << image.isNull();
            qDebug() << "FileIconToImageProvider image.isNull:" << picture.image.isNull();
            qDebug() << "FileIconToImageProvider image.isDetached:" << picture.image.isDetached();
            qDebug() << "FileIconToImageProvider image.width:" << picture.image.width();
            qDebug() << "FileIconToImageProvider image.height:" << picture.image.height();
            painter.drawImage(kCardSquare, image);
        } else {
            qDebug().noquote() << ImageProviderSupport::readerFailure("FileIconToImageProvider::run", picture);
            // The empty suffix selects the general icon, so a picture that the reader refuses is
            // not shown with the icon of a particular type.
            painter.drawPixmap(kCardSquare, QIcon(fileCardIcon(QString())).pixmap(kCardSquare.size()));
        }
    } else if (mimeName.contains(QLatin1String("video/"))) {
        const QString thumbnailPath = ImageProviderSupport::videoThumbnailPath(id);
        qint64 duration = 0;
        // This call comes before the read below because it is given the path from which the
        // thumbnail is then loaded. It runs inside the request, so the card waits for it. The
        // duration is required by the call but does not appear on the card.
        VideoUtil::instance()->getVideoThumb(id, thumbnailPath, duration);
        const QImage thumbnail = BoundedImage::readFile(thumbnailPath, ImageProviderSupport::kMaxDecodedPixels).image;
        // Without a thumbnail no icon is drawn in its place; the name and size below are still
        // painted.
        if (!thumbnail.isNull())
            painter.drawImage(kCardSquare, thumbnail.scaled(50, 50, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        qDebug() << "FileIconToImageProvider::requestPixmap fileInfo.suffix():" << fileInfo.suffix();
        painter.drawPixmap(kCardSquare, QIcon(fileCardIcon(fileInfo.suffix())).pixmap(kCardSquare.size()));
    }

    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(QColor(7, 7, 7));
    // The name is shortened by counted units, not by measured pixels, so a change of font size or
    // column width also calls for another look at the limit of 12.
    painter.drawText(QRect(70, 10, 130, 20), Qt::AlignVCenter | Qt::AlignLeft, elideText(fileInfo.fileName(), 12));
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(QColor(69, 69, 69));
    // QFileInfo reports size 0 for a file that does not exist, so a card for a missing file still
    // gets a size text.
    painter.drawText(QRect(70, 40, 130, 20), Qt::AlignVCenter | Qt::AlignLeft,
                     FileUtil::instance()->formatFileSize(fileInfo.size()));
    // Draws a one-pixel frame. The card's pixels run from 0 to 215 across and 0 to 69 down, which
    // is why the right and bottom edges sit at 215 and 69; the end points 70 and 216 lie just
    // outside and are clipped.
    painter.setPen(QColor(229, 229, 229));
    painter.drawLine(0, 0, 0, 70);
    painter.drawLine(0, 0, 216, 0);
    painter.drawLine(215, 0, 215, 69);
    painter.drawLine(0, 69, 215, 69);
    painter.end();
    return card;
}

// The forced asynchronous loading lets requestImage block on the network. It also calls for the
// Image type, since pixmaps belong to the GUI thread.
LinkCardImgProvider::LinkCardImgProvider()
    : QQuickImageProvider(QQuickImageProvider::Image, QQuickImageProvider::ForceAsynchronousImageLoading)
{}

QImage LinkCardImgProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    qDebug() << "LinkCardImgProvider::requestPixmap,id:" << LogText::ofText(id);
    qDebug() << "LinkCardImgProvider::requestPixmap,requestedSize: " << requestedSize;
    if (size)
        *size = QSize(kLinkSide, kLinkSide);
    // The first slash divides the id, because the address after it contains slashes of its own. A
    // position of 0 would mean an empty conversation id and is refused together with a missing
    // slash.
    const int slash = id.indexOf(QLatin1Char('/'));
    if (slash <= 0)
        return QImage();
    const QString convId = id.left(slash);
    const QString netUrl = id.mid(slash + 1);
    qDebug() << "LinkCardImgProvider::requestPixmap,convId:" << convId << ",netUrl:" << LogText::ofText(netUrl);
    // Everything after the last dot counts as the suffix, including a query: "a.jpg?w=64" yields
    // "jpg?w=64" and is refused. Lower-casing lets "JPG" through.
    const int dot = netUrl.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return QImage();
    const QString sufix = netUrl.mid(dot + 1).toLower();
    qDebug() << QStringLiteral("LinkCardImgProvider::requestPixmap,sufix: ") + sufix;
    if (sufix != QLatin1String("jpg") && sufix != QLatin1String("gif") && sufix != QLatin1String("bmp"))
        return QImage();
    const QUrl url(netUrl);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        qWarning() << "LinkCardImgProvider::requestPixmap, not an http or https address:" << LogText::ofText(netUrl);
        return QImage();
    }
    // The conversation id becomes a folder name below, so this check has to come before the path
    // is built; ".." would lead out of the account's folder.
    if (!isPlainName(convId)) {
        qWarning() << "LinkCardImgProvider::requestPixmap, not a plain conversation id:" << convId;
        return QImage();
    }

    const QString linkImgDir = TivoraInfrastructure::instance()->getCurrentAccount().tempDir;
    qDebug() << QStringLiteral("LinkCardImgProvider::requestPixmap,linkImgDir: ") + linkImgDir;
    const QString convDir = linkImgDir + QLatin1Char('/') + convId;
    // The folder must exist before the picture is stored, as saving an image does not create
    // missing folders.
    if (!TivoraInfrastructure::makeDataFolder(convDir)) {
        qDebug() << QStringLiteral("LinkCardImgProvider::requestPixmap,fail to mk convId: ") + convId;
        return QImage();
    }
    qDebug() << QStringLiteral("LinkCardImgProvider::requestPixmap,mk linkImgDir: ") + convDir;

    // The hash turns an address full of slashes into a plain file name of fixed form. The same
    // address in another conversation lies in another folder and is fetched again.
    const QString cacheFile = convDir + QLatin1Char('/') + ImageProviderSupport::md5Hex(netUrl);
    // A stored file ends the request without any network access. It has no expiry here, so a
    // picture that changes on the web stays as first stored until the file is removed.
    if (QFileInfo::exists(cacheFile))
        return BoundedImage::readFile(cacheFile, ImageProviderSupport::kMaxDecodedPixels).image;

    QString error;
    // Blocks this loading thread until the answer, a failure or the timeout of 8000 ms by default.
    // An empty body is treated as a failure too.
    const QByteArray body =
        ImageProviderSupport::fetch(url, kMaxFetchBytes, DesktopToolTimings::instance().linkCardFetchTimeoutMs, &error);
    if (body.isEmpty()) {
        qDebug() << "LinkCardImgProvider::requestPixmap, get net pixmap fail" << error;
        return QImage();
    }
    // The suffix merely decided whether to fetch; decoding works on the bytes received, under the
    // same pixel limit as local files.
    const BoundedImage::Result picture = BoundedImage::readData(body, ImageProviderSupport::kMaxDecodedPixels);
    if (!picture.isDecoded()) {
        qDebug() << "LinkCardImgProvider::requestPixmap, picture not decoded:" << picture.errorString;
        return QImage();
    }
    // Both sides are forced to 32 to match the size reported above, so a 64 x 16 picture is
    // stretched. The scaled version is the one stored, and a later cache hit needs no scaling.
    const QImage card = picture.image.scaled(kLinkSide, kLinkSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The format is named because the cache file has no suffix from which Qt could derive it. A
    // failed save costs only the cache entry: the picture is still returned, and a later request
    // fetches it again.
    if (!card.save(cacheFile, "PNG"))
        qWarning() << "LinkCardImgProvider::requestPixmap, cannot store" << LogText::ofPath(cacheFile);
    return card;
}
