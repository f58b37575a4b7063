#pragma once

// Local paths and file URLs for the pages. Paths cross into URLs only through QUrl, so names keep their
// spaces and percent signs and an absolute path never gains a fourth slash.

#include <QObject>
#include <QString>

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

private:
    explicit FileUrls(QObject *parent = nullptr);
};
