#pragma once

// The update run: ends the running client, copies the unpacked package over the installation, removes
// the package and reports each step; every step is written to the updater's log.

#include <QString>
#include <QStringList>
#include <QThread>

class UpdateThread : public QThread
{
    Q_OBJECT

public:
    UpdateThread();
    // Asks a run in progress to stop at its next step and waits for it.
    ~UpdateThread() override;

    // In the order of the updater's command line; set before start().
    void setUpdateInfo(const QString &version, const QString &clientExe, const QString &updaterExe,
                       const QString &packageFolder, const QString &installFolder);
    // The folder of "update.log": the "log" folder beside the updater program unless set.
    void setLogFolder(const QString &folder);

    // Ends every process of this user whose executable is named exeName; true when one was found.
    bool killTaskl(const QString &exeName);
    // Copies fromDir over toDir (ignoreList holds normalised paths of files to skip); a failure is
    // reported with its code at 60 % and logged. True when everything was copied.
    bool _copyDirectoryFiles(const QString &fromDir, const QString &toDir, const QStringList &ignoreList,
                             bool coverFileIfExist);
    // Removes the folder with everything in it, and its parent when that is left empty. No link is
    // followed. True when the folder is gone.
    bool _deleteDirectory(const QString &path);
    static QString _normalizePath(const QString &path);
    // Appends one time-stamped line to update.log; an empty text writes nothing.
    void whiteLog(const QString &text);

    // Why the update values must not be used: a program name that is not a plain file name, a folder
    // that is not absolute, or a package folder that is "/", or equal to or above the installation
    // folder or the home folder. Empty when they may be used.
    QString refusalReason() const;

signals:
    // percent 0..100 with the text shown under the bar; isSucceed only for 99 and 100.
    void signal_process(bool isSucceed, int percent, QString str);

protected:
    void run() override;

private:
    void reportFailure(int code);
    // Sleeps for the pause between reports; false when the run was asked to stop meanwhile.
    bool pause();
    bool removeTree(const QString &path);

    QString m_version;
    QString m_clientExe;
    QString m_updaterExe;
    QString m_packageFolder;
    QString m_installFolder;
    QString m_logFolder;
    bool m_failureReported = false;
};
