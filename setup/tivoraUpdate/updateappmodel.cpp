/*
 * Connects the updater's page with the update thread. initArguments() fills one set of values
 * shared by all models, startUpdate() copies them into an UpdateThread, and that thread's reports
 * come back through slot_process() as property changes. startApp() uses the same values to launch
 * the client and then quits.
 */
#include "updateappmodel.h"

#include "setupresources.h"
#include "updatethread.h"

#include <QCoreApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QtDebug>

namespace {

struct UpdateArguments
{
    QString version;
    QString clientExe;
    QString updaterExe;
    QString packageFolder;
    QString installFolder;
};

// Returns a reference to the one shared set, so callers can write through it; it is built on first
// use and holds empty strings until initArguments() runs.
UpdateArguments &arguments()
{
    static UpdateArguments values;
    return values;
}

} // namespace

UpdateAppModel::UpdateAppModel(QObject *parent)
    : QObject(parent)
{}

// Defined here because the header only forward-declares UpdateThread, and unique_ptr needs the
// complete type to delete it.
UpdateAppModel::~UpdateAppModel() = default;

void UpdateAppModel::initArguments(const QString &version, const QString &clientExe, const QString &updaterExe,
                                   const QString &packageFolder, const QString &installFolder)
{
    arguments() = UpdateArguments{version, clientExe, updaterExe, packageFolder, installFolder};
}

void UpdateAppModel::startUpdate()
{
    // m_thread is not reset when a run ends, so a model starts one update at most, even after a
    // failure.
    if (m_thread)
        return;
    const UpdateArguments &values = arguments();
    m_thread = std::make_unique<UpdateThread>();
    m_thread->setUpdateInfo(values.version, values.clientExe, values.updaterExe, values.packageFolder,
                            values.installFolder);
    // Connected before start() so that the first report is not lost. The signal is emitted on the
    // worker thread; queuing it makes the slot run in the model's own thread, where the properties
    // may be changed.
    connect(m_thread.get(), &UpdateThread::signal_process, this, &UpdateAppModel::slot_process, Qt::QueuedConnection);
    m_thread->start(QThread::InheritPriority);
}

void UpdateAppModel::startApp()
{
    const UpdateArguments &values = arguments();
    const QString program = values.installFolder + QLatin1Char('/') + values.clientExe;
    // Detached, so the client outlives the updater, which quits even when the start fails.
    if (!QProcess::startDetached(program, QStringList()))
        qWarning() << "UpdateAppModel::startApp: the client could not be started:" << program;
    QCoreApplication::quit();
}

QString UpdateAppModel::version() const
{
    return arguments().version;
}

void UpdateAppModel::setVersion(const QString &version)
{
    if (arguments().version == version)
        return;
    arguments().version = version;
    emit versionChanged(version);
}

void UpdateAppModel::setProgressBarValue(int value)
{
    if (m_progressBarValue == value)
        return;
    m_progressBarValue = value;
    emit progressBarValueChanged(value);
}

void UpdateAppModel::setProgressBarText(const QString &text)
{
    if (m_progressBarText == text)
        return;
    m_progressBarText = text;
    emit progressBarTextChanged(text);
}

// The success flag is not passed on; the page sees only the percentage and the text.
void UpdateAppModel::slot_process(bool isSucceed, int percent, QString str)
{
    Q_UNUSED(isSucceed)
    setProgressBarValue(percent);
    setProgressBarText(str);
}

void registerUpdaterTypes()
{
    initSetupCommonResources();
    Q_INIT_RESOURCE(tivoraUpdate);
    qmlRegisterType<UpdateAppModel>("TivoraService", 1, 0, "UpdateAppModel");
}
