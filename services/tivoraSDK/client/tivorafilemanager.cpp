/*
 * Moves the files of chat messages between local folders and the object storage, each call
 * returning when its transfer has ended. Uploads refuse unusable keys, skip objects the bucket
 * already has, and send a message's pictures before its own file. Downloads pick key, name and
 * folder from the message type and end with a file on disk or a reported failure. A message model
 * is read on its own thread, and progress goes back to it as whole percentages. The client is
 * shared under a mutex: transfers need initialize first and are refused after release.
 */
#include "client/tivorafilemanager.h"

#include "cache/dao/chatmsgdao.h"
#include "cache/dao/chatmsgentity.h"
#include "cache/messagefiles.h"
#include "cache/messagemodel.h"
#include "log/logtext.h"
#include "packet/messagebodies.h"
#include "platform/objectstorage/objectstorageclient.h"
#include "sdklog.h"
#include "task/queuesupport.h"
#include "tivorainfrastructure.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QSet>
#include <QThread>

#include <cstdio>
#include <fstream>

namespace Tivora::IM {

namespace {

namespace os = tivora::objectstorage;
using tivoraSDK::MessageModel;
namespace messagefiles = tivoraSDK::messagefiles;

// What a refused key or name reports in place of the service's code.
const char *const kInvalidName = "InvalidObjectName";

// The error report: the text to the debug stream and, as an error record, to the log under the operation's name.
void reportError(const char *function, int line, const QString &text, const char *debugPrefix = nullptr)
{
    if (debugPrefix)
        qDebug().noquote() << debugPrefix << text;
    else
        qDebug().noquote() << text;
    // The line comes from the caller, so the record points to the place that failed and not to
    // this helper.
    TivoraLog::instance()->log(__FILE__, function, line, TivoraLog::Error, QStringLiteral("-"), QStringLiteral("-"),
                               QStringLiteral(TIVORA_SDK_VERSION), QStringLiteral("apid_1003"), text);
}
// A macro, because __LINE__ has to expand at the place of the report.
#define TVFILE_REPORT(function, text) reportError((function), __LINE__, (text))

std::string utf8(const QString &text)
{
    return text.toUtf8().toStdString();
}

// A path as the file system's bytes.
std::string localBytes(const QString &path)
{
    // Not the same as utf8(): this is QFile's encoding of file names, for paths that are opened
    // locally, while keys and bucket names go out as UTF-8.
    return QFile::encodeName(path).toStdString();
}

QString text(const std::string &bytes)
{
    return QString::fromStdString(bytes);
}

QString bucketName()
{
    // Read from the current configuration at each call, unlike the endpoint and access keys, which
    // the client receives once in initialize.
    return TivoraInfrastructure::instance()->getServerConfig().fileServer_BucketName;
}

// A key the storage's URL keeps as it is: not empty, no empty, "." or ".." part (a URL path would be normalised
// to another object or bucket), no backslash, NUL or other control character.
bool isSafeObjectKey(const QString &key)
{
    if (key.isEmpty())
        return false;
    for (const QChar c : key) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('\\'))
            return false;
    }
    // The split keeps empty parts, so a leading, trailing or doubled slash is caught below: "a//b"
    // gives "a", "", "b" and is refused.
    const QStringList parts = key.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

// A refusal takes the form of a failed outcome, so that callers report it on the same path as an
// error from the service.
os::Outcome refusedKey(const QString &key)
{
    return os::Outcome::failure(
        kInvalidName, utf8(QStringLiteral("the object key or file name of '%1' is refused").arg(LogText::ofPath(key))));
}

// A file or folder at the path (the Parts' test), or for a local name that is not a plain one, nothing.
bool presentAt(const QString &path, const QString &name)
{
    return !messagefiles::safeFileName(name).isEmpty() && QFileInfo::exists(path);
}

// Makes the parent folder of a file path, not a folder at the path itself. The callers log the
// result and go on to the fetch either way.
bool makeFolderOf(const QString &path)
{
    return TivoraInfrastructure::makeDataFolder(QFileInfo(path).absolutePath());
}

// The values of a model a transfer needs, read once.
struct ModelValues
{
    bool valid = false;
    QString localMsgId;
    QString conversationId;
    // Stays -1 when the model could not be read; uploadFileMessageModel then matches no case and
    // returns false.
    int msgType = -1;
    QJsonObject msgBody;
    QString localFilePath;
};

// Has to run on the model's thread, which readModel sees to. The values are copies, so a transfer
// can work with them without going back to the model.
ModelValues valuesOf(const MessageModel *model)
{
    ModelValues values;
    values.valid = true;
    values.localMsgId = model->getLocalMsgId();
    values.conversationId = model->getConversationId();
    values.msgType = int(model->getMsgType());
    values.msgBody = model->getMsgBody();
    values.localFilePath = model->getLocalFilePath();
    return values;
}

// Reads the model on its own thread; from another thread the call waits for it, and gives up (invalid values)
// when the model goes, its thread ends or the application is going.
ModelValues readModel(MessageModel *model)
{
    if (!model)
        return {};
    // Read directly here: queueing the call and waiting for it would block the very event loop
    // that has to run it.
    if (model->thread() == QThread::currentThread())
        return valuesOf(model);
    const QPointer<MessageModel> guard(model);
    QThread *owner = model->thread();
    struct Answer
    {
        QSemaphore done;
        ModelValues values;
    };
    // Shared between the caller and the queued call, because the caller may give up first. Were it
    // on the stack, a late call would write into a frame that is gone.
    const auto answer = std::make_shared<Answer>();
    // Queued and not blocking-queued: a blocking call would leave no way out if the owner's event
    // loop never ran it.
    QMetaObject::invokeMethod(
        model,
        [answer, guard] {
            if (guard)
                answer->values = valuesOf(guard.data());
            // Released after the values are written; the semaphore is what makes them visible to
            // the waiting thread.
            answer->done.release();
        },
        Qt::QueuedConnection);
    // Wakes every 20 ms to look at the reasons for giving up. When the model is deleted its queued
    // call is dropped, so the semaphore would never be released and a plain acquire would wait
    // forever.
    while (!answer->done.tryAcquire(1, 20)) {
        if (!guard || !owner || owner->isFinished() || QCoreApplication::closingDown())
            return {};
    }
    return answer->values;
}

// The thumbnail or preview of a message into the Temp conversation folder, unless it is there.
struct ThumbnailFetch
{
    const char *function; // the qualified name of the report
    const char *label;    // the head of the debug lines
    QString failure;      // %1 code, %2 message, %3 request id, %4 bucket, %5 key
};

// Takes a pointer to member, as in accountFolder(&Account::tempDir), and looks up the current
// account at each call, so the folder follows a change of account.
QString accountFolder(QString Account::*folder)
{
    return TivoraInfrastructure::instance()->getCurrentAccount().*folder;
}

} // namespace

// The state that transfers share. One mutex guards client and released, the other guards reserved,
// so the file-system checks in reserve do not hold up a thread that only wants the client. Neither
// is held while data is transferred.
class TivoraFileManager::Private
{
public:
    // The client of a transfer: null before initialize and after release.
    std::shared_ptr<const os::Client> take()
    {
        // Hands out a shared pointer, so a transfer keeps its client alive even when initialize
        // puts another one in its place.
        QMutexLocker locker(&mutex);
        return released ? nullptr : client;
    }

    os::Outcome put(const os::PutObjectRequest &request)
    {
        // The lock is already free when the request runs. A release() that comes later reaches
        // this transfer only through disableRequest on the shared client.
        const auto current = take();
        return current ? current->putObject(request) : notStarted();
    }

    // announcedSize: the size the message gives the object (-1: none); with the ceiling of its kind it bounds the
    // download (see tivora::downloads::limitOf).
    os::Outcome fetch(tivora::downloads::Kind kind, const QString &key, const QString &localPath,
                      os::TransferProgress progress = {}, qint64 announcedSize = -1)
    {
        const auto current = take();
        if (!current)
            return notStarted();
        // The ceilings are read anew for each download, so a changed server configuration applies
        // to the next one.
        const tivora::downloads::Limit limit = tivora::downloads::limitOf(
            kind, announcedSize, TivoraInfrastructure::instance()->getServerConfig().downloadCeilings);
        return os::downloadObjectToFile(*current, utf8(bucketName()), utf8(key), localBytes(localPath), limit,
                                        progress);
    }

    // Not being started is an ordinary failed outcome with the cancelled code, so callers need no
    // special case for a missing client.
    static os::Outcome notStarted()
    {
        return os::Outcome::failure(os::kErrorCancelled, "the object-storage client is not started or was released");
    }

    // The path of a file message's first download in folder: name itself when no file and no other download
    // holds it, else "name(1).ext", "name(2).ext", ... Held until handBack.
    QString reserve(const QString &folder, const QString &name)
    {
        // Held over both the test and the insert; otherwise two threads could find the same name
        // free and download into one file.
        QMutexLocker locker(&namesMutex);
        // The last dot splits the name: "a.tar.gz" becomes "a.tar(1).gz". With dot > 0, a name
        // such as ".profile" has no suffix and becomes ".profile(1)", not "(1).profile".
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        const QString base = dot > 0 ? name.left(dot) : name;
        const QString suffix = dot > 0 ? name.mid(dot) : QString();
        for (int n = 0;; ++n) {
            const QString candidate = n == 0 ? name : QStringLiteral("%1(%2)%3").arg(base).arg(n).arg(suffix);
            const QString path = QStringLiteral("%1/%2").arg(folder, candidate);
            // Both tests are needed: the set knows downloads that have not created their file yet,
            // and the file system knows files from earlier runs or other sources.
            if (!reserved.contains(path) && !QFileInfo::exists(path)) {
                reserved.insert(path);
                return path;
            }
        }
    }

    // Shared by both thumbnail functions. True means the picture is in the Temp folder, whether it
    // was there before or was fetched now; a refused key and a failed download leave through the
    // same report at the end.
    bool fetchThumbnail(const QString &key, const QString &conversationId, const ThumbnailFetch &how)
    {
        const QString localPath =
            messagefiles::messageFilePath(TivoraInfrastructure::instance()->getCurrentAccount().tempDir,
                                          messagefiles::folderKey(conversationId), key);
        os::Outcome outcome;
        // The key is tested for the storage and again as a local file name. The path above has
        // been put together by now, but nothing on disk is touched before both tests pass.
        if (!isSafeObjectKey(key) || messagefiles::safeFileName(key).isEmpty()) {
            outcome = refusedKey(key);
        } else {
            // Presence is enough: an existing picture is used without a request and without
            // comparing it to the stored object.
            if (QFileInfo::exists(localPath))
                return true;
            const bool made = makeFolderOf(localPath);
            qDebug().noquote() << how.label << "mkpath: " << made;
            qDebug().noquote() << how.label << "localPath: " << LogText::ofPath(localPath);
            outcome = fetch(tivora::downloads::Kind::Thumbnail, key, localPath);
            if (outcome.isSuccess())
                return QFileInfo::exists(localPath);
        }
        // One arg call with all the values replaces the markers in a single pass, so a "%1" inside
        // a service message or a key is not filled in again.
        reportError(how.function, __LINE__,
                    how.failure.arg(text(outcome.code()), text(outcome.message()), text(outcome.requestId()),
                                    bucketName(), LogText::ofPath(key)));
        return false;
    }

    // To be called once the file exists or the download has failed. From then on the existence
    // test in reserve protects a finished file, and the name of a failed one is free again.
    void handBack(const QString &path)
    {
        QMutexLocker locker(&namesMutex);
        reserved.remove(path);
    }

    QMutex mutex;
    std::shared_ptr<os::Client> client;
    // A flag of its own, because release() leaves client set; take() would otherwise go on handing
    // it out.
    bool released = false;

    QMutex namesMutex;
    // Full paths, so the same file name in two conversations does not clash.
    QSet<QString> reserved;
};

TivoraFileManager::TivoraFileManager(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{}

// Defined here, where Private is complete; the unique_ptr could not delete it from the header.
TivoraFileManager::~TivoraFileManager() = default;

// May be called again, also after release(): a new client replaces the old one, while transfers
// already under way keep theirs until they end.
void TivoraFileManager::initialize()
{
    qDebug() << "Tivora::IM::TivoraFileManager::initialize()";
    ++m_initializeCount;
    const ServerConfig config = TivoraInfrastructure::instance()->getServerConfig();
    os::initializeSdk();
    os::ClientConfiguration configuration{};
    qDebug() << "serverConfig.fileServer_Endpoint:" << config.fileServer_Endpoint;
    qDebug() << "serverConfig.fileServer_AccessKeyId:" << config.fileServer_AccessKeyId;
    qDebug() << "serverConfig.fileServer_AccessKeySecret:"
             << "***";
    qDebug() << "serverConfig.fileServer_BucketName:" << config.fileServer_BucketName;
    // Built before the mutex is taken, so other threads wait only for the swap and not for the
    // construction.
    auto client = std::make_shared<os::Client>(utf8(config.fileServer_Endpoint), utf8(config.fileServer_AccessKeyId),
                                               utf8(config.fileServer_AccessKeySecret), configuration);
    QMutexLocker locker(&d->mutex);
    // Pointer and flag change under one lock; a transfer starting now sees either the old state or
    // the new one, not a mixture.
    d->client = std::move(client);
    d->released = false;
}

// Works without an earlier initialize too: the flag is set and there is no client to stop. The
// client object itself stays until it is replaced or the manager is destroyed.
void TivoraFileManager::release()
{
    qDebug() << "Tivora::IM::TivoraFileManager::release()";
    ++m_releaseCount;
    // The transport's process-wide set-up stays: another library of the process may be using it.
    QMutexLocker locker(&d->mutex);
    d->released = true;
    if (d->client)
        d->client->disableRequest();
}

// ---- progress ----

namespace {

void handOnProgress(TivoraFileManager::ProgressTarget *target, std::int64_t transfered, std::int64_t total)
{
    // Without a known total there is no percentage, and the division below would be by zero.
    if (total <= 0)
        return;
    // Multiplied before dividing, in 64 bits: 512 of 2048 gives 51200 / 2048 = 25, where dividing
    // first would give 0. In 32 bits the product would overflow from about 21 MB on.
    const int percent = int(qint64(transfered) * 100 / qint64(total));
    // The exchange stores the new percentage and returns the previous one, so chunks that do not
    // change the whole number cause no change to the model.
    if (target->lastPercent.exchange(percent) == percent)
        return;
    // The lambda captures the number and not target, because target lives on the stack of the
    // transferring function and may be gone when the change is carried out.
    tivoraSDK::changeModel(target->model, [percent](MessageModel *model) { model->setProcessValue(percent); });
}

} // namespace

void TivoraFileManager::sendFileProgressCallback(std::size_t increment, std::int64_t transfered, std::int64_t total,
                                                 void *userData)
{
    // The pointer that the upload registered together with this callback. The ProgressTarget
    // behind it has to outlive the request.
    auto *target = static_cast<ProgressTarget *>(userData);
    if (!target)
        return;
    qDebug().nospace() << "sendFileProgressCallback userData:[" << target->localMsgId << "],increment:" << increment
                       << ",transfered:" << transfered << ",total:" << total;
    handOnProgress(target, transfered, total);
}

void TivoraFileManager::downloadFileProgressCallback(std::size_t increment, std::int64_t transfered, std::int64_t total,
                                                     void *userData)
{
    // Follows the same path to the model as an upload, but without a debug line for each chunk.
    Q_UNUSED(increment)
    if (auto *target = static_cast<ProgressTarget *>(userData))
        handOnProgress(target, transfered, total);
}

// ---- uploads ----

bool TivoraFileManager::checkUploadFileExist(const QString &key)
{
    const auto client = d->take();
    // The key is judged first, so an unusable one is reported as refused even when there is no
    // client.
    const os::Outcome outcome = !isSafeObjectKey(key) ? refusedKey(key)
                                : client              ? client->headObject(utf8(bucketName()), utf8(key))
                                                      : Private::notStarted();
    // Every failure counts as "not there", whether the object is missing, the network is down or
    // the client is not started. The upload functions then go on to the put, whose own outcome is
    // the one they report.
    if (!outcome.isSuccess()) {
        std::printf("TivoraFileManager::checkUploadFileExist HeadObject fail:%s%s\n", outcome.code().c_str(),
                    outcome.message().c_str());
        std::fflush(stdout);
        return false;
    }
    // The object is there: nothing needs to go up again.
    return true;
}

bool TivoraFileManager::uploadFile(const QString &localFilePath, const QString &key)
{
    qDebug() << "TivoraFileManager::uploadFile uploadFilePath1:" << LogText::ofPath(key);
    os::Outcome outcome;
    if (!isSafeObjectKey(key)) {
        outcome = refusedKey(key);
    } else {
        // Existence is decided by the key alone. The local file is not opened in this case, so the
        // call succeeds even if that file is gone.
        if (checkUploadFileExist(key))
            return true;
        // Binary mode keeps line ends as they are on Windows. The stream is shared because the
        // request holds on to it as its body.
        const auto content =
            std::make_shared<std::ifstream>(localBytes(localFilePath), std::ios::in | std::ios::binary);
        // A stream that failed to open tests false and becomes a local-file failure without a
        // request being made.
        outcome =
            *content ? d->put(os::PutObjectRequest(utf8(bucketName()), utf8(key), content))
                     : os::Outcome::failure(os::kErrorLocalFile,
                                            utf8(QStringLiteral("cannot read %1").arg(LogText::ofPath(localFilePath))));
        if (outcome.isSuccess()) {
            qDebug() << "Tivora::IM::TivoraFileManager::sendFile1 isSuccess!";
            return true;
        }
    }
    // Reached by a refused key, an unreadable file and a failed put alike; the code in the text
    // tells them apart.
    reportError("Tivora::IM::TivoraFileManager::uploadFile", __LINE__,
                QStringLiteral("code:%1,message:%2,bucketName:%3,key:%4")
                    .arg(text(outcome.code()), text(outcome.message()), bucketName(), LogText::ofPath(key)),
                "Tivora::IM::TivoraFileManager::sendFile error1:");
    return false;
}

bool TivoraFileManager::uploadFileFromMessageModel(const QString &localFilePath, const QString &key,
                                                   MessageModel *messageModel)
{
    static const char *const function = "Tivora::IM::TivoraFileManager::uploadFileFromMessageModel";
    qDebug() << "TivoraFileManager::uploadFileFromMessageModel uploadFilePath:" << LogText::ofPath(key);
    os::Outcome outcome;
    if (!isSafeObjectKey(key)) {
        outcome = refusedKey(key);
    } else {
        // As in uploadFile, an object that is already stored ends the call here, so the model
        // receives no progress in that case.
        if (checkUploadFileExist(key))
            return true;
        const auto content =
            std::make_shared<std::ifstream>(localBytes(localFilePath), std::ios::in | std::ios::binary);
        QString problem;
        // bad() is asked before fail(), because fail() is also true when badbit is set. A file
        // that cannot be opened sets only failbit and so gets the last text.
        if (!content)
            problem =
                QStringLiteral("TivoraFileManager::uploadFileFromMessageModel content is nullptr,localFilePath:%1");
        else if (content->bad())
            problem = QStringLiteral("TivoraFileManager::uploadFileFromMessageModel content is bad,localFilePath:%1");
        else if (content->fail())
            problem = QStringLiteral("TivoraFileManager::uploadFileFromMessageModel content is fail,localFilePath:%1");
        if (!problem.isEmpty()) {
            TVFILE_REPORT(function, problem.arg(LogText::ofPath(localFilePath)));
            return false;
        }
        // On the stack, which is enough because put returns only when the request has ended, and
        // the callback is not needed after that.
        ProgressTarget target;
        target.model = messageModel;
        // Used for the callback's debug line only. Reading it may wait for the model's thread,
        // which is why it is done once here and not at each chunk.
        target.localMsgId = readModel(messageModel).localMsgId;
        os::PutObjectRequest request(utf8(bucketName()), utf8(key), content);
        request.setTransferProgress({&TivoraFileManager::sendFileProgressCallback, &target});
        outcome = d->put(request);
        if (outcome.isSuccess()) {
            qDebug() << "TivoraFileManager::uploadFileFromMessageModel is success!";
            return true;
        }
    }
    TVFILE_REPORT(function,
                  QStringLiteral("Tivora::IM::TivoraFileManager::uploadFileFromMessageModel error2 "
                                 "code:%1,message:%2,bucketName:%3,key:%4")
                      .arg(text(outcome.code()), text(outcome.message()), bucketName(), LogText::ofPath(key)));
    return false;
}

bool TivoraFileManager::uploadFileMessageModel(MessageModel *messageModel)
{
    if (!messageModel)
        return false;
    // A model that could not be read gives -1 and ends in the default case. Types 3 and 12 are
    // uploaded alike, whereas the download functions choose different keys for them.
    switch (readModel(messageModel).msgType) {
    case 5:
        return sendFile(messageModel);
    case 3:
    case 12:
        return sendImageFile(messageModel);
    case 4:
        return sendVideoFile(messageModel);
    default:
        return false;
    }
}

namespace {

// One picture of a message from the Temp conversation folder, uploaded under its key: false with the report of
// the missing picture or of its failed upload (%1 the message's own file, %2 the picture).
bool sendPicture(TivoraFileManager &files, const char *function, const ModelValues &values, const QString &key,
                 const QString &missing, const QString &failed, const char *debugPrefix = nullptr)
{
    // The picture's key is also its file name in the Temp folder, so it must have been placed
    // there under that name before the message is sent.
    const QString picture = messagefiles::messageFilePath(accountFolder(&Account::tempDir),
                                                          messagefiles::folderKey(values.conversationId), key);
    // Tested ahead of the upload so that a missing picture gets a report of its own, with both
    // paths, and no request is made.
    if (!presentAt(picture, key)) {
        reportError(function, __LINE__, missing.arg(LogText::ofPath(values.localFilePath), LogText::ofPath(picture)),
                    debugPrefix);
        return false;
    }
    // Goes through uploadFile, which has no progress callback: the percentage shown for a message
    // covers its own file and not its pictures.
    if (!files.uploadFile(picture, key)) {
        TVFILE_REPORT(function, failed.arg(LogText::ofPath(values.localFilePath), LogText::ofPath(picture)));
        return false;
    }
    return true;
}

} // namespace

// Adds the caller's text to the report uploadFileFromMessageModel has already written. The first
// gives the cause, this one names the step of the message that failed.
bool TivoraFileManager::sendOwnFile(const char *function, const QString &localFilePath, const QString &key,
                                    MessageModel *messageModel, const QString &failed)
{
    if (uploadFileFromMessageModel(localFilePath, key, messageModel))
        return true;
    TVFILE_REPORT(function, failed.arg(LogText::ofPath(localFilePath)));
    return false;
}

bool TivoraFileManager::sendImageFile(MessageModel *messageModel)
{
    if (!messageModel)
        return false;
    static const char *const function = "Tivora::IM::TivoraFileManager::sendImageFile";
    const ModelValues values = readModel(messageModel);
    qDebug() << "Tivora::IM::TivoraFileManager::sendFile localFilePath:" << LogText::ofPath(values.localFilePath);
    tivoraSDK::ImgBody body;
    body.fromJson(values.msgBody);
    // The && chain uploads the small picture, then the one under id, then the original, and stops
    // at the first failure. Pictures already uploaded are not removed; a second attempt finds them
    // in the bucket and skips them.
    return sendPicture(
               *this, function, values, body.smallId(),
               QStringLiteral("localFilePath:%1,thumbnailPath:'%2' is not exists"),
               QStringLiteral("TivoraFileManager::sendImageFile 1 localFilePath:%1,thumbnailPath:'%2' send fail"),
               "TivoraFileManager::sendImageFile") &&
           sendPicture(
               *this, function, values, body.id(),
               QStringLiteral("TivoraFileManager::sendImageFile 2 localFilePath:%1,thumbnailPath2:'%2' is not exists"),
               QStringLiteral("TivoraFileManager::sendImageFile 3 localFilePath:%1,thumbnailPath2:'%2' send fail")) &&
           sendOwnFile(function, values.localFilePath, body.soureImageCode(), messageModel,
                       QStringLiteral("TivoraFileManager::sendImageFile 4 localFilePath:%1 send fail"));
}

bool TivoraFileManager::sendFile(MessageModel *messageModel)
{
    if (!messageModel)
        return false;
    static const char *const function = "Tivora::IM::TivoraFileManager::sendFile";
    const ModelValues values = readModel(messageModel);
    qDebug() << "Tivora::IM::TivoraFileManager::sendFile localFilePath:" << LogText::ofPath(values.localFilePath);
    tivoraSDK::FileBody body;
    body.fromJson(values.msgBody);
    // A file message may come without a picture, and an empty img skips that step. If one is
    // named, it has to be uploaded before the file itself is tried.
    return (body.img().isEmpty() ||
            sendPicture(
                *this, function, values, body.img(),
                QStringLiteral("TivoraFileManager::sendFile 1 localFilePath:%1,thumbnailPath:'%2' is not exists"),
                QStringLiteral("TivoraFileManager::sendFile 2 localFilePath:%1,thumbnailPath:'%2' send fail"))) &&
           sendOwnFile(function, values.localFilePath, body.id(), messageModel,
                       QStringLiteral("TivoraFileManager::sendFile 3 localFilePath:%1 send fail"));
}

bool TivoraFileManager::sendVideoFile(MessageModel *messageModel)
{
    if (!messageModel)
        return false;
    static const char *const function = "Tivora::IM::TivoraFileManager::sendVideoFile";
    const ModelValues values = readModel(messageModel);
    qDebug() << "Tivora::IM::TivoraFileManager::sendFile localFilePath:" << LogText::ofPath(values.localFilePath);
    tivoraSDK::VideoBody body;
    body.fromJson(values.msgBody);
    // The preview is not optional here as it is for a file message: an empty previewId cannot
    // pass, since uploadFile refuses an empty key.
    return sendPicture(
               *this, function, values, body.previewId(),
               QStringLiteral("TivoraFileManager::sendVideoFile 1 localFilePath:%1,thumbnailPath:'%2' is not exists"),
               QStringLiteral("TivoraFileManager::sendVideoFile 2 localFilePath:%1,thumbnailPath:'%2' send fail")) &&
           sendOwnFile(function, values.localFilePath, body.id(), messageModel,
                       QStringLiteral("TivoraFileManager::sendVideoFile 3 localFilePath:%1 send fail"));
}

// ---- downloads ----

bool TivoraFileManager::downloadFile(const QString &fileName, const QString &localDir)
{
    qDebug() << "TivoraFileManager::downloadFile fileName:" << LogText::ofPath(fileName) << ",localDir:" << localDir;
    // The whole fileName is the object key, while the local file uses only the name derived from
    // it. Hence the two tests below, one for each use.
    const QString name = messagefiles::safeFileName(fileName);
    const QString localPath = QStringLiteral("%1/%2").arg(localDir, name);
    os::Outcome outcome;
    if (!isSafeObjectKey(fileName) || name.isEmpty()) {
        outcome = refusedKey(fileName);
    } else {
        // A file that is already there is the result; neither a folder nor a request is made.
        if (QFileInfo::exists(localPath))
            return true;
        qDebug() << "TivoraFileManager::downloadFile mkpath: " << makeFolderOf(localPath);
        // Photos and the like: single pictures of the user's folders.
        outcome = d->fetch(tivora::downloads::Kind::Preview, fileName, localPath);
        // A successful outcome still has to have left a file at the path for the call to return
        // true.
        if (outcome.isSuccess())
            return QFileInfo::exists(localPath);
    }
    TVFILE_REPORT("Tivora::IM::TivoraFileManager::downloadFile",
                  QStringLiteral("TivoraFileManager::downloadFile fail code:%1,message:%2,requestId:%3,bucketName:%4,"
                                 "key:%5")
                      .arg(text(outcome.code()), text(outcome.message()), text(outcome.requestId()), bucketName(),
                           LogText::ofPath(fileName)));
    return false;
}

bool TivoraFileManager::downloadFileMessageModel(MessageModel *messageModel)
{
    if (!messageModel)
        return false;
    // Read once at the start: key, name and folder below all come from this one state of the
    // model, even if it changes during the download.
    const ModelValues values = readModel(messageModel);
    qDebug() << "TivoraFileManager::downloadFileMessageModel getLocalMsgId:" << values.localMsgId;
    const QString conversationFolder = messagefiles::folderKey(values.conversationId);
    QString key;
    QString name;
    QString kindFolder;
    QString localPath;
    qint64 announcedSize = -1; // a picture's: the ceiling bounds it
    tivora::downloads::Kind kind = tivora::downloads::Kind::Picture;
    // True only when reserve picked the path in this call. It decides three things at the end:
    // whether the path is stored, whether it is handed back, and whether a failed download may
    // still count as success.
    bool chosenNow = false;
    if (values.msgType == 3 || values.msgType == 12) {
        tivoraSDK::ImgBody body;
        body.fromJson(values.msgBody);
        // Type 3 prefers the original picture and falls back to id when the message names none;
        // type 12 uses id at once.
        key = values.msgType == 3 && !body.soureImageCode().isEmpty() ? body.soureImageCode() : body.id();
        name = key;
        kindFolder = accountFolder(&Account::imageDir);
    } else if (values.msgType == 4) {
        tivoraSDK::VideoBody body;
        body.fromJson(values.msgBody);
        key = body.id();
        name = key;
        // The size the message states is passed on to fetch, where it helps to bound the download
        // together with the ceiling for videos.
        announcedSize = body.fileSize();
        kind = tivora::downloads::Kind::Video;
        kindFolder = accountFolder(&Account::videoDir);
    } else {
        tivoraSDK::FileBody body;
        body.fromJson(values.msgBody);
        key = body.id();
        // Key and name differ only for files: the object is found by its id, and the local copy
        // carries the file name from the message. Two messages can therefore share a name, which
        // is why reserve is needed.
        name = body.fileName();
        announcedSize = body.fileSize();
        kind = tivora::downloads::Kind::File;
        kindFolder = accountFolder(&Account::fileDir);
        // Each file message keeps a file of its own: the place of its first download, stored with it, unless it
        // lies outside its conversation's folder (a file this user sent from elsewhere is never replaced).
        const QString folder = QStringLiteral("%1/%2").arg(kindFolder, conversationFolder);
        // Without a local message id there is no record to look up, and the file is treated as a
        // first download.
        const QString stored =
            values.localMsgId.isEmpty() ? QString() : ChatMsgDao().getChatMsgById(values.localMsgId).localFilePath();
        // Compares the folder that directly holds the stored file. With folder F/c1, a stored
        // F/c1/a(1).txt is used again, so a repeated download does not create a(2).txt; a stored
        // D/a.txt is left alone and a new name is reserved.
        if (!stored.isEmpty() && QFileInfo(stored).absolutePath() == QFileInfo(folder).absoluteFilePath()) {
            localPath = stored;
        } else if (!messagefiles::safeFileName(name).isEmpty()) {
            // From here on the path is held, so no return may be added before the handBack below,
            // or the name would stay taken for the life of this manager.
            localPath = d->reserve(folder, messagefiles::safeFileName(name));
            chosenNow = true;
        }
    }
    // Still empty for pictures and videos, and for a file whose name is refused; that last case is
    // stopped by the test that follows.
    if (localPath.isEmpty())
        localPath = messagefiles::messageFilePath(kindFolder, conversationFolder, name);

    os::Outcome outcome;
    // Both are tested because a file message can have a good key with an unusable name, or the
    // reverse. In the reverse case a path was already reserved, and it is handed back below like
    // any other.
    if (!isSafeObjectKey(key) || messagefiles::safeFileName(name).isEmpty()) {
        outcome = refusedKey(key);
    } else {
        ProgressTarget target;
        target.model = messageModel;
        target.localMsgId = values.localMsgId;
        qDebug() << "TivoraFileManager::downloadFile2 localPath: " << LogText::ofPath(localPath);
        qDebug() << "TivoraFileManager::downloadFile2 localFilePath.absoluteDir: "
                 << QFileInfo(localPath).absolutePath();
        qDebug() << "TivoraFileManager::downloadFile2 mkpath: " << makeFolderOf(localPath);
        // The fetch is made even when a file is already at the path, unlike downloadFile, which
        // returns early.
        outcome =
            d->fetch(kind, key, localPath, {&TivoraFileManager::downloadFileProgressCallback, &target}, announcedSize);
    }
    if (chosenNow) {
        // Only a finished download is recorded. After a failure the stored path stays as it was,
        // so the next attempt chooses a name afresh.
        if (outcome.isSuccess()) {
            // The database comes first, as it is where the next call looks for the path; the model
            // is then brought into line with it.
            ChatMsgDao().updateLocalFilePath(values.localMsgId, localPath);
            tivoraSDK::changeModel(QPointer<MessageModel>(messageModel),
                                   [localPath](MessageModel *model) { model->setLocalFilePath(localPath); });
        }
        // Last, after the path is recorded, and for failures as well. Until this point no other
        // download can choose the same name.
        d->handBack(localPath);
    }
    if (!outcome.isSuccess())
        TVFILE_REPORT("Tivora::IM::TivoraFileManager::downloadFileMessageModel",
                      QStringLiteral("TivoraFileManager::downloadFileMessageModel code:%1,message:%2,requestId:%3,"
                                     "bucketName:%4,key:%5 ")
                          .arg(text(outcome.code()), text(outcome.message()), text(outcome.requestId()), bucketName(),
                               LogText::ofPath(key)));
    // A failed fetch can still return true when the path was not chosen in this call: a copy from
    // an earlier download that is still there serves the caller. For a newly reserved path a
    // failure is final, so that whatever lies there is not taken for the finished file.
    return !messagefiles::safeFileName(name).isEmpty() && QFileInfo(localPath).isFile() &&
           (outcome.isSuccess() || !chosenNow);
}

bool TivoraFileManager::downloadThumbnaiFileMessageModel(MessageModel *messageModel)
{
    if (!messageModel)
        return false;
    const ModelValues values = readModel(messageModel);
    qDebug() << "TivoraFileManager::downloadThumbnaiFileMessageModel getLocalMsgId:" << values.localMsgId;
    QString key;
    if (values.msgType == 3 || values.msgType == 12) {
        tivoraSDK::ImgBody body;
        body.fromJson(values.msgBody);
        // Type 3 names a separate small picture; for type 12 the object under id serves as its own
        // thumbnail.
        key = values.msgType == 3 ? body.smallId() : body.id();
    } else if (values.msgType == 4) {
        tivoraSDK::VideoBody body;
        body.fromJson(values.msgBody);
        key = body.previewId();
    } else {
        tivoraSDK::FileBody body;
        body.fromJson(values.msgBody);
        // A file message without a picture has nothing to fetch, and that counts as success, not
        // as a failed download.
        if (body.img().isEmpty())
            return true;
        key = body.img();
    }
    // The last text fills its markers in the order ThumbnailFetch lists them, so a changed wording
    // must keep the same numbers.
    return d->fetchThumbnail(key, values.conversationId,
                             {"Tivora::IM::TivoraFileManager::downloadThumbnaiFileMessageModel",
                              "TivoraFileManager::downloadThumbnaiFileMessageModel",
                              QStringLiteral("TivoraFileManager::downloadThumbnaiFileMessageModel code:%1,message:%2,"
                                             "requestId:%3 ,bucketName:%4,key:%5")});
}

bool TivoraFileManager::downloadThumbnaiFileChatMsgEntity(const ChatMsgEntity &chatMsgEntity)
{
    // Works from a stored message and not from a live model, so it needs no wait for another
    // thread. The type is a word here, not a number.
    qDebug() << "TivoraFileManager::downloadThumbnaiFileChatMsgEntity chatMsgEntity.id:" << chatMsgEntity.id()
             << chatMsgEntity.msgType();
    // The body is stored as JSON text. Text that does not parse gives an empty object, and the
    // body classes below are then filled from that.
    const QJsonObject body = QJsonDocument::fromJson(chatMsgEntity.msgBody().toUtf8()).object();
    const QString type = chatMsgEntity.msgType();
    QString key;
    if (type == QLatin1String("img") || type == QLatin1String("gif")) {
        tivoraSDK::ImgBody image;
        image.fromJson(body);
        key = image.smallId();
    } else if (type == QLatin1String("video") || type == QLatin1String("smallVideo")) {
        tivoraSDK::VideoBody video;
        video.fromJson(body);
        key = video.previewId();
    } else {
        tivoraSDK::FileBody file;
        file.fromJson(body);
        // The same rule as for a model: no picture named means nothing to do. Types not listed
        // above end up here too.
        if (file.img().isEmpty())
            return true;
        key = file.img();
    }
    // Goes into the same Temp conversation folder as the model's version, so a picture fetched by
    // one under a given key is found by the other without a second download.
    return d->fetchThumbnail(key, chatMsgEntity.conversationId(),
                             {"Tivora::IM::TivoraFileManager::downloadThumbnaiFileChatMsgEntity",
                              "TivoraFileManager::downloadThumbnaiFileChatMsgEntity",
                              QStringLiteral("TivoraFileManager::downloadThumbnaiFileChatMsgEntity code:%1,message:%2,"
                                             "requestId:%3,bucketName:%4,key:%5 ")});
}

} // namespace Tivora::IM
