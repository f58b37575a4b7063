/*
 * Adds up the sizes of a folder's files, descending into each subfolder by recursion, and emits
 * the total as a signal.
 */
#include "widgets/timeconsumingtasks.h"

#include <QDir>
#include <QFileInfo>

TimeConsumingTasks::TimeConsumingTasks(QObject *parent)
    : QObject(parent)
{}

quint64 TimeConsumingTasks::dirFileSize(const QString &path)
{
    const QDir dir(path);
    quint64 size = 0;
    // The order does not matter for a sum, so sorting is skipped; a missing folder lists nothing
    // and counts as 0.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::NoSort);
    for (const QFileInfo &file : files)
        size += static_cast<quint64>(file.size());
    const QStringList folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::NoSort);
    for (const QString &folder : folders)
        size += dirFileSize(path + QDir::separator() + folder);
    return size;
}

void TimeConsumingTasks::setGetDirFilePath(QString path)
{
    emit getThisDirFileSize(dirFileSize(path));
}
