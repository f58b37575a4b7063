#pragma once

// File sizes as text, file MD5 sums and the desktop's icons and type names for files and folders.

#include <QIcon>
#include <QString>

#include <string>

class FileUtil
{
public:
    static FileUtil *instance();

    // Steps of 1024 through B, KB, MB, GB, TB, PB; after the point at most the first two digits of the last
    // step's remainder: 1536 gives "1.51KB", 1049600 gives "1.1MB", 1024 gives "1KB".
    QString formatFileSize(qint64 size);
    // 32 lower-case hexadecimal characters; empty when the file cannot be read.
    QString getFileMd5(QString path);

    // By the file's name only; the file need not exist. A null icon / empty text for an empty path.
    QIcon getFileIcon(std::string path);
    QString getFileTypeName(std::string path);
    QIcon getFolderIcon();
    QString getFolderTypeName();

private:
    FileUtil() = default;
};
