/*
 * Copies and deletes folder trees, with a few path helpers beside them. copyTree lets a TreeCopier
 * walk the source, calling itself for subfolders and reporting through the callbacks in its
 * options; the first failure or stop ends the walk, and what was copied by then stays. removeTree
 * and emptyFolder share removeEntriesAt, which works from open folder descriptors, so that a link
 * found in the tree is deleted itself and its target left alone.
 */
#include "treecopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tivora::setup {

namespace {

// Stopped is kept apart from Failed so that a stop passes up through the folders without a failure
// report; copyTree returns false for both.
enum class Outcome
{
    Done,
    Failed,
    Stopped,
};

bool existsOrIsLink(const QFileInfo &info)
{
    // exists() follows a link and is false when the target is missing, so a dangling link needs
    // the second test.
    return info.exists() || info.isSymLink();
}

// Makes `link` the same link as `source`, with the target text as it stands.
bool copyLink(const QString &source, const QString &link)
{
    QByteArray target(4096, '\0');
    const ssize_t length = ::readlink(QFile::encodeName(source).constData(), target.data(), target.size());
    // readlink adds no closing zero and does not tell when it cuts the text. A result that fills
    // all 4096 bytes may be cut and is refused.
    if (length <= 0 || length >= target.size())
        return false;
    target.truncate(static_cast<int>(length));
    return ::symlink(target.constData(), QFile::encodeName(link).constData()) == 0;
}

// Makes sure toDir is a real folder: a link standing there is removed first.
bool prepareTargetFolder(const QString &toDir, bool createParents)
{
    const QFileInfo target(toDir);
    // Removes the link and not what it points at; left in place, it would lead the copied files
    // into another folder.
    if (target.isSymLink() && !QFile::remove(toDir))
        return false;
    // Asked anew, because target may still hold what it read before the link was removed.
    if (QFileInfo(toDir).isDir())
        return true;
    const QString absolute = target.absoluteFilePath();
    // mkdir makes the last folder only and fails when its parent is missing.
    return createParents ? QDir().mkpath(absolute) : QDir().mkdir(absolute);
}

// Removes every entry of the open folder dirFd, depth first; true when all are gone.
bool removeEntriesAt(int dirFd)
{
    // fdopendir takes the descriptor it is given: the listing reads a copy.
    const int listing = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (listing < 0)
        return false;
    DIR *dir = ::fdopendir(listing);
    // On failure fdopendir has not taken the descriptor over, so it must be closed by hand.
    if (!dir) {
        ::close(listing);
        return false;
    }
    // The names are gathered first, because deleting while readdir runs leaves open which entries
    // it still shows.
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);

    bool removed = true;
    for (const std::string &name : names) {
        struct stat status = {};
        // An entry that has vanished meanwhile counts as removed. Any other error is remembered
        // while the remaining entries are still tried.
        if (::fstatat(dirFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            removed = removed && errno == ENOENT;
            continue;
        }
        if (!S_ISDIR(status.st_mode)) {
            // The call stands before "&& removed" so that it runs even after an earlier failure;
            // the same order is kept below.
            removed = (::unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT) && removed;
            continue;
        }
        // A folder that keeps its owner out (say 0500) is opened up; we own what we remove.
        if ((status.st_mode & S_IRWXU) != S_IRWXU)
            ::fchmodat(dirFd, name.c_str(), S_IRWXU, AT_SYMLINK_NOFOLLOW);
        // Should the name have become a link since fstatat, O_NOFOLLOW makes this fail and the
        // walk stays inside the tree.
        const int child = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
            removed = false;
            continue;
        }
        removed = removeEntriesAt(child) && removed;
        ::close(child);
        removed = ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0 && removed;
    }
    return removed;
}

// Opens the folder path without following a link; -1 when it is no folder.
int openFolderNoFollow(const QByteArray &path)
{
    return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Holds only a reference to the options, which must outlive it; copyTree uses it within one
// expression.
class TreeCopier
{
public:
    explicit TreeCopier(const TreeCopyOptions &options)
        : m_options(options)
    {}

    Outcome copy(const QString &fromDir, const QString &toDir)
    {
        trace(QStringLiteral("copy from: ") + fromDir);
        trace(QStringLiteral("copy to: ") + toDir);
        trace(QStringLiteral("ignore list: ") + m_options.ignoreList.join(QLatin1Char(',')));

        // Only a trace line tells of this at the top folder; for a subfolder the calling level
        // adds SubFolderFailed.
        if (!prepareTargetFolder(toDir, m_options.createParents)) {
            trace(QStringLiteral("target folder cannot be made: ") + QFileInfo(toDir).absoluteFilePath());
            return Outcome::Failed;
        }

        // Without allEntries Qt's default filter applies, which leaves out hidden names, dangling
        // links and special files.
        const QFileInfoList entries =
            m_options.allEntries
                ? QDir(fromDir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                              QDir::Name | QDir::IgnoreCase)
                : QDir(fromDir).entryInfoList();
        trace(QStringLiteral("entries: %1").arg(entries.size()));
        for (const QFileInfo &entry : entries) {
            const QString name = entry.fileName();
            // The default listing contains both names, and following them would never end.
            if (name == QLatin1String(".") || name == QLatin1String(".."))
                continue;
            // Asked between entries, so a file being copied is finished first.
            if (m_options.stopRequested && m_options.stopRequested())
                return Outcome::Stopped;

            const QString source = entry.filePath();
            const QString target = toDir + QLatin1Char('/') + name;
            // isDir() is also true for a link to a folder; such a link is copied as a link further
            // down.
            if (entry.isDir() && !entry.isSymLink()) {
                const Outcome outcome = copy(source, target);
                // Each level adds its report: when a/b/f fails, f is reported first, then b, then
                // a.
                if (outcome == Outcome::Failed)
                    fail(SubFolderFailed, source, target);
                if (outcome != Outcome::Done)
                    return outcome;
                continue;
            }

            const QString normalised = normalizePath(source);
            // Compared with the whole source path, not the bare name. Folders were handled above,
            // so listing one does not skip it.
            if (m_options.ignoreList.contains(normalised)) {
                if (m_options.ignored)
                    m_options.ignored(normalised);
                continue;
            }
            // Opening a FIFO would wait for a writer; a socket or a device is no part of a program.
            if (!entry.isSymLink() && !entry.isFile()) {
                trace(QStringLiteral("neither a file, a folder nor a link: ") + source);
                fail(FileNotCopied, source, target);
                return Outcome::Failed;
            }
            // QFile::copy does not overwrite, so the old target must go first; with
            // replaceExisting off, an existing target makes the copy fail.
            if (m_options.replaceExisting && existsOrIsLink(QFileInfo(target)) && !QFile::remove(target)) {
                fail(TargetNotRemovable, source, target);
                return Outcome::Failed;
            }
            const bool copied = entry.isSymLink() ? copyLink(source, target) : QFile::copy(source, target);
            if (!copied) {
                fail(FileNotCopied, source, target);
                return Outcome::Failed;
            }
            if (m_options.copied)
                m_options.copied(source);
        }
        return Outcome::Done;
    }

private:
    void trace(const QString &line) const
    {
        if (m_options.trace)
            m_options.trace(line);
    }
    void fail(CopyFailure failure, const QString &source, const QString &target) const
    {
        if (m_options.failed)
            m_options.failed(failure, source, target);
    }

    const TreeCopyOptions &m_options;
};

} // namespace

bool copyTree(const QString &fromDir, const QString &toDir, const TreeCopyOptions &options)
{
    return TreeCopier(options).copy(fromDir, toDir) == Outcome::Done;
}

bool removeTree(const QString &path)
{
    // "folder/" would name what a link there points at.
    QString own = path;
    // "folder//" becomes "folder", while a lone "/" stays.
    while (own.size() > 1 && own.endsWith(QLatin1Char('/')))
        own.chop(1);
    if (own.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(own);
    struct stat status = {};
    if (::lstat(native.constData(), &status) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(status.st_mode))
        return ::unlink(native.constData()) == 0 || errno == ENOENT;
    if ((status.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmodat(AT_FDCWD, native.constData(), S_IRWXU, AT_SYMLINK_NOFOLLOW);
    const int folder = openFolderNoFollow(native);
    if (folder < 0)
        return false;
    const bool emptied = removeEntriesAt(folder);
    ::close(folder);
    // Tried even when entries are left; rmdir then fails and the folder stays.
    return ::rmdir(native.constData()) == 0 && emptied;
}

// Keeps the folder itself. A missing folder gives false here, whereas removeTree counts it as
// success.
bool emptyFolder(const QString &path)
{
    const int folder = openFolderNoFollow(QFile::encodeName(path));
    if (folder < 0)
        return false;
    const bool emptied = removeEntriesAt(folder);
    ::close(folder);
    return emptied;
}

QString normalizePath(const QString &path)
{
    QString normalised = path;
    // Backslashes go first, so that a doubled one becomes "//" and then a single slash.
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    normalised.replace(QStringLiteral("//"), QStringLiteral("/"));
    return normalised;
}

// Uses the default listing, so hidden files are not counted; a link counts as one, also when it
// points at a folder.
int getDirFileCount(const QString &path)
{
    int count = 0;
    const QFileInfoList entries = QDir(path).entryInfoList();
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        if (entry.isDir() && !entry.isSymLink())
            count += getDirFileCount(entry.filePath());
        else
            ++count;
    }
    return count;
}

void createPath(const QString &path)
{
    if (QDir(path).exists())
        return;
    QStringList parts = path.split(QLatin1Char('/'));
    // A dot in the last part marks it as a file name: "/opt/app/a.txt" makes /opt and /opt/app
    // only.
    if (!parts.isEmpty() && parts.last().contains(QLatin1Char('.')))
        parts.removeLast();
    QString accumulated;
    // A leading slash yields an empty first part, so the path built up starts at "/".
    for (const QString &part : qAsConst(parts)) {
        accumulated += part + QLatin1Char('/');
        if (!QDir(accumulated).exists())
            QDir().mkdir(accumulated);
    }
}

} // namespace tivora::setup
