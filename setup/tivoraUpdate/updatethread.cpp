/*
 * Carries out an update on its own thread. run() first checks the values and the package without
 * changing anything but the log, then ends the running client, copies the package over the
 * installation and finally removes the package. Progress goes out through signal_process, and
 * failures pass through reportFailure(), which also sets m_failureReported so that run() does not
 * report the same failure twice. A requested interruption is checked between steps, in pause() and
 * by the copy, and ends the run without a failure text.
 */
#include "updatethread.h"

#include "platform/setupsystem/processes.h"
#include "setuptimings.h"
#include "treecopy.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QtDebug>

#include <algorithm>

namespace {

// The update was refused before anything was ended or copied.
constexpr int kRefusedUpdate = 1005;

QString failureText(int code)
{
    return QStringLiteral("升级失败(%1),请到官网下载最新版本重新安装").arg(code);
}

// These names are appended to a folder with '/', so a separator or ".." could lead out of it:
// "client" passes, "../client" and "bin/client" do not.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// The path with its links resolved as far as it exists, and cleaned.
QString resolvedPath(const QString &path)
{
    // canonicalFilePath() is empty for a path that does not exist; such a path is only cleaned, so
    // "/opt/a/../b" becomes "/opt/b".
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// The added '/' keeps whole names apart: "/opt/im" is above "/opt/im/app" but not above
// "/opt/im2". Root is handled first, because "/" plus '/' would give "//" and match nothing. Both
// paths are expected without a trailing slash.
bool isSameOrAbove(const QString &folder, const QString &path)
{
    return folder == QLatin1String("/") || path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// The first entry of the folder (hidden ones included, no link followed) that is no file, folder or link: a FIFO,
// a socket or a device. Empty when there is none.
QString firstSpecialEntry(const QString &folder)
{
    // QDir::System is what makes the iterator list FIFOs, sockets and devices; without it this
    // search would miss them.
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo entry = entries.fileInfo();
        // isFile() and isDir() look through a link at its target, so links are let through first;
        // otherwise a broken link would count as a special entry.
        if (!entry.isSymLink() && !entry.isFile() && !entry.isDir())
            return entry.filePath();
    }
    return QString();
}

} // namespace

// applicationDirPath() needs the application object, so an UpdateThread must be created after it.
UpdateThread::UpdateThread()
    : m_logFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/log"))
{}

UpdateThread::~UpdateThread()
{
    requestInterruption();
    wait();
}

void UpdateThread::setUpdateInfo(const QString &version, const QString &clientExe, const QString &updaterExe,
                                 const QString &packageFolder, const QString &installFolder)
{
    m_version = version;
    m_clientExe = clientExe;
    m_updaterExe = updaterExe;
    m_packageFolder = packageFolder;
    m_installFolder = installFolder;
}

void UpdateThread::setLogFolder(const QString &folder)
{
    m_logFolder = folder;
}

// Returns the first reason found. The folder rules matter because run() ends by deleting the
// package folder with everything in it.
QString UpdateThread::refusalReason() const
{
    if (!isPlainFileName(m_clientExe))
        return QStringLiteral("client program name is not a plain file name: ") + m_clientExe;
    if (!isPlainFileName(m_updaterExe))
        return QStringLiteral("updater program name is not a plain file name: ") + m_updaterExe;
    // A relative path would depend on the current working directory.
    if (!QDir::isAbsolutePath(m_packageFolder))
        return QStringLiteral("package folder is not absolute: ") + m_packageFolder;
    if (!QDir::isAbsolutePath(m_installFolder))
        return QStringLiteral("installation folder is not absolute: ") + m_installFolder;
    // Both sides of the comparisons below are resolved, so a package path that is a link to the
    // home folder is caught too.
    const QString package = resolvedPath(m_packageFolder);
    if (package == QLatin1String("/"))
        return QStringLiteral("package folder is the root folder");
    // With an installation in "/opt/im/app", the packages "/opt/im" and "/opt/im/app" are refused,
    // while "/opt/im/app/pkg" passes because deleting it leaves the installation in place.
    if (isSameOrAbove(package, resolvedPath(m_installFolder)))
        return QStringLiteral("package folder is the installation folder or above it: ") + m_packageFolder;
    if (isSameOrAbove(package, resolvedPath(QDir::homePath())))
        return QStringLiteral("package folder is the home folder or above it: ") + m_packageFolder;
    return QString();
}

void UpdateThread::run()
{
    m_failureReported = false;
    emit signal_process(false, 10, QStringLiteral("正在准备升级"));

    QString refusal = refusalReason();
    // Every entry of the package is copied, dot-files included; one that cannot be is refused before anything is
    // ended or copied.
    if (refusal.isEmpty()) {
        // Walked only when the folder checks have passed, so a refused path such as "/" is never
        // searched.
        const QString special = firstSpecialEntry(m_packageFolder);
        if (!special.isEmpty())
            refusal = QStringLiteral("the package holds an entry that is no file, folder or link: ") + special;
    }
    if (!refusal.isEmpty()) {
        whiteLog(QStringLiteral("UpdateThread::run refused: ") + refusal);
        reportFailure(kRefusedUpdate);
        return;
    }

    // The client is ended before its files are replaced. The result is not needed: finding no
    // running client is fine.
    killTaskl(m_clientExe);
    if (isInterruptionRequested())
        return;
    emit signal_process(false, 30, QStringLiteral("即将升级,请勿关闭"));
    // False means that the run was asked to stop, which is no failure and gets no report.
    if (!pause())
        return;
    emit signal_process(false, 50, QStringLiteral("正在升级,请勿关闭"));
    if (!pause())
        return;

    const QString updaterSource = m_packageFolder + QLatin1Char('/') + m_updaterExe;
    // Only the updater directly in the package folder is skipped: package "/tmp/p" and updater
    // "up" give the single entry "/tmp/p/up". An updater already in the installation folder is
    // therefore not overwritten by it.
    const QStringList ignoreList{_normalizePath(updaterSource)};
    whiteLog(QStringLiteral("m_srcPath:") + updaterSource);
    whiteLog(QStringLiteral("m_desPath:") + m_installFolder);
    whiteLog(QStringLiteral("listSouce:") + updaterSource);

    // False has three causes: a failure already reported by the callback, a requested stop, or an
    // installation folder that cannot be made. Only the last still needs a report. In each case
    // the return comes before the deletion, so the package is kept.
    if (!_copyDirectoryFiles(m_packageFolder, m_installFolder, ignoreList, true)) {
        // A missing installation folder that cannot be made fails without a report of its own.
        if (!m_failureReported && !isInterruptionRequested())
            reportFailure(tivora::setup::SubFolderFailed);
        return;
    }

    // The new files are in place by now, so leftovers of the package are logged and the update
    // still counts as done.
    if (!_deleteDirectory(m_packageFolder))
        whiteLog(QStringLiteral("UpdateThread::run the package folder %1 was not removed whole").arg(m_packageFolder));
    emit signal_process(true, 99, QStringLiteral("升级完成,正在校验"));
    if (!pause())
        return;
    emit signal_process(true, 100, QStringLiteral("升级完成,校验完成"));
}

void UpdateThread::reportFailure(int code)
{
    // Also set through the copy's failure callback, which is how run() knows that the page already
    // has a text.
    m_failureReported = true;
    emit signal_process(false, 60, failureText(code));
}

bool UpdateThread::pause()
{
    using namespace std::chrono;
    // A steady clock keeps the pause right when the system time is changed meanwhile.
    const auto deadline = steady_clock::now() + tivora::setup::setupTimings().pause;
    while (!isInterruptionRequested()) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0)
            return true;
        // Sleeps in slices of at most 20 ms so that a stop request is noticed soon: with 50 ms
        // left it sleeps about 20, 20 and 10.
        QThread::msleep(static_cast<unsigned long>(std::min<long long>(left, 20)));
    }
    return false;
}

bool UpdateThread::killTaskl(const QString &exeName)
{
    whiteLog(QStringLiteral("UpdateThread::killTaskl:exeName:") + exeName);
    const std::vector<pid_t> pids = tivora::platform::findProcessesByExecutable(exeName);
    // The name is passed along with the ids, and the grace period comes from the shared timings.
    const auto results = tivora::platform::endProcesses(pids, exeName, tivora::setup::setupTimings().killGrace);
    for (const auto &result : results) {
        // The log shows 0 for a process that ended, the reported error for one that did not, and
        // -1 when it did not end but no error was given.
        const int error = result.ended ? 0 : (result.error != 0 ? result.error : -1);
        whiteLog(QStringLiteral("UpdateThread::killTaskl: processId: %1,err: %2").arg(result.pid).arg(error));
    }
    // Tells whether a process was found, not whether it ended; the log lines above hold the
    // outcome for each.
    const bool found = !pids.empty();
    whiteLog(QStringLiteral("UpdateThread::killTaskl:result: %1").arg(found ? 1 : 0));
    return found;
}

bool UpdateThread::_copyDirectoryFiles(const QString &fromDir, const QString &toDir, const QStringList &ignoreList,
                                       bool coverFileIfExist)
{
    tivora::setup::TreeCopyOptions options;
    options.ignoreList = ignoreList;
    options.replaceExisting = coverFileIfExist;
    // Dot-files are to be copied as well, which is why run() checks the package for special
    // entries beforehand.
    options.allEntries = true;
    options.trace = [this](const QString &line) {
        whiteLog(QStringLiteral("UpdateThread::_copyDirectoryFiles ") + line);
    };
    options.ignored = [this](const QString &path) { whiteLog(QStringLiteral("ignoreList include: ") + path); };
    // The page gets the text with the code only; the paths go to the log, as the source alone for
    // TargetNotRemovable and as "source => file name" for FileNotCopied.
    options.failed = [this](tivora::setup::CopyFailure failure, const QString &source, const QString &target) {
        reportFailure(failure);
        QString line = failureText(failure);
        if (failure == tivora::setup::TargetNotRemovable)
            line += QStringLiteral(": ") + source;
        else if (failure == tivora::setup::FileNotCopied)
            line += QStringLiteral(": ") + QStringLiteral("%1 => %2").arg(source, QFileInfo(target).fileName());
        whiteLog(line);
    };
    options.stopRequested = [this] { return isInterruptionRequested(); };
    return tivora::setup::copyTree(fromDir, toDir, options);
}

bool UpdateThread::_deleteDirectory(const QString &path)
{
    // The parent is touched only after the whole tree is gone. rmdir() removes nothing but an
    // empty folder, so after "/tmp/up/pkg" the folder "/tmp/up" goes unless something else is in
    // it; its result is ignored for that reason.
    if (!removeTree(path))
        return false;
    // The package's parent goes too once it is empty, and nothing above it.
    if (!path.isEmpty())
        QDir().rmdir(QFileInfo(path).absolutePath());
    return true;
}

// Adds logging around the shared function of the same name. That call must stay qualified, since a
// bare removeTree(path) would call this method again without end.
bool UpdateThread::removeTree(const QString &path)
{
    whiteLog(QStringLiteral("UpdateThread::_deleteDirectory sourceDir: %1").arg(path));
    if (path.isEmpty())
        return false;
    // Everything goes, hidden entries included, and no link is followed.
    const bool removed = tivora::setup::removeTree(path);
    whiteLog(QStringLiteral("UpdateThread::_deleteDirectory sourceDir: %1 %2")
                 .arg(path, removed ? QStringLiteral("success") : QStringLiteral("failed: something is left")));
    return removed;
}

QString UpdateThread::_normalizePath(const QString &path)
{
    return tivora::setup::normalizePath(path);
}

void UpdateThread::whiteLog(const QString &text)
{
    if (text.isEmpty())
        return;
    // Made on each call, so logging also works when the folder did not exist or was removed in
    // between.
    QDir().mkpath(m_logFolder);
    QFile file(m_logFolder + QStringLiteral("/update.log"));
    // Opened and closed for each line, so what was logged stays in the file if the updater ends
    // early. A log that cannot be opened does not stop the update.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qWarning() << "UpdateThread::whiteLog:openFail" << m_logFolder;
        return;
    }
    QTextStream stream(&file);
    // The line end is written out because the file is opened without QIODevice::Text, so nothing
    // translates it.
    stream << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) << ' ' << text << "\r\n";
    stream.flush();
}
