// Merged forwards: the contents of one transmit id as display records, their senders and their media.

#include "fansattention/fansattentionservice.h"

#include "contactservice/contactservice.h"
#include "conversationservice/conversationservice.h"
#include "conversationservice/mediapath.h"
#include "log/logtext.h"
#include "task/httpfiledownloadtask.h"
#include "tivorajson.h"

#include "model/contactmodel.h"
#include "model/enumclasses.h"
#include "model/groupmodel.h"
#include "platform/filenames/plainfilename.h"
#include "task/jobdispatchservice.h"
#include "tivorainfrastructure.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QtDebug>

namespace {

// Given to the rows of a merged forward and also announced for a message when one of its downloads
// succeeds.
constexpr int kStateSuccess = MsgStateClass::SUCCESS;
using Kind = MsgTypeClass::MsgType;

// The kind a merged-forward row is shown as; -1 for a typing notice, which is no message to show.
int displayKind(int wireKind, const QJsonObject &content)
{
    // A missing ext or command reads as an empty string, which matches none of the names below.
    const QString command = content.value(QLatin1String("ext")).toObject().value(QLatin1String("command")).toString();
    switch (wireKind) {
    case Kind::IMAGE:
        // A missing imageFormat reads as 0, so such an image stays a still picture.
        return content.value(QLatin1String("imageFormat")).toInt() == 2 ? Kind::GIF : Kind::IMAGE;
    case Kind::CMD:
        // The typing notice is matched as a whole and in any letter case, while the names in the
        // next case are looked for anywhere in the command and with exact case.
        return command.toLower() == QLatin1String("inputting") ? -1 : Kind::CMD;
    case Kind::Customize: {
        // Later matches win over earlier ones.
        int kind = Kind::Customize;
        // For example, avType 1 together with a command that contains "userCard" first gives
        // AVChat and ends as UserCard. Moving one of these tests changes which kind wins when
        // several apply.
        const QJsonObject data = content.value(QLatin1String("data")).toObject();
        if (data.contains(QLatin1String("avType")) && data.value(QLatin1String("avType")).toInt() > 0)
            kind = Kind::AVChat;
        if (data.contains(QLatin1String("failedBusiness")))
            kind = Kind::JoinGroupCardBody;
        if (command.contains(QLatin1String("pcLogin")))
            kind = Kind::CMD;
        if (command.contains(QLatin1String("MergerMultiMsg")))
            kind = Kind::MultiMsg;
        if (command.contains(QLatin1String("avGroupCard")))
            kind = Kind::AVGroupCard;
        if (command.contains(QLatin1String("userCard")))
            kind = Kind::UserCard;
        if (command.contains(QLatin1String("webLinkCard")))
            kind = Kind::LinkCard;
        return kind;
    }
    default:
        return wireKind;
    }
}

qint64 msgTimeOf(const QJsonValue &value)
{
    return TivoraJson::int64Of(value);
}

// name when it is one plain file name by the engine's rule, else empty.
QString plainName(const QString &name)
{
    return tivora::filenames::isPlainFileName(name.toStdString()) ? name : QString();
}

// A storage url the client fetches and stores by: a relative path of normal components.
bool isKey(const QString &url)
{
    // The folder "." is only a base for the check: the resulting path is thrown away, and all that
    // counts is whether pathInside() accepts the url.
    return !url.startsWith(QLatin1Char('/')) && !MediaPath::pathInside(QStringLiteral("."), url).isEmpty();
}

// folder + "/" + relative for a usable url and a relative path inside the folder, else empty: then nothing is
// shown or fetched for it.
QString fileInside(const QString &folder, const QString &url, const QString &relative)
{
    // The url is tested in its full form even when relative was built from a file name instead. A
    // url such as "/a/b.png" gives an empty path although the name beside it is fine.
    return isKey(url) ? MediaPath::pathInside(folder, relative) : QString();
}

using DownloadKind = tivora::downloads::Kind;

// The size a record gives a file: a whole number above 0, as a number or its decimal text; -1 for none.
qint64 announcedSizeOf(const QJsonValue &value)
{
    // Numbers and texts go through separate readers because a record may hold the size in either
    // form. A missing member or one of another type gives -1, and the download is then bound by
    // the ceiling of its kind alone.
    if (value.isDouble())
        return tivora::downloads::announcedSizeOfNumber(value.toDouble());
    if (value.isString())
        return tivora::downloads::announcedSizeOfText(value.toString().toStdString());
    return -1;
}

// Where the media of one merged-forward message are, and what to download for them: each download bounded by the
// size the record gives it and the ceiling of its kind.
struct MediaPlan
{
    QString localFilePath;
    QString thumbnailFilePath;
    struct Download
    {
        QString url;
        QString filePath;
        DownloadKind kind;
        qint64 declaredSize;
    };
    // Filled by the plan functions and worked off by parseTransmitReply() afterwards, so planning
    // itself starts no transfer.
    QList<Download> downloads;

    void fetch(const QString &url, const QString &filePath, DownloadKind kind, const QJsonValue &declaredSize)
    {
        // An empty path means that fileInside() turned the url or the name down. Because it is
        // dropped here, the plan functions can pass their paths on without a check of their own.
        if (!filePath.isEmpty())
            downloads.append({url, filePath, kind, announcedSizeOf(declaredSize)});
    }
};

// What the plan functions need to know about one message. parseTransmitReply() fills it anew for
// each row; the plan functions only read it and put their results into a MediaPlan.
struct MediaContext
{
    QString storageBase;
    QString appId;
    QString chatFolder;
    QString imageDir; // the per-conversation folders: the account's folder + "/" + the key digest
    QString videoDir;
    QString fileDir;
    bool group = false;
    bool own = false;
};

// A file the user's own stored send names, when it exists: such a path is only ever shown, never written.
QString existingOwnFile(const MediaContext &context, const QJsonObject &content)
{
    // In a message from someone else the path is ignored, even if a file of that name happens to
    // exist on this computer.
    if (!context.own)
        return QString();
    const QString filePath = content.value(QLatin1String("filePath")).toString();
    return !filePath.isEmpty() && QFileInfo(filePath).isFile() ? filePath : QString();
}

// Goes through the versions of one picture in array order, all writing to the same two paths of
// the plan. In another user's one-to-one message type 1 always sets the local path, while type 2
// sets it only when it is still empty. So the order 1, 2 fetches only the first if its path is
// usable, and the order 2, 1 fetches both and shows type 1.
void planImage(const MediaContext &context, const QJsonObject &content, MediaPlan &plan)
{
    const QString ownFile = existingOwnFile(context, content);
    for (const QJsonValue &value : content.value(QLatin1String("imageArray")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString url = entry.value(QLatin1String("url")).toString();
        // Works on a copy, since remove() changes the string in place. With the app id "app" the
        // url "app/img/ab12.png" becomes "img/ab12.png", which serves both the storage address and
        // the local path.
        const QString stripped = QString(url).remove(context.appId + QLatin1Char('/'));
        const QString remote = context.storageBase + QLatin1Char('/') + stripped;
        const int type = entry.value(QLatin1String("type")).toInt();
        // Group forwards download nothing: the storage addresses themselves are put where local
        // paths would stand. With both type 1 and type 2 present, the later entry wins.
        if (context.group) {
            if (type == 1 || type == 2)
                plan.localFilePath = remote;
            else if (type == 3)
                plan.thumbnailFilePath = remote;
            continue;
        }
        if (type == 1) {
            const QString name = plainName(content.value(QLatin1String("fileName")).toString());
            // The url's last part is replaced by the file name: "img/ab12.png" with "cat.png"
            // gives "img/cat.png". Without a slash lastIndexOf() returns -1, so left(0) is empty
            // and the name stands alone. When there is no usable name, the whole url is the
            // relative path, app id included.
            const QString stored =
                name.isEmpty() ? url : stripped.left(stripped.lastIndexOf(QLatin1Char('/')) + 1) + name;
            const QString local = fileInside(context.imageDir, url, stored);
            // The file the user sent from is still there, so it is shown and this version is not
            // fetched.
            if (!ownFile.isEmpty()) {
                plan.localFilePath = ownFile;
            } else {
                plan.fetch(remote, local, DownloadKind::Picture, entry.value(QLatin1String("size")));
                plan.localFilePath = local;
            }
        } else if (type == 2) {
            const QString local = fileInside(context.imageDir, url, stripped);
            // For the user's own message this version replaces the path a type 1 entry set before
            // it, unless the original file exists; then that file stays and nothing is fetched.
            if (context.own) {
                plan.localFilePath = ownFile.isEmpty() ? local : ownFile;
                if (ownFile.isEmpty())
                    plan.fetch(remote, local, DownloadKind::Preview, entry.value(QLatin1String("size")));
            } else if (plan.localFilePath.isEmpty()) {
                plan.fetch(remote, local, DownloadKind::Preview, entry.value(QLatin1String("size")));
                plan.localFilePath = local;
            }
        } else if (type == 3) {
            // The thumbnail is fetched for own messages too, even when the original file is still
            // there.
            plan.thumbnailFilePath = fileInside(context.imageDir, url, stripped);
            plan.fetch(remote, plan.thumbnailFilePath, DownloadKind::Thumbnail, entry.value(QLatin1String("size")));
        }
    }
}

// folder + "/" + chat folder + "/" + "fileName" when that is one plain name, else the file the url's own path
// names inside folder.
QString chatFile(const MediaContext &context, const QString &folder, const QJsonObject &content, const QString &url)
{
    const QString name = plainName(content.value(QLatin1String("fileName")).toString());
    // With the chat folder "chat" and the name "report.pdf" the file is folder/chat/report.pdf.
    // The url must still be a usable key, although in that case no part of it enters the path.
    return fileInside(folder, url,
                      name.isEmpty() ? QString(url).remove(context.appId + QLatin1Char('/'))
                                     : context.chatFolder + QLatin1Char('/') + name);
}

void planVideo(const MediaContext &context, const QJsonObject &content, MediaPlan &plan)
{
    const QString videoUrl = content.value(QLatin1String("videoUrl")).toString();
    const QString thumbUrl = content.value(QLatin1String("thumbUrl")).toString();
    const QString thumbKey = QString(thumbUrl).remove(context.appId);
    plan.localFilePath = chatFile(context, context.videoDir, content, videoUrl);
    plan.thumbnailFilePath = fileInside(context.videoDir, thumbUrl, thumbKey);
    // A group forward still gets its local paths, so a file already on disk can be shown, but no
    // download is planned.
    if (context.group)
        return;
    plan.fetch(context.storageBase + QLatin1Char('/') + videoUrl, plan.localFilePath, DownloadKind::Video,
               content.value(QLatin1String("videoSize")));
    plan.fetch(context.storageBase + QLatin1Char('/') + thumbKey, plan.thumbnailFilePath, DownloadKind::Thumbnail,
               content.value(QLatin1String("thumbSize")));
}

void planFile(const MediaContext &context, const QJsonObject &content, MediaPlan &plan)
{
    const QString url = content.value(QLatin1String("url")).toString();
    plan.localFilePath = chatFile(context, context.fileDir, content, url);
    // As with videos, the path is set for both sorts of forward and the download is planned only
    // for one-to-one ones.
    if (!context.group)
        plan.fetch(context.storageBase + QLatin1Char('/') + url, plan.localFilePath, DownloadKind::File,
                   content.value(QLatin1String("fileSize")));
}

} // namespace

void FansAttentionService::getTransmitMsg(int transmitId)
{
    requestTransmit(transmitId, false);
}

void FansAttentionService::getTransmitGroupMsg(int transmitId)
{
    requestTransmit(transmitId, true);
}

void FansAttentionService::requestTransmit(int transmitId, bool group)
{
    const QString path = group ? QStringLiteral("user/getTransmitGroupMsg") : QStringLiteral("user/getTransmitMsg");
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("transmitId"), transmitId}}).toJson(QJsonDocument::Compact);
    qDebug() << "FansAttentionService: merged forward" << path << LogText::ofJson(body);
    // The slot carries the group flag onward: whether a reply is read as a group or a one-to-one
    // forward depends only on the slot it arrives in.
    post(path, body,
         group ? &FansAttentionService::slot_requestTransmitGroupMsg : &FansAttentionService::slot_requestTransmitMsg,
         &FansAttentionService::slot_requestAttentionListError);
}

void FansAttentionService::slot_requestTransmitMsg(QByteArray response)
{
    // A failed reply emits nothing. A good reply without messages still emits an empty array, so
    // receivers must cope with zero records.
    QJsonArray records;
    if (parseTransmitReply(response, false, records))
        emit signalMergerMsg(records);
}

void FansAttentionService::slot_requestTransmitGroupMsg(QByteArray response)
{
    QJsonArray records;
    if (parseTransmitReply(response, true, records))
        emit signalMergerMsg(records);
}

// Turns each message into one display record: it settles the kind, then the sender, then the
// media, starts the planned downloads and appends the record. Downloads and profile requests are
// only started here, so a record can name files that do not exist yet and senders whose names are
// still empty. Records appended before a typing notice are kept; only the notice is left out.
bool FansAttentionService::parseTransmitReply(const QByteArray &response, bool group, QJsonArray &records)
{
    qDebug() << "FansAttentionService: merged-forward reply of" << response.size() << "bytes";
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(response, &parseError);
    if (!document.isObject()) {
        qWarning() << "FansAttentionService: the merged-forward reply is not a JSON object ("
                   << (parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                    : QStringLiteral("another JSON value"))
                   << "); nothing is shown";
        return false;
    }
    const QJsonObject reply = document.object();
    const int code = reply.value(QLatin1String("code")).toInt();
    if (code != 0) {
        qWarning() << "FansAttentionService: the merged-forward reply has code" << code
                   << reply.value(QLatin1String("error")).toString() << "; nothing is shown";
        return false;
    }
    qDebug() << "FansAttentionService: merged forward" << LogText::ofValue(reply);

    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    const ServerConfig server = TivoraInfrastructure::instance()->getServerConfig();
    for (const QJsonValue &value : reply.value(QLatin1String("data")).toArray()) {
        const QJsonObject item = value.toObject();
        const QJsonArray msgBody = item.value(QLatin1String("msgBody")).toArray();
        // at(0) on an empty array gives an undefined value, so a message without a body runs on
        // with empty content and kind 0. Only this first element decides the kind and the media,
        // while the whole msgBody goes into the record.
        const QJsonObject first = msgBody.at(0).toObject();
        const QJsonObject content = first.value(QLatin1String("msgContent")).toObject();
        const QString msgId = item.value(QLatin1String("msgId")).toString();
        const int kind = displayKind(first.value(QLatin1String("msgType")).toInt(), content);
        if (kind < 0) {
            qDebug() << "FansAttentionService: a typing notice in merged forward, message" << msgId << "left out";
            continue;
        }

        const QString fromId = item.value(QLatin1String("fromId")).toString();
        const QString toId = item.value(QLatin1String("toId")).toString();
        const bool own = fromId == account.userId;
        // Names the conversation by chat mode, the user and the other side, whichever way the
        // message went. For user 7 and chat mode 1, a message from 7 to 9 and one from 9 to 7 both
        // give "1_7_9".
        const QString conversationKey = QStringLiteral("%1_%2_%3")
                                            .arg(item.value(QLatin1String("chatMode")).toInt())
                                            .arg(account.userId, own ? toId : fromId);
        // The digest gives a folder name of 32 hex digits whatever characters the ids contain. It
        // has to stay the same for the same key, or files fetched earlier would no longer be found
        // and would be downloaded again.
        const QString keyDigest =
            QString::fromLatin1(QCryptographicHash::hash(conversationKey.toUtf8(), QCryptographicHash::Md5).toHex());

        // The sender: the user, a contact, else the engine's profile (one-to-one) or the group (group forwards).
        QString senderName;
        QString senderPhoto;
        if (own) {
            senderName = account.userName;
            senderPhoto = account.userPhoto;
        } else if (auto *contact = qobject_cast<ContactModel *>(ContactService::instance()->getContactDetail(fromId))) {
            senderName = contact->getUserName();
            senderPhoto = contact->getUserPhoto();
        } else if (!group) {
            // The answer comes later through ConversationService, so this record goes out with an
            // empty name and photo. Each message of an unknown sender asks again.
            getUserInfo(fromId);
        }
        // Name and photo are replaced together when either is missing: a contact with a name but
        // no photo appears under the group's name and photo. Without group information the values
        // stay as they are.
        if (group && (senderName.isEmpty() || senderPhoto.isEmpty())) {
            if (GroupModel *groupModel = ConversationService::instance()->getConversationGroupInfo(conversationKey)) {
                senderName = groupModel->getGroupName();
                senderPhoto = groupModel->getGroupPhoto();
            }
        }

        MediaContext context;
        context.storageBase = server.fileServerUrl;
        context.appId = server.appId;
        context.chatFolder = server.chatFolder;
        context.imageDir = account.imageDir + QLatin1Char('/') + keyDigest;
        context.videoDir = account.videoDir + QLatin1Char('/') + keyDigest;
        context.fileDir = account.fileDir + QLatin1Char('/') + keyDigest;
        context.group = group;
        context.own = own;
        MediaPlan media;
        if (kind == Kind::IMAGE || kind == Kind::GIF)
            planImage(context, content, media);
        else if (kind == Kind::VIDEO)
            planVideo(context, content, media);
        else if (kind == Kind::FILES)
            planFile(context, content, media);
        // slot_success() passes on the id it gets as a message id, which is why msgId is given as
        // the task name.
        for (const MediaPlan::Download &download : qAsConst(media.downloads))
            downloadFile(download.url, download.filePath, msgId, download.kind, download.declaredSize);

        const qint64 msgTime = msgTimeOf(item.value(QLatin1String("msgTime")));
        QJsonObject record;
        record.insert(QStringLiteral("localMsgId"), msgId);
        record.insert(QStringLiteral("from"), fromId);
        record.insert(QStringLiteral("to"), toId);
        record.insert(QStringLiteral("senderName"), senderName);
        record.insert(QStringLiteral("senderPhoto"), senderPhoto);
        // The same for each row, as is the chat type: the message's real chat mode remains only in
        // the conversation id.
        record.insert(QStringLiteral("chatMode"), 0);
        record.insert(QStringLiteral("chatType"), 0);
        record.insert(QStringLiteral("msgType"), kind);
        record.insert(QStringLiteral("msgState"), kStateSuccess);
        // A JSON number is written here as a double, which holds whole numbers exactly up to 2^53.
        // Milliseconds since 1970, such as 1700000000000, are far below that.
        record.insert(QStringLiteral("msgTime"), static_cast<double>(msgTime));
        record.insert(QStringLiteral("msgId"), msgId);
        // Empty for content without a "text" member; the view then has to draw on msgBody and the
        // two file paths.
        record.insert(QStringLiteral("msgContent"), content.value(QLatin1String("text")).toString());
        record.insert(QStringLiteral("isSyncMsg"), false);
        record.insert(QStringLiteral("isReaded"), true);
        record.insert(QStringLiteral("conversationId"), conversationKey);
        // False even for the user's own messages; own affects only the sender and the media above.
        record.insert(QStringLiteral("isSelfMsg"), false);
        // Shown in the computer's time zone: 1700000000000 gives 2023-11-14 22:13:20 where that is
        // UTC.
        record.insert(QStringLiteral("msgTimeFormatted"),
                      QDateTime::fromMSecsSinceEpoch(msgTime).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        record.insert(QStringLiteral("isShowMsgTimeFormatted"), true);
        record.insert(QStringLiteral("msgBody"), msgBody);
        record.insert(QStringLiteral("processValue"), 0);
        record.insert(QStringLiteral("thumbnailFilePath"), media.thumbnailFilePath);
        record.insert(QStringLiteral("localFilePath"), media.localFilePath);
        records.append(record);
    }
    return true;
}

void FansAttentionService::getUserInfo(QString userId)
{
    qDebug() << "FansAttentionService::getUserInfo" << userId;
    // The callback captures nothing, so it does not depend on this service while the engine holds
    // it.
    const auto completion = [](int code, const char *error, const char *data, const void *) {
        // On an engine thread: the texts are copied and the profiles are told from the GUI thread, where the
        // service's receivers run.
        const QByteArray text(data ? data : "");
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
        // The presence of a "data" array decides, not the code, which is only logged. A null data
        // pointer became an empty text above, fails to parse and ends here too.
        if (!document.isObject() || !document.object().value(QLatin1String("data")).isArray()) {
            qWarning() << "FansAttentionService::getUserInfo: no profiles in the answer, code" << code
                       << QString::fromUtf8(error ? error : "") << parseError.errorString();
            return;
        }
        const QJsonArray users = document.object().value(QLatin1String("data")).toArray();
        ConversationService *service = ConversationService::instance();
        // The service is the context object, so the inner function runs on that object's thread.
        // It holds its own copy of the users, because the engine's callback has returned by then.
        QMetaObject::invokeMethod(
            service,
            [service, users] {
                for (const QJsonValue &value : users) {
                    const QJsonObject user = value.toObject();
                    emit service->sigUpdateMemeberInfo(QString(), user.value(QLatin1String("userId")).toString(),
                                                       user.value(QLatin1String("userName")).toString(),
                                                       user.value(QLatin1String("userPhoto")).toString());
                }
            },
            Qt::QueuedConnection);
    };
    m_bimMgr.getUsersInfo({userId.toStdString()}, Brevanto::IM::BIMCommCallback(completion, nullptr));
}

void FansAttentionService::downloadFile(QString httpUrl, QString filePath, QString taskName,
                                        tivora::downloads::Kind kind, qint64 declaredSize)
{
    qDebug() << "FansAttentionService::downloadFile" << LogText::ofPath(httpUrl) << "to" << LogText::ofPath(filePath);
    // The existence test spares a second transfer when the same forward is opened again. No status
    // signal follows in that case, since no task is created.
    if (filePath.isEmpty() || QFileInfo::exists(filePath))
        return;
    // The folder is named after the conversation's digest and may not exist before its first file,
    // so it is made before the task starts writing.
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!TivoraInfrastructure::makeDataFolder(folder)) {
        qWarning() << "FansAttentionService::downloadFile: cannot create" << folder;
        return;
    }
    auto *task = new HttpFileDownloadTask(httpUrl, filePath, taskName);
    // The limit and the connections are set while the task still belongs to this thread; after
    // runTask() it may already be running on another.
    task->setLimit(tivora::downloads::limitOf(kind, declaredSize,
                                              TivoraInfrastructure::instance()->getServerConfig().downloadCeilings));
    connect(task, &HttpFileDownloadTask::signal_error, this, &FansAttentionService::slot_downLoadError,
            Qt::QueuedConnection);
    connect(task, &HttpFileDownloadTask::signal_success, this, &FansAttentionService::slot_success,
            Qt::QueuedConnection);
    connect(task, &HttpFileDownloadTask::signal_finished, this, &FansAttentionService::slot_downLoadFinished,
            Qt::QueuedConnection);
    connect(task, &HttpFileDownloadTask::downloadProgress, this, &FansAttentionService::slot_downloadProgress,
            Qt::QueuedConnection);
    // Unlike post(), a refusal here calls no error slot: the log line is the only trace, and the
    // record keeps a path to a file that was not fetched.
    const auto accepted = JobDispatchService::instance()->runTask(task, 64);
    if (accepted != JobDispatchService::Accepted) {
        delete task;
        qWarning() << "FansAttentionService::downloadFile: the task dispatcher refused the download of"
                   << LogText::ofPath(httpUrl) << "(" << accepted << ")";
    }
}

void FansAttentionService::slot_success(QString taskId)
{
    qDebug() << "FansAttentionService: downloaded the media of" << taskId;
    // Sent through ConversationService with the message id, so that whoever shows the row learns
    // that a file named in its record has arrived. A message with a video and a thumbnail can be
    // announced twice, once for each download.
    emit ConversationService::instance()->sigUpdateMessageStatus(QString(), taskId, kStateSuccess);
}

void FansAttentionService::slot_downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal)
{
    qDebug() << "FansAttentionService: download progress" << bytesReceived << "/" << bytesTotal;
}

void FansAttentionService::slot_downLoadError(QString error)
{
    // Only logged: the message's state is not changed, and its record keeps the path it was given.
    qWarning() << "FansAttentionService: a merged-forward download failed:" << error;
}

void FansAttentionService::slot_downLoadFinished()
{
    // Nothing hangs on this signal; the outcome is dealt with in slot_success() and
    // slot_downLoadError().
    qDebug() << "FansAttentionService: a download ended";
}
