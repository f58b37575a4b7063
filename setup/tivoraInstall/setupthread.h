#pragma once

// The installer's copy: the client's files from the package folder into the installation folder, one
// progress report per copied file.

#include <QString>
#include <QStringList>
#include <QThread>

class SetupThread : public QThread
{
    Q_OBJECT

public:
    SetupThread() = default;
    // Asks a copy in progress to stop before its next file and waits for it.
    ~SetupThread() override;

    // Set before start().
    void setPaths(const QString &srcPath, const QString &desPath);

    // Copies srcPath over desPath, skipping the files of ignoreList (normalised paths). Reports each
    // copied file with the count so far, and a failure with its text. True when everything was copied.
    bool _copyDirectoryFiles(const QString &srcPath, const QString &desPath, const QStringList &ignoreList);
    static QString normalizePath(const QString &path);

signals:
    // percent is the number of files copied so far; str "正在安装" or a failure text.
    void signal_process(int percent, QString str);
    void signal_over(bool isSuccess);

protected:
    void run() override;

private:
    QString m_srcPath;
    QString m_desPath;
    int m_count = 0;
    bool m_failureReported = false;
};

// The failure texts of the installation, "安装失败(<code>)".
QString installFailureText(int code);
