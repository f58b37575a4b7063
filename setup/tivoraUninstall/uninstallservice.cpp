/*
 * Does the uninstaller's work for its QML page and publishes state, error text and progress as
 * properties. uninstall() takes the instance lock, removes the settings key, the two shortcuts and
 * the uninstall entry in that order, and then ends the event loop. It runs synchronously in the
 * caller's thread. registerUninstallerTypes() has to run before the page is loaded.
 */
#include "uninstallservice.h"

#include "platform/setupsystem/desktopentry.h"
#include "platform/setupsystem/registry.h"
#include "platform/setupsystem/userfolders.h"
#include "setupnames.h"
#include "setupresources.h"
#include "treecopy.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QtDebug>

using namespace tivora::setup;
namespace platform = tivora::platform;

UninstallService::UninstallService(QObject *parent)
    : QObject(parent)
{}

void UninstallService::uninstall()
{
    // The flag is cleared before the lock is tried, so a call after UninstallFail does nothing
    // either; another attempt needs a new service object.
    if (!m_firstCall)
        return;
    m_firstCall = false;
    setUninstallState(UninstallStateClass::Uninstalling);

    // The lock lives in a folder only this user can have made (see InstanceLock): another account cannot hold it.
    using Result = tivora::platform::InstanceLock::Result;
    // The lock is a member, so it is not tied to this call's scope but lives as long as the
    // service object.
    const Result locked = m_instanceLock.acquire(kUninstallerProgram);
    if (locked != Result::Acquired) {
        if (locked == Result::HeldElsewhere)
            qWarning() << "UninstallService::uninstall: another uninstaller is running";
        else
            qWarning() << "UninstallService::uninstall: the uninstaller's lock cannot be taken:"
                       << QString::fromStdString(m_instanceLock.error());
        // Set before the state, so that a page reacting to uninstallStateChanged already finds the
        // reason.
        setUninstallError(locked == Result::HeldElsewhere ? tr("另一个卸载程序正在运行，请关闭后重试")
                                                          : tr("卸载程序无法取得运行锁，请稍后重试"));
        setUninstallState(UninstallStateClass::UninstallFail);
        return;
    }

    const QString programFolder = QCoreApplication::applicationDirPath();
    qDebug() << "UninstallService::uninstall program folder:" << programFolder;
    setProgressBarMaxValue(getDirFileCount(programFolder));

    const QString settingsKey = QString::fromLatin1(kSettingsKey);
    // A failed removal, here and below, is logged and does not keep the later steps from running.
    if (!platform::clearRegistryKey(settingsKey))
        qWarning() << "UninstallService::uninstall: the settings key could not be removed:" << settingsKey;
    setUninstallState(UninstallStateClass::UninstallSuccess);

    // The same shortcut file name is used in both places, the desktop and the programs folder.
    for (const QString &folder : {platform::desktopFolder(), platform::programsFolder()}) {
        const QString shortcut = folder + QLatin1Char('/') + QLatin1String(kShortcutFile);
        if (!platform::removeDesktopEntry(shortcut))
            qWarning() << "UninstallService::uninstall: the shortcut could not be removed:" << shortcut;
    }

    const QString uninstallKey = QString::fromLatin1(kUninstallKey);
    qDebug() << "UninstallService::uninstall uninstall key:" << uninstallKey;
    if (!platform::clearRegistryKey(uninstallKey))
        qWarning() << "UninstallService::uninstall: the uninstall entry could not be removed:" << uninstallKey;

    // Done: the uninstaller ends itself.
    QCoreApplication::exit(0);
}

void UninstallService::setProgressBarMaxValue(int value)
{
    // Each setter returns early on an equal value, so its change signal means a real change and a
    // QML binding that writes the value back does not loop.
    if (m_progressBarMaxValue == value)
        return;
    m_progressBarMaxValue = value;
    emit progressBarMaxValueChanged(value);
}

void UninstallService::setProgressBarValue(int value)
{
    if (m_progressBarValue == value)
        return;
    m_progressBarValue = value;
    emit progressBarValueChanged(value);
}

void UninstallService::setUninstallState(int state)
{
    if (m_uninstallState == state)
        return;
    m_uninstallState = state;
    emit uninstallStateChanged(state);
}

void UninstallService::setUninstallError(const QString &error)
{
    if (m_uninstallError == error)
        return;
    m_uninstallError = error;
    emit uninstallErrorChanged(error);
}

void registerUninstallerTypes()
{
    initSetupCommonResources();
    // Q_INIT_RESOURCE declares a function and therefore must stay outside any namespace; it makes
    // sure the compiled-in resources are registered even when they are linked from a static
    // library.
    Q_INIT_RESOURCE(tivoraUninstall);
    qmlRegisterType<UninstallService>("TivoraService", 1, 0, "UninstallService");
    // Uncreatable: QML needs only the enum values, for example UninstallStateClass.UninstallFail
    // for 3.
    qmlRegisterUncreatableType<UninstallStateClass>("TivoraService", 1, 0, "UninstallStateClass",
                                                    QStringLiteral("Not creatable as it is an enum type"));
}
