/*
 * Maps message kinds to type numbers, builds the local path of a message's file and picks an icon
 * by file suffix. A path is made of a base folder, a key such as folderKey derives from the
 * conversation id, and a file name that safeFileName has cut down and checked. All functions
 * depend only on their arguments and on constant tables, so they can be called in any order.
 */
#include "cache/messagefiles.h"

#include "platform/filenames/plainfilename.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

namespace tivoraSDK::messagefiles {

namespace {

struct FileTypeIcons
{
    QStringList textSuffixes;
    QStringList archiveSuffixes;
};

const FileTypeIcons &icons()
{
    // Built on the first call and then shared. The first list fills textSuffixes and the second
    // archiveSuffixes by position, so swapping the fields would swap the icons.
    static const FileTypeIcons table{{"txt",  "h",    "hpp",  "m",   "c",   "cpp",  "sh",   "cmd",      "log",  "sql",
                                      "php",  "java", "jsp",  "asp", "htm", "html", "js",   "cs",       "as",   "css",
                                      "scss", "sass", "json", "tpl", "xml", "reg",  "bat",  "vbs",      "less", "py",
                                      "lua",  "erl",  "pl",   "ini", "inc", "inf",  "conf", "htaccess", "tsv"},
                                     {"rar", "zip", "7z", "tar", "gz", "bz2", "xz", "iso", "cab", "wim", "lzh"}};
    return table;
}

} // namespace

int messageTypeNumber(const QString &kindText)
{
    static const QHash<QString, int> numbers{
        {"txt", 0},  {"cmd", 6},         {"userCard", 7},       {"joinGroupCardBody", 9}, {"retract", 8},
        {"file", 5}, {"audio", 2},       {"video", 4},          {"smallVideo", 4},        {"img", 3},
        {"gif", 12}, {"foreignDyn", 10}, {"addGroupNotice", 11}};
    // Unknown kinds give -1 because 0 is already the number of "txt". Matching is exact and
    // case-sensitive. "video" and "smallVideo" both give 4, so a number cannot always be turned
    // back into its kind.
    return numbers.value(kindText, -1);
}

bool hasFiles(const QString &kindText)
{
    return kindText == QLatin1String("file") || kindText == QLatin1String("video") ||
           kindText == QLatin1String("smallVideo") || kindText == QLatin1String("img") ||
           kindText == QLatin1String("gif");
}

QString folderKey(const QString &conversationId)
{
    // Gives 32 lowercase hex digits whatever characters the id contains, so it fits as a folder
    // name. The same id always leads to the same folder; another hash would miss files stored
    // earlier.
    return QString::fromLatin1(QCryptographicHash::hash(conversationId.toUtf8(), QCryptographicHash::Md5).toHex());
}

bool isPlainFileName(const QString &name)
{
    // Kept in a variable because the string_view only points into these bytes.
    const QByteArray bytes = name.toUtf8();
    return tivora::filenames::isPlainFileName(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

QString safeFileName(const QString &name)
{
    // lastIndexOf gives -1 when nothing is found, so a name without separators is kept whole. For
    // "a/b\c.txt" the positions are 1 and 3, and the part from 4 on is "c.txt".
    const int cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString last = name.mid(cut + 1);
    return isPlainFileName(last) ? last : QString();
}

QString messageFilePath(const QString &folder, const QString &key, const QString &name)
{
    // The three-argument arg fills all places in one pass, so a "%1" inside a name is not
    // expanded. A rejected name leaves a path ending in "/", which names no file.
    return QStringLiteral("%1/%2/%3").arg(folder, key, safeFileName(name));
}

QString fileTypeIcon(const QString &localFilePath)
{
    // Takes the text after the last dot without touching the disk: "a.tar.gz" gives "gz" and the
    // archive icon, and ".htaccess" gives "htaccess" and the text icon.
    const QString suffix = QFileInfo(localFilePath).suffix();
    if (suffix == QLatin1String("doc") || suffix == QLatin1String("docx"))
        return QStringLiteral("qrc:/images/file/ico_file_type_word.svg");
    if (suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx"))
        return QStringLiteral("qrc:/images/file/ico_file_type_excel.svg");
    if (suffix == QLatin1String("pdf"))
        return QStringLiteral("qrc:/images/file/ico_file_type_pdf.svg");
    if (suffix == QLatin1String("ppt") || suffix == QLatin1String("pptx"))
        return QStringLiteral("qrc:/images/file/ico_file_type_ppt.svg");
    if (!suffix.isEmpty() && icons().textSuffixes.contains(suffix))
        return QStringLiteral("qrc:/images/file/ico_file_type_txt.svg");
    if (!suffix.isEmpty() && icons().archiveSuffixes.contains(suffix))
        return QStringLiteral("qrc:/images/file/ico_file_type_zip.svg");
    return QStringLiteral("qrc:/images/file/ico_file_type_other.svg");
}

} // namespace tivoraSDK::messagefiles
