#pragma once

// Copying a folder over another, as the installer and the updater do it, removing a folder, and the small
// path helpers they share.

#include <QString>
#include <QStringList>

#include <functional>

namespace tivora::setup {

// The failure codes that the programs show in their failure texts.
enum CopyFailure
{
    SubFolderFailed = 1000,    // a sub-folder could not be copied (reported at every level on the way up)
    TargetNotRemovable = 1002, // an existing target file could not be removed
    FileNotCopied = 1003,      // a file could not be copied
};

struct TreeCopyOptions
{
    // Normalised paths (normalizePath) of source files that are not copied.
    QStringList ignoreList;
    // A missing target folder is made with its missing parents; otherwise one level only.
    bool createParents = false;
    // An existing target file is removed before the copy; otherwise the copy over it fails.
    bool replaceExisting = true;
    // Every entry is copied, hidden ones (dot-files) included; an entry that is no file, folder or link (a FIFO, a
    // socket, a device) fails the copy with FileNotCopied. Otherwise only the folder's default listing is copied.
    bool allEntries = false;

    // What the caller hears; each may be left empty.
    std::function<void(const QString &line)> trace;
    std::function<void(const QString &normalisedSource)> ignored;
    std::function<void(const QString &source)> copied;
    std::function<void(CopyFailure failure, const QString &source, const QString &target)> failed;
    // Asked before each entry: true ends the copy at once, with no failure report.
    std::function<bool()> stopRequested;
};

// Copies the entries of fromDir into toDir, recursively, in the folder's default listing (no hidden
// entries, names sorted without regard to case; every entry with allEntries). Files and folders of toDir that fromDir
// lacks stay; folders that exist are reused. No link is followed: a link in fromDir is made again as the same link, and
// a link in toDir where a folder or file goes is replaced, never written through. A missing toDir that cannot be made
// fails without a report. Returns true when everything was copied.
bool copyTree(const QString &fromDir, const QString &toDir, const TreeCopyOptions &options);

// Removes path and, when it is a folder, everything below it. No link is followed: a link (the path itself
// included) is removed as a link, whatever it points at, and folders are entered through descriptors opened
// without following links. A folder whose mode keeps its owner out is opened up first. A missing path counts as
// removed. Returns true when nothing of path is left.
bool removeTree(const QString &path);
// The same for everything inside the folder path, which itself stays; false when path is no folder (a link to
// one included) or something inside could not be removed.
bool emptyFolder(const QString &path);

// Every "\" replaced with "/", then every "//" with "/" (each replacement one pass over the text).
QString normalizePath(const QString &path);

// The number of files below path, sub-folders included, in the default listing; a link counts as one
// file; a missing folder counts 0.
int getDirFileCount(const QString &path);

// Makes every missing folder of path, which is split at "/"; a last part holding a "." is taken for a
// file name and not made.
void createPath(const QString &path);

} // namespace tivora::setup
