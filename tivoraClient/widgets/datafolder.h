#pragma once

// Emptying the data folder while the client runs. The folder holds files the process keeps open (the engine's
// database and its journal, the open logs); removing one would unlink it while it is written, and its data would
// be lost, so those stay.

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QThreadPool;

namespace DataFolder {

// The resolved paths of the files this process holds open.
QSet<QString> openFiles();

struct ClearResult
{
    int removed = 0;
    QStringList kept;   // held open, left in place
    QStringList failed; // could not be removed
};

// Removes everything inside folder except the files in keep (resolved paths) and the folders that still hold
// one. Links are removed themselves, never followed, so nothing outside the folder is touched.
ClearResult clearContents(const QString &folder, const QSet<QString> &keep);

// False for a folder that cannot be the data folder of a set-up cache folder: empty, relative, the root or a
// folder directly under it (an unset cache folder gives "/v3").
bool isClearable(const QString &folder);

struct Outcome
{
    bool clearable = false; // false: nothing was touched
    ClearResult result;
};

// Clears the client's data folder (TivoraInfrastructure::getDataPath) as far as it is clearable, keeping the
// files this process holds open, and writes the outcome to the log, naming what was kept.
Outcome clearDataFolderContents();
// clearDataFolderContents(); false when nothing was cleared.
bool clearDataFolder();

// Clearing the chat history, once the engine has let go of it: the data folder is cleared as far as it is
// clearable, and the outcome is what the person is told. The process's own logs, open while it runs, are no chat
// history; any other file that stays is named.
struct HistoryClearing
{
    bool allGone = false;
    QString message; // "聊天记录已清除", or what stays and why

    // {"code": 0 or -1, "message": message}, as clearCacheResult carries it.
    QJsonObject result() const;
};
HistoryClearing clearHistory();

// The notice the login page shows after a clearing, {"text", "failure"} from a result(), or {} when there is none;
// the result is taken, so the notice shows once.
QJsonObject takeNotice(QJsonObject &result);

// Logs the engine out on worker, which lets go of the account's store (the engine's logout is a web call on its
// caller's thread and closes the store before it returns), then runs then on context's thread unless context is
// gone by then.
void releaseEngineThen(QThreadPool &worker, QObject *context, std::function<void()> then);

// Opens the data folder in the desktop's file manager; false (logged) when none opened it.
bool openDataFolder();

} // namespace DataFolder
