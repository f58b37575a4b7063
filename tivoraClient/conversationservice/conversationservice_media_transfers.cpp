// Media transfers of messages: the engine's progress reports, fetching media again, pausing a video upload and
// the sticker of a received message.

#include "conversationservice/conversationsend.h"
#include "conversationservice/conversationservice.h"
#include "conversationservice/conversationtexts.h"
#include "log/tivoralog.h"
#include "model/messagemodel.h"

#include <QFileInfo>
#include <QtDebug>

namespace {

using DownloadCall = bool (Brevanto::IM::BIMManager::*)(const std::string &, const std::string &,
                                                        const Brevanto::IM::TransferProgressCallback &, void *);
using ConstDownloadCall = bool (Brevanto::IM::BIMManager::*)(const std::string &, const std::string &,
                                                             const Brevanto::IM::TransferProgressCallback &,
                                                             const void *);

// Starts one download of a stored message's media under a transfer entry of its own; a refusal ends the entry.
template<typename Call>
void startDownload(Brevanto::IM::BIMManager &manager, Call call, const char *name, const QString &itemKey,
                   const QString &localId)
{
    // The entry must exist before the engine is called, because its key travels as the user data
    // and is the only thing a progress report brings back to find the message by.
    PendingSends &table = PendingSends::instance();
    const quintptr key = table.addTransfer(PendingSends::Kind::Download, itemKey, localId);
    // The member pointer lets one template serve engine calls whose user data is void * as well as
    // those taking const void *. The engine expects the message id first and the conversation
    // second, the reverse of this function's own parameters.
    if (!(manager.*call)(localId.toStdString(), itemKey.toStdString(), &ossCloudProcessCallback,
                         transferUserData(key))) {
        sendingLog(name, TivoraLog::Error,
                   QStringLiteral("%1 refused by the engine: %2 in %3").arg(QLatin1String(name), localId, itemKey));
        // With the entry gone, a late report under this key finds nothing and transferReport drops
        // it.
        table.remove(key);
    }
}

} // namespace

// Bridges the engine's C-style callback to the service. It touches no table or model itself: the
// numbers are copied into a queued call, so transferReport runs in the service's thread after this
// function has posted it.
void ossCloudProcessCallback(uint32_t increment, int64_t transferred, int64_t total, void *userData)
{
    // The user data is not the address of an object but a table key in pointer form; it must never
    // be dereferenced or freed.
    const auto key = reinterpret_cast<quintptr>(userData);
    ConversationService *service = ConversationService::instance();
    QMetaObject::invokeMethod(
        service,
        [service, key, increment, transferred, total] {
            service->transferReport(key, increment, static_cast<qint64>(transferred), static_cast<qint64>(total));
        },
        Qt::QueuedConnection);
}

// Sorts a report by its numbers, and the order of the tests matters: an unknown key is dropped,
// (0, 0, 0) means paused or not started, a positive total is progress, reaching the total is
// completion, and a negative count is a failure. A report of 200 of 200 passes through two
// branches: it first sets 100 percent and then completes. A positive count with a total of 0
// matches no branch and changes nothing.
void ConversationService::transferReport(quintptr key, quint32 increment, qint64 transferred, qint64 total)
{
    PendingSends &table = PendingSends::instance();
    // The optional holds the entry by value, so fail can still read its conversation and kind
    // after removing it from the table.
    const std::optional<PendingSends::Entry> entry = table.find(key);
    if (!entry) {
        qDebug() << "ossCloudProcessCallback: no transfer under" << key << increment << transferred << total;
        return;
    }
    const QString msgId = entry->msgId;
    const bool upload = entry->kind == PendingSends::Kind::Upload;
    const auto fail = [&](const QString &cause) {
        sendingLog("ossCloudProcessCallback", TivoraLog::Error,
                   QStringLiteral("%1 of %2 in %3 failed: %4")
                       .arg(upload ? QStringLiteral("upload") : QStringLiteral("download"), msgId,
                            entry->conversationId, cause));
        // Removing the entry first means that further reports of this transfer end at the lookup
        // above and cannot fail the message twice.
        table.remove(key);
        // The key is conversation id, newline, message id, and must be built exactly as in the
        // completion branch below; otherwise a save that waits for this download would outlive its
        // failure.
        m_pendingSaveAs.remove(entry->conversationId + QLatin1Char('\n') + msgId);
        emit sigUpdateMessageStatus(QString(), msgId, MsgStateClass::FAIL);
        // A failed download only marks the message, while a failed upload goes on to failSend,
        // which also receives the cause.
        if (!upload) {
            updateSendMessageState(entry->conversationId, msgId, MsgStateClass::FAIL);
            return;
        }
        // The user's own message: its reason is shown when the person can act on it.
        const QList<MessageModel *> listed = listedMessages(msgId);
        // The missing-file text is used only when a listed message names a local path that no
        // longer exists. With no listed message or an empty path the cause stays empty.
        const bool gone = !listed.isEmpty() && !listed.first()->getLocalFilePath().isEmpty() &&
                          !QFileInfo::exists(listed.first()->getLocalFilePath());
        failSend(entry->conversationId, msgId, gone ? ConversationTexts::fileMissing() : QString());
    };

    // This test has to come before the progress branches, since a total of 0 would skip them and
    // the pause or failure would go unnoticed.
    if (increment == 0 && transferred == 0 && total == 0) {
        // stopUploadVideo announces a pause through expectPauseReport. Without that announcement
        // the same three zeros count as a failed start. The entry stays in the table after a
        // pause, so later reports under this key are still recognised.
        if (upload && table.takePauseReport(key)) {
            // The user paused the video: it stays SENDING and resumes under the same id.
            qDebug() << "ossCloudProcessCallback: upload paused" << msgId;
            return;
        }
        fail(upload ? QStringLiteral("the upload did not start (a file could not be read)")
                    : QStringLiteral("the download did not start"));
        return;
    }
    // A total of 0 would divide by zero below, so such reports carry no percentage.
    if (total > 0) {
        if (upload)
            sendHoldProgress(msgId);
        // The division is done in double and the result is cut, not rounded: 1 of 3 gives 33 and
        // 999 of 1000 gives 99, so a transfer that is nearly done does not show as complete.
        const int processValue = static_cast<int>(static_cast<double>(transferred) / static_cast<double>(total) * 100);
        emit sigUploadProcess(msgId, processValue);
        // The signal above goes out even when no model is listed. The log test below compares with
        // the old value, so it has to run before the loop stores the new one.
        const QList<MessageModel *> listed = listedMessages(msgId);
        // A transfer reports every piece it moves: the debug output hears of each percent once.
        if (listed.isEmpty() || listed.first()->getProcessValue() != processValue)
            qDebug() << "ossCloudProcessCallback:process:" << processValue << msgId;
        for (MessageModel *message : listed)
            message->setProcessValue(processValue);
    }
    if (total > 0 && transferred >= total) {
        if (upload) {
            // Uploaded; the message is written after this report and is sent only when the server says so.
            qDebug() << "app:ossCloudProcessCallback: uploaded" << msgId;
            return;
        }
        qDebug() << "app:ossCloudProcessCallback:" << msgId;
        emit sigUpdateMessageStatus(QString(), msgId, MsgStateClass::SUCCESS);
        updateSendMessageState(entry->conversationId, msgId, MsgStateClass::SUCCESS);
        // A "另存为" that waited for this file asks where to save it now (saveAsFile waits again while the
        // download still has parts to bring).
        const QString pending = entry->conversationId + QLatin1Char('\n') + msgId;
        if (m_pendingSaveAs.contains(pending)) {
            const QString conversationId = entry->conversationId;
            // Queued, so the retry starts only after this report has been handled. The ids are
            // captured as copies because the entry is local to this call.
            QMetaObject::invokeMethod(
                this, [this, conversationId, msgId] { retrySaveAs(conversationId, msgId); }, Qt::QueuedConnection);
        }
        return;
    }
    // Reached by reports that did not complete; a negative count is the engine's way of reporting
    // an error here, and the raw numbers go into the log text.
    if (transferred < 0)
        fail(QStringLiteral("the engine reported %1 of %2").arg(transferred).arg(total));
}

// Chooses the engine's reDownload call by message type and leaves the rest to startDownload, so
// success and failure arrive through transferReport. Images and GIFs share one call; types without
// a case start nothing.
void ConversationService::receiveAgainMessage(QString itemKey, QString localId, int msgType)
{
    qDebug() << "ConversationService::receiveAgainMessage:itemKey:" << itemKey
             << "ConversationService::receiveAgainMessage:localId:" << localId
             << "ConversationService::receiveAgainMessage:msgType:" << msgType;
    if (localId.isEmpty())
        return;
    switch (msgType) {
    case MsgTypeClass::FILES:
        // The cast names the exact signature, so an alias that does not fit the engine function
        // fails to compile. File calls take const void * as user data, image and video calls take
        // void *.
        startDownload(m_bimMgr, static_cast<ConstDownloadCall>(&Brevanto::IM::BIMManager::reDownloadFile),
                      "reDownloadFile", itemKey, localId);
        break;
    case MsgTypeClass::IMAGE:
    case MsgTypeClass::GIF:
        startDownload(m_bimMgr, static_cast<DownloadCall>(&Brevanto::IM::BIMManager::reDownloadImgFile),
                      "reDownloadImgFile", itemKey, localId);
        break;
    case MsgTypeClass::VIDEO:
        startDownload(m_bimMgr, static_cast<DownloadCall>(&Brevanto::IM::BIMManager::reDownloadVideoFile),
                      "reDownloadVideoFile", itemKey, localId);
        break;
    default:
        break;
    }
}

// Has the same dispatch as receiveAgainMessage but uses the engine's plain download calls instead
// of the reDownload ones. A new media type has to be added to both switches.
void ConversationService::receiveAgainDownloadFile(QString itemKey, QString localId, int msgType)
{
    qDebug() << "ConversationService::receiveAgainDownloadFile itemKey:" << itemKey
             << "ConversationService::receiveAgainDownloadFile localId:" << localId;
    if (localId.isEmpty())
        return;
    switch (msgType) {
    case MsgTypeClass::IMAGE:
    case MsgTypeClass::GIF:
        startDownload(m_bimMgr, static_cast<DownloadCall>(&Brevanto::IM::BIMManager::downloadImgFile),
                      "downloadImgFile", itemKey, localId);
        break;
    case MsgTypeClass::VIDEO:
        startDownload(m_bimMgr, static_cast<DownloadCall>(&Brevanto::IM::BIMManager::downloadVideoFile),
                      "downloadVideoFile", itemKey, localId);
        break;
    case MsgTypeClass::FILES:
        startDownload(m_bimMgr, static_cast<ConstDownloadCall>(&Brevanto::IM::BIMManager::downloadFile_obsolete),
                      "downloadFile_obsolete", itemKey, localId);
        break;
    default:
        break;
    }
}

// A true isStart is the pause; false passes straight to the engine without touching the pause
// count or the send hold.
bool ConversationService::stopUploadVideo(QString uuid, bool isStart)
{
    qDebug() << "ConversationService::stopUploadVideo:uuid:" << uuid << isStart;
    // The engine answers a pause with (0, 0, 0); counted before the pause so that report finds it.
    const bool expected = isStart && PendingSends::instance().expectPauseReport(uuid);
    const bool result = m_bimMgr.stopUploadVideo(uuid.toStdString(), isStart);
    if (expected)
        releaseSendHold(uuid); // a paused video no longer holds back what was typed after it
    // The engine has been asked all the same; the warning only records that no pause report was
    // expected.
    if (isStart && !expected)
        sendingLog("stopUploadVideo", TivoraLog::Warn,
                   QStringLiteral("pause of %1: no upload of that message is running here").arg(uuid));
    return result;
}

void ConversationService::receiveDownloadFace(QString itemKey, QString localId, QString url)
{
    qDebug() << QStringLiteral("ConversationService::receiveDownloadFace,itemkey: %1,localId: %2,url: %3")
                    .arg(itemKey, localId, url);
    // The sticker is fetched by message id and conversation like other media, so its reports also
    // end in transferReport.
    startDownload(m_bimMgr, static_cast<ConstDownloadCall>(&Brevanto::IM::BIMManager::downloadFaceFile),
                  "downloadFaceFile", itemKey, localId);
}
