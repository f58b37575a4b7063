#pragma once

// Work of the settings dialog that may take long, on the dialog's worker thread: the size of the data folder.

#include <QObject>
#include <QString>

class TimeConsumingTasks : public QObject
{
    Q_OBJECT
public:
    explicit TimeConsumingTasks(QObject *parent = nullptr);

    // Bytes in the folder's visible files, its subfolders' included. Links are not followed, so a link that
    // leads back into the folder is neither counted nor walked into.
    static quint64 dirFileSize(const QString &path);

signals:
    void getThisDirFileSize(qulonglong size);

public slots:
    // Measures the folder and reports its size.
    void setGetDirFilePath(QString path);
};
