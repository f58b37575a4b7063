/*
 * Runs the installation for the dialog and publishes its state. install() takes the lock, checks
 * folder and package, stores the path and starts the copy thread; the thread reports back through
 * slot_process() and slot_over(), and a successful end leads to the shortcuts and entries. The
 * setters emit only on a real change, and the dialog's slots run before the setter returns, so the
 * order of the calls matters.
 */
#include "setup.h"

#include "platform/setupsystem/desktopentry.h"
#include "platform/setupsystem/userfolders.h"
#include "registryfile.h"
#include "setupcodes.h"
#include "setupnames.h"
#include "setupthread.h"
#include "treecopy.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtDebug>

using namespace tivora::setup;
namespace platform = tivora::platform;

SetUp::SetUp(QObject *parent)
    : QObject(parent)
    , m_setupPath(platform::defaultInstallFolder())
    , m_programFolder(QCoreApplication::applicationDirPath())
{}

// Defined here because the header only forward-declares SetupThread, which unique_ptr must know in
// full to delete it. m_thread is the last member and so goes first, while the lock object still
// exists.
SetUp::~SetUp() = default;

void SetUp::install()
{
    if (!m_firstCall)
        return;
    // Cleared before the checks, so a failed attempt uses up the one call as well.
    m_firstCall = false;

    // The lock lives in a folder only this user can have made (see InstanceLock): another account cannot hold it.
    using Result = tivora::platform::InstanceLock::Result;
    const Result locked = m_instanceLock.acquire(kInstallerProgram);
    if (locked == Result::HeldElsewhere) {
        qWarning() << "SetUp::install mutex: another installer is running";
        fail(tr("另一个安装程序正在运行，请关闭后重试"));
        return;
    }
    if (locked != Result::Acquired) {
        qWarning() << "SetUp::install mutex: the installer's lock cannot be taken:"
                   << QString::fromStdString(m_instanceLock.error());
        fail(installFailureText(kInstallLockFailed));
        return;
    }

    // mkpath() makes missing parents too and also returns true for a folder that already exists.
    const bool isMkdir = QDir().mkpath(m_setupPath);
    qDebug() << "SetUp::install isMkdir:" << isMkdir;
    if (!isMkdir) {
        qWarning() << "SetUp::install: the installation folder cannot be made:" << m_setupPath;
        fail(installFailureText(kInstallFolderFailed));
        return;
    }

    const QString srcPath = m_programFolder + QStringLiteral("/Release_Dev");
    qDebug() << "SetUp::install srcPath:" << srcPath;
    const QString clientProgram = srcPath + QLatin1Char('/') + QLatin1String(kClientProgram);
    // Checked before the settings are written, so an incomplete package leaves the stored cfgPath
    // as it was.
    if (!QFileInfo(clientProgram).isFile()) {
        qWarning() << "SetUp::install: the package holds no client program:" << clientProgram;
        fail(installFailureText(kClientProgramMissing));
        return;
    }

    const int fileCount = getDirFileCount(srcPath);
    qDebug() << "SetUp::install fileCount:" << fileCount;
    // The file count is the full length of the progress bar and has to be known before the
    // thread's first report.
    setProgressBarMaxValue(fileCount);
    qDebug() << "SetUp::install desPath:" << m_setupPath;

    createPath(m_setupPath);
    // setSetupPath() can still be called while the thread runs. This copy keeps the files, the
    // entries and the later client start on the same folder.
    m_configuredPath = m_setupPath;
    {
        // The block ends the object's life here, so its destructor writes cfgPath before the copy
        // starts. A key that cannot be opened does not stop the installation.
        RegistryFile settings(QString::fromLatin1(kSettingsKey));
        if (settings.open())
            settings.setValue(QStringLiteral("cfgPath"), m_configuredPath);
    }

    m_thread = std::make_unique<SetupThread>();
    m_thread->setPaths(srcPath, m_configuredPath);
    // Queued, so both slots run from this object's event loop and not in the copy thread. They
    // wait until install() has returned, so even a very quick copy cannot report before the state
    // is Installing.
    connect(m_thread.get(), &SetupThread::signal_process, this, &SetUp::slot_process, Qt::QueuedConnection);
    connect(m_thread.get(), &SetupThread::signal_over, this, &SetUp::slot_over, Qt::QueuedConnection);
    m_thread->start(QThread::InheritPriority);
    setSetupState(SetupStateClass::Installing);
}

void SetUp::fail(const QString &error)
{
    // Error before state: the state change makes the dialog read setupError() at once.
    setSetupError(error);
    setSetupState(SetupStateClass::InstallFail);
}

void SetUp::slot_process(int percent, QString str)
{
    // Stored as it comes and measured by the dialog against the file count, so despite its name it
    // is treated as a number of files.
    setProgressBarValue(percent);
    // Each report replaces the error text, so the last one before slot_over(false) is what the
    // dialog shows as the reason.
    setSetupError(str);
}

void SetUp::slot_over(bool isSuccess)
{
    qDebug() << "SetUp::slot_over isSuccess:" << isSuccess;
    if (!isSuccess) {
        setSetupState(SetupStateClass::InstallFail);
        return;
    }
    // The dialog offers the start button right away, but a press on it is handled only after
    // control is back in the event loop, when the entries below are done.
    setSetupState(SetupStateClass::InstallSuccess);
    registerInstallation();
}

// Shortcuts, autostart entry and uninstall entry of the folder the copy went to.
void SetUp::registerInstallation()
{
    const QString exePath = m_configuredPath + QLatin1Char('/') + QLatin1String(kClientProgram);
    const QString title = QString::fromLatin1(kShortcutTitle);
    const QString desktop = platform::desktopFolder();
    const QString programs = platform::programsFolder();

    for (const QString &folder : {desktop, programs}) {
        const QString oldShortcut = folder + QLatin1Char('/') + QLatin1String(kOldShortcutFile);
        if (!platform::removeDesktopEntry(oldShortcut))
            qWarning() << "SetUp::slot_over: the old shortcut could not be removed:" << oldShortcut;
    }

    // A failure is only logged: the files are in place, and the state stays InstallSuccess.
    const auto writeEntry = [&](const QString &file) {
        if (!platform::writeDesktopEntry(file, title, exePath))
            qWarning() << "SetUp::slot_over: the entry could not be written:" << file;
    };
    if (m_desktopShortcut) {
        qDebug() << "SetUp::slot_over createShortCutToDeskTop exeFile:" << exePath;
        writeEntry(desktop + QLatin1Char('/') + QLatin1String(kShortcutFile));
    }

    // With the option off, an entry left by an earlier installation is removed, so installing
    // again can switch autostart off.
    const QString autostart = platform::autostartEntryPath(QString::fromLatin1(kAutostartName));
    if (m_autoStart)
        writeEntry(autostart);
    else if (!platform::removeDesktopEntry(autostart))
        qWarning() << "SetUp::slot_over: the autostart entry could not be removed:" << autostart;

    writeEntry(programs + QLatin1Char('/') + QLatin1String(kShortcutFile));

    const QString uninstallKey = QString::fromLatin1(kUninstallKey);
    qDebug() << "SetUp::slot_over redegitKey+appName:" << uninstallKey;
    const QString installLocation = m_configuredPath;
    qDebug() << "SetUp::slot_over installLocation:" << installLocation;
    qDebug() << "SetUp::slot_over appExePath:" << exePath;
    const QString uninstaller = installLocation + QLatin1Char('/') + QLatin1String(kUninstallerProgram);
    RegistryFile entry(uninstallKey);
    // Without a usable key only the uninstall entry is left out; the shortcuts written above stay.
    if (!entry.open())
        return;
    entry.setValue(QStringLiteral("InstallLocation"), installLocation);
    entry.setValue(QStringLiteral("DisplayIcon"), exePath);
    entry.setValue(QStringLiteral("DisplayName"), QStringLiteral("Tivora"));
    entry.setValue(QStringLiteral("DisplayVersion"), QStringLiteral("3.0.0"));
    entry.setValue(QStringLiteral("Publisher"), QStringLiteral("Brevanto"));
    entry.setValue(QStringLiteral("QuietUninstallString"), uninstaller);
    entry.setValue(QStringLiteral("UninstallString"), uninstaller);
    entry.setValue(QStringLiteral("InstallDate"), QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
}

void SetUp::exitAndStartApp()
{
    const QString program = m_configuredPath + QLatin1Char('/') + QLatin1String(kClientProgram);
    // Detached, so the client outlives the installer, which ends with 0 even when the start fails.
    if (!QProcess::startDetached(program, QStringList()))
        qWarning() << "SetUp::exitAndStartApp: the client could not be started:" << program;
    QCoreApplication::exit(0);
}

void SetUp::exitApp()
{
    QCoreApplication::exit(0);
}

void SetUp::setSetupPath(const QString &path)
{
    if (m_setupPath == path)
        return;
    m_setupPath = path;
    emit setupPathChanged(path);
}

void SetUp::setProgressBarMaxValue(int value)
{
    if (m_progressBarMaxValue == value)
        return;
    m_progressBarMaxValue = value;
    emit progressBarMaxValueChanged(value);
}

void SetUp::setProgressBarValue(int value)
{
    // The value starts at 0, so reports of 0, 1, 1, 2 emit only 1 and 2, and the dialog does not
    // show its bar for a first report of 0.
    if (m_progressBarValue == value)
        return;
    m_progressBarValue = value;
    emit progressBarValueChanged(value);
}

void SetUp::setSetupState(int state)
{
    if (m_setupState == state)
        return;
    m_setupState = state;
    emit setupStateChanged(state);
}

void SetUp::setSetupError(const QString &error)
{
    if (m_setupError == error)
        return;
    m_setupError = error;
    emit setupErrorChanged(error);
}
