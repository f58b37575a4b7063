/*
 * Converts between local paths and file URLs, picks a folder where choosing pictures starts, opens
 * URLs on the desktop and makes invisible characters in file names readable. Apart from the single
 * shared object it keeps no state.
 */
#include "utils/fileurls.h"

#include "platform/privatefolder/privatefolder.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

FileUrls::FileUrls(QObject *parent)
    : QObject(parent)
{}

FileUrls *FileUrls::instance()
{
    static FileUrls *self = nullptr;
    if (!self)
        self = new FileUrls;
    return self;
}

bool FileUrls::openOnDesktop(const QUrl &url)
{
    // Needs a name: an unnamed temporary would end before openUrl runs, and its effect with it.
    const tivora::platform::UserUmaskScope userUmask;
    return QDesktopServices::openUrl(url);
}

QString FileUrls::toUrl(const QString &path) const
{
    if (path.isEmpty())
        return QString();
    return QUrl::fromLocalFile(path).toString();
}

QString FileUrls::toPath(const QString &url) const
{
    const QUrl parsed(url);
    if (parsed.isLocalFile())
        return parsed.toLocalFile();
    return url;
}

QString FileUrls::picturesFolderUrl() const
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Qt can name a pictures folder that does not exist, hence the check on disk.
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return toUrl(pictures);
    return toUrl(QDir::homePath());
}

QString FileUrls::shownName(const QString &fileName)
{
    QString shown;
    shown.reserve(fileName.size());
    for (const QChar c : fileName) {
        const ushort code = c.unicode();
        const bool bidi = code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
                          (code >= 0x2066 && code <= 0x2069);
        // The line and paragraph separators have Unicode categories of their own, so the control
        // category alone would miss them.
        const bool control = c.category() == QChar::Other_Control || code == 0x2028 || code == 0x2029;
        // A tab becomes "<U+0009>", padded to four digits. Surrogate halves match neither test, so
        // characters beyond 16 bits pass through intact.
        if (bidi || control)
            shown += QStringLiteral("<U+%1>").arg(code, 4, 16, QLatin1Char('0')).toUpper();
        else
            shown += c;
    }
    return shown;
}
