// Sticker files: the collection's thumbnail and full-image downloads into the face folder and their
// completions.

#include "conversationservice/conversationsend.h"
#include "conversationservice/conversationservice.h"
#include "conversationservice/mediapath.h"
#include "log/logtext.h"
#include "models/customerexpressmodel.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>

namespace {

// Downloads sticker files through the engine and tells the service's sticker model where each file
// lies. The item-based methods pass the engine a heap copy of an ExpressItem, which comes back as
// userData in each report and is freed by the closing one. downloadFace passes JSON text instead,
// so that its completion can also update a message's state and progress. Engine callbacks do not
// touch the model directly: they queue that work to the ConversationService object's thread. Local
// paths are not reported by the engine but derived from the sticker URL with MediaPath::facePath.
constexpr int kLocalThumbUrlRole = 263;
constexpr int kLocalOriginalUrlRole = 264;

// One report of a sticker download: on the finished one the item gets its local path under role; the finished
// and the failed report end the download and free the item.
void faceDownloadReport(const char *name, int role, uint32_t increment, int64_t transferred, int64_t total,
                        void *userData)
{
    qDebug() << name << increment << transferred << total << userData;
    auto *item = static_cast<ExpressItem *>(userData);
    if (!item) {
        qDebug() << name << ",pItem null";
        return;
    }
    // A download ends with one closing report: (0, total, total) when the file is in place, (0, -1, 0) when it
    // failed. Progress before it, a finished pool report included, changes nothing.
    const bool finished = total > 0 && transferred >= total;
    // With a 10000-byte file, (4096, 10000, 10000) is still progress because its increment is not
    // 0; (0, 10000, 10000) closes the download.
    if (increment != 0 || (!finished && transferred >= 0))
        return;
    // Ownership is taken only here, past the early returns, because later reports still need the
    // item. From here on every exit frees it.
    std::unique_ptr<ExpressItem> owned(item);
    if (!finished) {
        qWarning() << name << "failed:" << owned->thumbUrl << owned->originalUrl;
        return;
    }
    const QString url = role == kLocalThumbUrlRole ? owned->thumbUrl : owned->originalUrl;
    const QString path = MediaPath::facePath(url);
    // Copied out because the item is gone by the time the queued call runs.
    const QString md5 = owned->originalMD5;
    qDebug() << name << ",local path:" << path;
    ConversationService *service = ConversationService::instance();
    QMetaObject::invokeMethod(
        service,
        [service, md5, role, path] { emit service->getCustomerExpressModel()->signal_update(md5, role, path); },
        Qt::QueuedConnection);
}

// Starts the engine's download of a sticker key with a copy of the item, or says why it does not.
bool startFaceDownload(Brevanto::IM::BIMManager &manager, const QString &url, const ExpressItem &item,
                       Brevanto::IM::TransferProgressCallback progress)
{
    // The completion derives the path from the item's own URL, not from this argument, so the two
    // have to name the same file.
    if (url.isEmpty() || MediaPath::facePath(url).isEmpty()) {
        qWarning() << "sticker download not started: no file in the face folder for" << url;
        return false;
    }
    auto *copy = new ExpressItem(item);
    // An accepted download hands the copy over to the callback; a refused one leaves it with this
    // function, which deletes it.
    if (!manager.downloadFaceFile(url.toStdString(), progress, copy)) {
        qWarning() << "sticker download refused by the engine:" << url;
        delete copy;
        return false;
    }
    return true;
}

} // namespace

// The engine's report carries no role, so each kind of file has its own callback that fixes it.
void downloadThumbFaceCallback(uint32_t increment, int64_t transferred, int64_t total, void *userData)
{
    faceDownloadReport("downloadThumbFaceCallback", kLocalThumbUrlRole, increment, transferred, total, userData);
}

void downloadOriginalFaceCallback(uint32_t increment, int64_t transferred, int64_t total, void *userData)
{
    faceDownloadReport("downloadOriginalFaceCallback", kLocalOriginalUrlRole, increment, transferred, total, userData);
}

void ConversationService::downloadThumbFace(QString thumbUrl, ExpressItem item)
{
    startFaceDownload(m_bimMgr, thumbUrl, item, &downloadThumbFaceCallback);
}

void ConversationService::downloadOriginalFace(QString orignalUrl, ExpressItem item)
{
    startFaceDownload(m_bimMgr, orignalUrl, item, &downloadOriginalFaceCallback);
}

// The URL and the MD5 are all that the original-image completion reads from an item, so the other
// fields keep their defaults.
void ConversationService::downloadOriginalFace(QString originalUrl, QString originalMD5)
{
    ExpressItem item;
    item.originalUrl = originalUrl;
    item.originalMD5 = originalMD5;
    downloadOriginalFace(originalUrl, item);
}

// The engine finds the file by message and conversation here, yet the completion still builds the
// path from item.originalUrl, which therefore has to be set.
void ConversationService::downloadOriginalFace(QString msgId, QString conversationId, ExpressItem item)
{
    auto *copy = new ExpressItem(item);
    if (!m_bimMgr.downloadFaceFile(msgId.toStdString(), conversationId.toStdString(), &downloadOriginalFaceCallback,
                                   copy)) {
        qWarning() << "sticker download of message refused by the engine:" << msgId << conversationId;
        delete copy;
    }
}

bool ConversationService::existLocalFace(QString faceUrl)
{
    qDebug() << "ConversationService::existLocalFace,faceUrl: " << faceUrl;
    const QString path = MediaPath::facePath(faceUrl);
    return !path.isEmpty() && QFileInfo::exists(path);
}

void ossDownloadFaceCallback(uint32_t increment, int64_t transferred, int64_t total, void *userData)
{
    qDebug() << "ossDownloadFaceCallback" << increment << transferred << total << userData;
    auto *json = static_cast<QByteArray *>(userData);
    if (!json) {
        qDebug() << "ossDownloadFaceCallback,pJson null";
        return;
    }
    // (0, 2048, 2048) and (0, -1, 0) close the download. (0, 0, 0) does not: it goes on as a
    // failure while the JSON stays allocated.
    const bool closing = increment == 0 && ((total > 0 && transferred >= total) || transferred < 0);
    // This copy keeps the bytes alive after the delete below, for the parser and the log.
    const QByteArray text = *json;
    if (closing)
        delete json;
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(text, &error).object();
    if (error.error != QJsonParseError::NoError) {
        qWarning() << "ossDownloadFaceCallback: jsonErr: " << error.error << LogText::ofJson(text);
        return;
    }
    ConversationService *service = ConversationService::instance();
    // The lambda holds everything by value, since neither userData nor this call's locals can be
    // relied on when it runs.
    QMetaObject::invokeMethod(
        service,
        [service, object, increment, transferred, total, closing] {
            service->faceDownloadReport(object, increment, transferred, total, closing);
        },
        Qt::QueuedConnection);
}

// The JSON decides what the reports update: msgId names a message, convId adds its send state, and
// originalMD5 with originalUrl or thumbUrl names the model's item.
void ConversationService::downloadFace(QString faceUrl, QString json)
{
    qDebug() << QStringLiteral("ConversationService::downloadFace,faceUrl: %1,json: %2 ")
                    .arg(faceUrl, LogText::ofJson(json));
    if (faceUrl.isEmpty() || MediaPath::facePath(faceUrl).isEmpty()) {
        qWarning() << "downloadFace not started: no file in the face folder for" << faceUrl;
        return;
    }
    m_bimMgr.downloadFaceFile(faceUrl.toStdString(), &ossDownloadFaceCallback, new QByteArray(json.toUtf8()));
}

void ConversationService::faceDownloadReport(const QJsonObject &object, qint64 increment, qint64 transferred,
                                             qint64 total, bool closing)
{
    const QString msgId = object.value(QStringLiteral("msgId")).toString();
    const QString convId = object.value(QStringLiteral("convId")).toString();
    // Does nothing for a download without a message. The send state is touched only when the JSON
    // has a convId key, even an empty one.
    auto messageState = [&](int state) {
        if (msgId.isEmpty())
            return;
        emit sigUpdateFaceMessageOriginalStatus(QString(), msgId, state);
        if (object.contains(QStringLiteral("convId")))
            updateSendMessageState(convId, msgId, state);
    };
    // Progress is a truncated percentage: 1000 of 3000 bytes gives 33. Dividing as double matters,
    // as integer division would give 0 until the end.
    if (!closing) {
        if (increment == 0 && transferred == 0 && total == 0)
            messageState(MsgStateClass::FAIL);
        else if (!msgId.isEmpty() && total > 0)
            emit sigUploadProcess(msgId, static_cast<int>(static_cast<double>(transferred) / total * 100));
        return;
    }
    if (transferred < 0) {
        qWarning() << "downloadFace failed:" << LogText::ofValue(object);
        messageState(MsgStateClass::FAIL);
        return;
    }
    // The two URLs are handled independently, so JSON carrying both sends two updates, each under
    // its own role.
    const QString md5 = object.value(QStringLiteral("originalMD5")).toString();
    if (!md5.isEmpty() && object.contains(QStringLiteral("originalUrl")))
        emit m_customerExpressModel->signal_update(
            md5, kLocalOriginalUrlRole, MediaPath::facePath(object.value(QStringLiteral("originalUrl")).toString()));
    if (!md5.isEmpty() && object.contains(QStringLiteral("thumbUrl")))
        emit m_customerExpressModel->signal_update(
            md5, kLocalThumbUrlRole, MediaPath::facePath(object.value(QStringLiteral("thumbUrl")).toString()));
    // Reached without an MD5 too: the message succeeds even when no item was updated.
    messageState(MsgStateClass::SUCCESS);
}
