/*
 * Empties the client's data folder while the process still runs from it, and words the outcome for
 * the log and for the person. clearDataFolder and clearHistory both go through
 * clearDataFolderContents, which checks the folder, collects the files the process holds open and
 * only then deletes. Files held open stay, so the engine has to let go of its store before
 * clearHistory can remove it; releaseEngineThen provides that order by running its continuation
 * after the logout.
 */
#include "widgets/datafolder.h"

#include "log/tivoralog.h"
#include "tivorainfrastructure.h"
#include "utils/fileurls.h"

#include "bimsdk/bimcallback.h"
#include "bimsdk/bimmanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>
#include <QUrl>

namespace DataFolder {

namespace {

void clearInto(const QString &folder, const QSet<QString> &keep, ClearResult &result)
{
    // Hidden and System entries, such as dangling links, are listed too; one left out would stay
    // behind and make rmdir fail on its folder.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.filePath();
        // Asked before isDir(), which is also true for a link to a folder: descending there would
        // delete files outside the folder.
        if (entry.isSymLink()) {
            if (QFile::remove(path))
                ++result.removed;
            else
                result.failed << path;
        } else if (entry.isDir()) {
            // The contents go first because rmdir removes only an empty folder. A folder that
            // stays is not counted as failed.
            clearInto(path, keep, result);
            // A folder that still holds a kept file stays.
            if (QDir().rmdir(path))
                ++result.removed;
        } else if (keep.contains(entry.canonicalFilePath())) {
            result.kept << path;
        } else if (QFile::remove(path)) {
            ++result.removed;
        } else {
            result.failed << path;
        }
    }
}

} // namespace

// Relies on Linux's /proc, where each open descriptor is a link to its file.
QSet<QString> openFiles()
{
    QSet<QString> files;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    const QStringList names = descriptors.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &name : names) {
        const QString target = QFile::symLinkTarget(descriptors.filePath(name));
        // Sockets, pipes and anonymous files have no path.
        if (target.startsWith(QLatin1Char('/')))
            files.insert(target);
    }
    return files;
}

ClearResult clearContents(const QString &folder, const QSet<QString> &keep)
{
    ClearResult result;
    clearInto(folder, keep, result);
    return result;
}

bool isClearable(const QString &folder)
{
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        return false;
    // Cleaned first, so that "/a/../v3/" is seen as "/v3" and refused, its parent being the root;
    // "/home/u/v3" passes.
    const QString clean = QDir::cleanPath(folder);
    return !QDir(clean).isRoot() && !QDir(QFileInfo(clean).path()).isRoot();
}

Outcome clearDataFolderContents()
{
    const QString title = QStringLiteral("settings");
    const QString dataFolder = TivoraInfrastructure::getDataPath();
    Outcome outcome;
    if (!isClearable(dataFolder)) {
        TVLOG_ERROR(
            title,
            QStringLiteral("the data folder \"%1\" belongs to no cache folder; nothing was cleared").arg(dataFolder));
        return outcome;
    }
    outcome.clearable = true;
    outcome.result = clearContents(dataFolder, openFiles());
    TivoraInfrastructure::makeDataFolder(dataFolder);
    TVLOG_INFO(
        title,
        QStringLiteral("data folder %1 cleared: %2 entries removed").arg(dataFolder).arg(outcome.result.removed));
    if (!outcome.result.kept.isEmpty())
        TVLOG_WARN(
            title,
            QStringLiteral("kept, held open by this process: %1").arg(outcome.result.kept.join(QStringLiteral(", "))));
    if (!outcome.result.failed.isEmpty())
        TVLOG_WARN(title, QStringLiteral("could not remove: %1").arg(outcome.result.failed.join(QStringLiteral(", "))));
    return outcome;
}

bool clearDataFolder()
{
    return clearDataFolderContents().clearable;
}

QJsonObject HistoryClearing::result() const
{
    return QJsonObject{{QStringLiteral("code"), allGone ? 0 : -1}, {QStringLiteral("message"), message}};
}

// Any code other than 0 counts as a failure; a result without a code reads as 0 and so as a
// success.
QJsonObject takeNotice(QJsonObject &result)
{
    QJsonObject notice;
    if (!result.isEmpty()) {
        notice.insert(QStringLiteral("text"), result.value(QStringLiteral("message")));
        notice.insert(QStringLiteral("failure"), result.value(QStringLiteral("code")).toInt() != 0);
    }
    result = QJsonObject();
    return notice;
}

HistoryClearing clearHistory()
{
    // Matches a log directly inside a Log folder: "/x/Log/a.log" does, "/x/Log/old/a.log" and
    // "/x/Log/a.db" do not.
    static const QRegularExpression ownLog(QStringLiteral("/Log/[^/]+\\.log$"));
    const Outcome outcome = clearDataFolderContents();
    // Everything that failed to go counts, logs included; only files kept open are checked against
    // the log pattern.
    QStringList stays = outcome.result.failed;
    for (const QString &kept : outcome.result.kept)
        if (!ownLog.match(kept).hasMatch())
            stays << kept;
    HistoryClearing clearing;
    // Tested first, because a folder that was not touched leaves both lists empty and would
    // otherwise read as a full success.
    if (!outcome.clearable) {
        clearing.message = QStringLiteral("聊天记录未清除：数据目录不可清除");
    } else if (!stays.isEmpty()) {
        TVLOG_WARN(QStringLiteral("settings"),
                   QStringLiteral("the history is not all gone: %1 files are still there").arg(stays.size()));
        clearing.message = QStringLiteral("聊天记录未能全部清除，%1 个文件无法删除：%2")
                               .arg(stays.size())
                               .arg(stays.join(QStringLiteral("、")));
    } else {
        clearing.allGone = true;
        clearing.message = QStringLiteral("聊天记录已清除");
    }
    return clearing;
}

void releaseEngineThen(QThreadPool &worker, QObject *context, std::function<void()> then)
{
    QPointer<QObject> guard(context);
    // The logout blocks its thread, so it runs in the pool. then must own all it needs, since it
    // outlives this call.
    worker.start([guard, then = std::move(then)] {
        Brevanto::IM::BIMManager().logout(Brevanto::IM::BIMCommCallback(
            [](int code, const char *error, const char *, const void *) {
                // A failed logout is only logged; then still runs.
                if (code != 0)
                    TVLOG_WARN(QStringLiteral("settings"), QStringLiteral("the engine's logout answered %1: %2")
                                                               .arg(code)
                                                               .arg(QString::fromUtf8(error ? error : "")));
            },
            nullptr));
        // Queued to the context's thread, which needs a running event loop. The context may go
        // between the two steps, hence the second check inside.
        if (guard)
            QMetaObject::invokeMethod(
                guard,
                [guard, then] {
                    if (guard)
                        then();
                },
                Qt::QueuedConnection);
    });
}

bool openDataFolder()
{
    const QUrl url = QUrl::fromLocalFile(TivoraInfrastructure::getDataPath());
    if (FileUrls::openOnDesktop(url))
        return true;
    TVLOG_WARN(QStringLiteral("settings"), QStringLiteral("no file manager opened %1").arg(url.toString()));
    return false;
}

} // namespace DataFolder
