#pragma once

// Local paths and file URLs for the pages. Paths cross into URLs only through QUrl, so names keep their
// spaces and percent signs and an absolute path never gains a fourth slash.

#include <QObject>
#include <QString>
#include <QUrl>

class FileUrls : public QObject
{
    Q_OBJECT
public:
    // Created with no parent on the first call, on the GUI thread.
    static FileUrls *instance();

    // "file:///home/u/a b.png" for "/home/u/a b.png"; an empty path gives an empty URL.
    Q_INVOKABLE QString toUrl(const QString &path) const;
    // The local path of a file URL; anything that is not a file URL is returned unchanged (a plain path stays
    // a path), so a page can pass either.
    Q_INVOKABLE QString toPath(const QString &url) const;
    // The URL of the user's pictures folder, or of the home folder when there is no pictures folder: where a
    // choice of pictures starts.
    Q_INVOKABLE QString picturesFolderUrl() const;

    // A file name as the program shows it and proposes it in a save dialog: each character that changes the
    // direction of the text after it (right-to-left and left-to-right overrides, embeddings, isolates and marks)
    // and each control character (C0, C1, line and paragraph separators) is written as its code point, so that
    // "invoice\u202Etxt.sh" reads "invoice<U+202E>txt.sh", ends in its real extension and cannot pass for
    // "invoicehs.txt".
    static QString shownName(const QString &fileName);
    Q_INVOKABLE QString shownFileName(const QString &fileName) const { return shownName(fileName); }

    // Hands the URL to the desktop's opener (QDesktopServices::openUrl), which starts it with the umask the program
    // was started with, not the program's narrow one (see ClientStartup::makeFilesPrivate): what the user makes in
    // the program that opens is as the user's umask makes it. False when nothing opened it.
    static bool openOnDesktop(const QUrl &url);

private:
    explicit FileUrls(QObject *parent = nullptr);
};
