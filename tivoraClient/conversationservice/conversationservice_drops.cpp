// Dropped files and their size limits, before they enter the input box.

#include "conversationservice/conversationservice.h"
#include "log/logtext.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QtDebug>

namespace {

// Counts places in the drop, not accepted files: links and folders use up a place too. If the
// first 3 of 12 URLs are web links, places 4 to 10 leave 7 local files at most.
constexpr int kDropPositions = 10;
// Splits a path from text that travels with it: "/tmp/a.png##P##hello" gives the path "/tmp/a.png"
// and the text "hello".
const QString kTextTag = QStringLiteral("##P##");

// Entries are lower case and without a dot, and the lookup is exact, so a caller has to lower-case
// the suffix first.
const QSet<QString> &limitedSuffixes()
{
    static const QSet<QString> suffixes = {// texts
                                           "txt", "h", "hpp", "m", "c", "cpp", "sh", "cmd", "log", "sql", "php", "java",
                                           "jsp", "asp", "htm", "html", "js", "cs", "as", "css", "scss", "sass", "json",
                                           "tpl", "xml", "reg", "bat", "vbs", "less", "py", "lua", "erl", "pl", "ini",
                                           "inc", "inf", "conf", "htaccess", "tsv",
                                           // archives
                                           "rar", "zip", "7z", "tar", "gz", "bz2", "xz", "iso", "cab", "wim", "lzh",
                                           // videos
                                           "wmv", "avi", "dat", "asf", "mpeg", "mpg", "rm", "rmvb", "ram", "flv", "mp4",
                                           "3gp", "mov", "divx", "dv", "vob", "mkv"};
    return suffixes;
}

} // namespace

// Sorts each local file by its content into image, video, empty or other, and answers through one
// signal per outcome, in the order of the drop. A refused file is skipped and the rest go on.
void ConversationService::dropFiles(QString itemKey, QList<QUrl> urls)
{
    qDebug() << "ConversationService::dropFiles urls.count():" << urls.count();
    int position = 0;
    for (const QUrl &url : qAsConst(urls)) {
        ++position;
        qDebug() << "ConversationService::dropFiles url.isLocalFile:" << url.isLocalFile();
        if (!url.isLocalFile())
            continue;
        if (position > kDropPositions)
            break;
        // Without the tag, split still gives one piece, the whole path, so first() has an element.
        const QStringList pieces = url.toLocalFile().split(kTextTag);
        const QString path = pieces.first();
        qDebug() << "ConversationService::dropFiles:filePaht:" << LogText::ofPath(path) << pieces.size();
        // The user's file keeps its name: spaces and all, the path reaches the input box as it stands.
        const QFileInfo info(path);
        if (info.isDir())
            continue;
        // MatchContent looks at the bytes and not the name, so a PNG renamed to "a.txt" is still
        // handled as an image.
        const QString type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent).name();
        qDebug() << "conversationservice::dropFile:" << LogText::ofPath(info.fileName()) << info.size() << type;
        if (type.contains(QLatin1String("image/"))) {
            // Integer division drops the fraction: 5,242,880 bytes give 5 and a GIF is refused,
            // while one byte less gives 4 and passes.
            const qint64 wholeMb = info.size() / 1024 / 1024;
            if (type.contains(QLatin1String("image/gif")) && wholeMb >= 5) {
                emit sigGifSizeLarge(info.fileName() + QStringLiteral(" Gif不能大于5M"));
                continue;
            }
            if (wholeMb >= 50) {
                emit sigGifSizeLarge(info.fileName() + QStringLiteral(" 图片不能大于50M"));
                continue;
            }
            // Images are handed over as a plain path, videos and other files as a file URL. The
            // accompanying text follows its image and is sent for images only.
            emit insertImageToInput(itemKey, path);
            if (pieces.size() > 1)
                emit insertMsgToInput(itemKey, 0, pieces.at(1));
        } else if (type.contains(QLatin1String("video/"))) {
            emit insertVideoToInput(itemKey, QUrl::fromLocalFile(path).toString(),
                                    QStringLiteral("qrc:/images/file/ico_file_video.svg"));
        } else if (info.size() == 0) {
            // QFileInfo also reports size 0 for a path that does not exist, so such a path ends
            // here as well.
            emit sigNullFileTips(info.fileName());
        } else {
            emit insertFileToInput(itemKey, QUrl::fromLocalFile(path).toString());
        }
    }
}

// Goes by the suffix alone, unlike dropFiles. True means over the limit, and the matching signal
// has then been emitted; a suffix without a limit gives false at any size.
bool ConversationService::getFileIsLarge(QString filePath)
{
    const QFileInfo info(filePath);
    const QString suffix = info.suffix().toLower();
    // Kept as a fraction, so a GIF of exactly 5 MB passes here and one byte more does not.
    const double mb = info.size() / 1024.0 / 1024.0;
    bool result = false;
    if (suffix.contains(QLatin1String("gif")) && mb > 5.0) {
        result = true;
        emit sigGifSizeLarge(info.fileName());
    }
    // No entry of the set contains "gif", so this assignment cannot overwrite the GIF result
    // above.
    if (limitedSuffixes().contains(suffix)) {
        result = mb > 200.0;
        if (result)
            emit sigFileSizeLarge(info.fileName());
    }
    return result;
}
