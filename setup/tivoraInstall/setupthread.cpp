/*
 * Copies the package folder into the installation folder on a worker thread. run() names the one
 * file to leave out and calls _copyDirectoryFiles(), which drives the shared copyTree() through
 * callbacks that turn its events into signal_process. The failure callback also sets
 * m_failureReported, which tells run() whether a failed copy still needs a text. signal_over
 * closes the run in each case, after the last progress report.
 */
#include "setupthread.h"

#include "setupcodes.h"
#include "setupnames.h"
#include "treecopy.h"

#include <QtDebug>

QString installFailureText(int code)
{
    return QStringLiteral("安装失败(%1)").arg(code);
}

SetupThread::~SetupThread()
{
    // The request must come first: wait() alone would last until the whole copy is done, and a
    // QThread must not be destroyed while it runs.
    requestInterruption();
    wait();
}

void SetupThread::setPaths(const QString &srcPath, const QString &desPath)
{
    m_srcPath = srcPath;
    m_desPath = desPath;
}

void SetupThread::run()
{
    m_failureReported = false;
    // Normalised because ignoreList is compared in that form; the installer itself is not
    // installed.
    const QStringList ignoreList{
        normalizePath(m_srcPath + QLatin1Char('/') + QLatin1String(tivora::setup::kInstallerProgram))};
    bool copied = _copyDirectoryFiles(m_srcPath, m_desPath, ignoreList);
    // An installation folder that cannot be made fails without a report of its own.
    if (!copied && !m_failureReported && !isInterruptionRequested())
        emit signal_process(m_count, installFailureText(kInstallFolderFailed));
    qDebug() << "SetupThread::run over";
    emit signal_over(copied);
}

bool SetupThread::_copyDirectoryFiles(const QString &srcPath, const QString &desPath, const QStringList &ignoreList)
{
    tivora::setup::TreeCopyOptions options;
    options.ignoreList = ignoreList;
    options.createParents = true;
    options.replaceExisting = true;
    options.trace = [](const QString &line) { qDebug() << "SetupThread::_copyDirectoryFiles" << line; };
    // Counted before the emit, so the first copied file reports 1.
    options.copied = [this](const QString &) { emit signal_process(++m_count, QStringLiteral("正在安装")); };
    options.failed = [this](tivora::setup::CopyFailure failure, const QString &source, const QString &) {
        qWarning() << "SetupThread::_copyDirectoryFiles failed" << failure << source;
        m_failureReported = true;
        emit signal_process(m_count, installFailureText(failure));
    };
    options.stopRequested = [this] { return isInterruptionRequested(); };
    return tivora::setup::copyTree(srcPath, desPath, options);
}

QString SetupThread::normalizePath(const QString &path)
{
    return tivora::setup::normalizePath(path);
}
