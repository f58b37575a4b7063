// The sticker collection from the engine's store and the account's pushes: loading, adding the sticker of a
// message, and the added, deleted and updated pushes. Completions and pushes parse on the engine's thread and
// hand values to the GUI thread, where every check against the collection model runs.

#include "conversationservice/conversationcallbacks.h"
#include "conversationservice/conversationreceive.h"
#include "conversationservice/conversationservice.h"
#include "conversationservice/conversationtexts.h"
#include "conversationservice/jsonnumbers.h"
#include "conversationservice/mediapath.h"
#include "log/logtext.h"
#include "log/tivoralog.h"
#include "models/customerexpressmodel.h"
#include "utils/enginetext.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QSet>
#include <QtDebug>

using Brevanto::IM::BIMCommCallback;
using JsonNumbers::int64Of;
using JsonNumbers::intOf;

namespace {

// Queues work for the thread the service object lives in and returns at once. The work runs after
// the calling callback has ended, so whatever it needs must be captured by value; the engine's
// char pointers must not be carried into it.
template<typename Work> void postToService(Work &&work)
{
    QMetaObject::invokeMethod(ConversationService::instance(), std::forward<Work>(work), Qt::QueuedConnection);
}

// The local file of a sticker key when it is there, else empty.
QString presentFaceFile(const QString &key)
{
    // An empty result has a meaning for the callers: a row whose localThumbUrl is empty makes
    // appendExpressItems ask for the thumbnail's download.
    const QString path = MediaPath::facePath(key);
    return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
}

// An item from the engine's sticker record.
ExpressItem itemFromRecord(const QJsonObject &record)
{
    // A missing text field becomes an empty string. The two local paths are not part of the
    // record, so each caller fills them in afterwards, in the way that fits where the sticker came
    // from.
    ExpressItem item;
    item.faceId = intOf(record.value(QStringLiteral("bim_face_face_id")));
    item.faceName = record.value(QStringLiteral("bim_face_face_name")).toString();
    item.thumbUrl = record.value(QStringLiteral("bim_face_thumb_url")).toString();
    item.thumbMD5 = record.value(QStringLiteral("bim_face_thumb_md5")).toString();
    item.originalUrl = record.value(QStringLiteral("bim_face_original_url")).toString();
    item.originalMD5 = record.value(QStringLiteral("bim_face_original_md5")).toString();
    item.width = intOf(record.value(QStringLiteral("bim_face_width")));
    item.height = intOf(record.value(QStringLiteral("bim_face_height")));
    item.top = int64Of(record.value(QStringLiteral("bim_face_top")));
    item.delFlag = intOf(record.value(QStringLiteral("bim_face_del_flag")));
    item.type = intOf(record.value(QStringLiteral("bim_face_type")));
    return item;
}

// Parses a push's object; false (and nothing logged beyond the push itself) when it is not one.
bool pushObject(const char *name, const char *json, const void *userData, QJsonObject &object)
{
    // The bytes are decoded once and the same text serves both logs and the parser. object is
    // written only on success, so the callers leave at once on false.
    const QString text = textOf(json);
    qDebug() << name << ":json:" << LogText::ofJson(text);
    qDebug() << name << ":userData:" << userData;
    TivoraLog::instance()->log("conversationservice", name, __LINE__, TivoraLog::Debug, QString(), QString(),
                               QStringLiteral(TIVORA_LOG_CLIENT_VERSION), QStringLiteral("appid_1000"),
                               LogText::ofJson(text));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Valid JSON of another kind fails here too: "[]" parses without an error but is no object,
    // and the warning then shows the NoError value.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning() << name << "push not readable:" << error.error;
        return false;
    }
    object = document.object();
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// GUI thread

void ConversationService::getAllExpress()
{
    // Nothing is returned here: getAllExpressCallback parses the answer and posts it to
    // appendExpressItems. A repeated call adds no second row for a sticker already listed, because
    // that method skips known MD5s.
    m_bimMgr.getFaceList(BIMCommCallback(&getAllExpressCallback, nullptr));
}

// Adds a batch from the store or from an added push, without any notice to the user. The MD5 of
// the original image is the identity of a sticker; faceId plays no part in the comparison.
void ConversationService::appendExpressItems(const QList<ExpressItem> &items)
{
    QList<ExpressItem> added;
    QSet<QString> seen;
    for (const ExpressItem &item : items) {
        // The model does not know the rows of this batch yet, so seen catches repeats within it.
        // With B already listed, the batch A, B, A leaves just the first A. Items with an empty
        // MD5 count as equal to each other.
        if (m_customerExpressModel->isExist(item.originalMD5) || seen.contains(item.originalMD5))
            continue;
        seen.insert(item.originalMD5);
        added.append(item);
    }
    if (added.isEmpty())
        return;
    // The rows are queued before any thumbnail is fetched: a fetch's completion is queued behind them, so its
    // path always finds its row, however soon the engine's thread finishes it.
    emit m_customerExpressModel->signal_append(added);
    // Stickers whose thumbnail is already on disk are left out of the download. The item goes
    // along with its URL, so that the receiver of the signal can tell which row the file belongs
    // to.
    for (const ExpressItem &item : qAsConst(added))
        if (item.localThumbUrl.isEmpty())
            emit sigDownloadThumb(item.thumbUrl, item);
}

// Turns the sticker data of a message into the engine's record format and hands it to the engine.
// The model is not touched here: the row appears once addToFaceCallback has received the stored
// record and posted it to addedExpressItem.
void ConversationService::addToFace(QString jsonStr)
{
    qDebug() << "ConversationService::addToFace,jsonStr: " << LogText::ofJson(jsonStr);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(jsonStr.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning() << "ConversationService::addToFace,jsonError: " << error.error << ",errStr: " << error.errorString();
        return;
    }
    const QJsonObject data = document.object().value(QStringLiteral("data")).toObject();
    QJsonObject face;
    // The keys written from here on must stay the ones itemFromRecord reads, since both sides
    // speak the engine's record format. The message itself uses other names, such as faceID for
    // bim_face_face_id.
    face.insert(QStringLiteral("bim_face_face_id"), intOf(data.value(QStringLiteral("faceID"))));
    face.insert(QStringLiteral("bim_face_face_name"), data.value(QStringLiteral("faceName")).toString());
    face.insert(QStringLiteral("bim_face_thumb_url"), data.value(QStringLiteral("thumbUrl")).toString());
    face.insert(QStringLiteral("bim_face_thumb_md5"), data.value(QStringLiteral("thumbMD5")).toString());
    face.insert(QStringLiteral("bim_face_original_url"), data.value(QStringLiteral("originalUrl")).toString());
    face.insert(QStringLiteral("bim_face_original_md5"), data.value(QStringLiteral("originalMD5")).toString());
    face.insert(QStringLiteral("bim_face_width"), intOf(data.value(QStringLiteral("width"))));
    face.insert(QStringLiteral("bim_face_height"), intOf(data.value(QStringLiteral("height"))));
    // The top value passes through the 64-bit reader, as it does in itemFromRecord and for
    // emojisSort in the pushes; reading it as an int could cut off large values.
    face.insert(QStringLiteral("bim_face_top"), int64Of(data.value(QStringLiteral("top"))));
    face.insert(QStringLiteral("bim_face_type"), intOf(data.value(QStringLiteral("type"))));
    const QByteArray faceStr = QJsonDocument(face).toJson(QJsonDocument::Compact);
    qDebug() << "ConversationService::addToFace,faceStr: " << LogText::ofJson(faceStr);
    m_bimMgr.addFace(faceStr.toStdString(), BIMCommCallback(&addToFaceCallback, nullptr));
}

// Last step of addToFace, on the GUI thread. The sticker may have been listed while the engine was
// working, for example by an added push, so the model is asked here and not when the request is
// sent.
void ConversationService::addedExpressItem(const ExpressItem &item)
{
    if (m_customerExpressModel->isExist(item.originalMD5)) {
        emit sendMessageFailed(QString(), ConversationTexts::stickerAlreadyListed());
        return;
    }
    emit m_customerExpressModel->signal_append(item);
    // sendMessageFailed also carries the notice of success; the empty first argument means that no
    // message id goes with it. Receivers must therefore not take each of these signals for a
    // failure.
    emit sendMessageFailed(QString(), ConversationTexts::stickerAdded());
}

// ---------------------------------------------------------------------------------------------------------------
// Engine threads

void getAllExpressCallback(int code, const char *error, const char *data, const void *userData)
{
    // getAllExpress passes no context, so there is nothing to free. A null data pointer becomes
    // empty bytes below and ends as an empty collection.
    Q_UNUSED(userData)
    const QByteArray text(data ? data : "");
    qDebug() << QStringLiteral("getAllExpressCallback,code: %1,error: %2,data: %3")
                    .arg(code)
                    .arg(textOf(error), LogText::ofJson(text));
    if (code != 0) {
        TVLOG_ERROR(QStringLiteral("appid_1000"),
                    QStringLiteral("the sticker collection was not read: code %1, %2").arg(code).arg(textOf(error)));
        return;
    }
    // An empty store answers "null": an empty collection.
    const QByteArray trimmed = text.trimmed();
    // This test has to come before the parser: "null" is no array and would otherwise be logged as
    // an unreadable answer, though it is the normal reply for an account without stickers.
    if (trimmed.isEmpty() || trimmed == "null")
        return;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        qWarning() << "getAllExpressCallback,jsonError.error: " << parseError.error;
        return;
    }
    QList<ExpressItem> items;
    for (const QJsonValue &value : document.array()) {
        ExpressItem item = itemFromRecord(value.toObject());
        // Records marked as deleted stay in the engine's answer, so they are dropped here before
        // any file lookup; a nonzero flag is enough.
        if (item.delFlag != 0)
            continue;
        // Both paths are set only when the files exist. A missing thumbnail leads to a download in
        // appendExpressItems, while a missing original merely leaves its path empty.
        item.localThumbUrl = presentFaceFile(item.thumbUrl);
        item.localOriginalUrl = presentFaceFile(item.originalUrl);
        items.append(item);
    }
    // The collection travels as one list in one post, so the model receives a single append and
    // the duplicate check sees the whole batch. The copy in the lambda outlives this callback.
    if (!items.isEmpty())
        postToService([items] { ConversationService::instance()->appendExpressItems(items); });
}

// Completion of addToFace. A nonzero code becomes a notice for the user; a readable record becomes
// an item for addedExpressItem, which decides about the row and its notice on the GUI thread.
void addToFaceCallback(int code, const char *error, const char *data, const void *userData)
{
    Q_UNUSED(userData)
    const QByteArray text(data ? data : "");
    qDebug() << QStringLiteral("addToFaceCallback,code: %1,error: %2,data: %3")
                    .arg(code)
                    .arg(textOf(error), LogText::ofJson(text));
    ConversationService *service = ConversationService::instance();
    if (code != 0) {
        TVLOG_ERROR(QStringLiteral("appid_1000"),
                    QStringLiteral("the sticker was not added: code %1, %2").arg(code).arg(textOf(error)));
        // Code 27003 alone selects the text for a sticker added twice; each other nonzero code
        // gets the general failure text. The notice is chosen here, but the signal is emitted on
        // the GUI thread.
        const QString notice =
            code == 27003 ? ConversationTexts::stickerAddedTwice() : ConversationTexts::stickerAddFailed();
        postToService([service, notice] { emit service->sendMessageFailed(QString(), notice); });
        return;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning() << "addToFaceCallback,jsonError.error: " << parseError.error;
        return;
    }
    ExpressItem item = itemFromRecord(document.object());
    // The sticker comes from a message whose files were fetched into the face folder.
    item.localThumbUrl = MediaPath::facePath(item.thumbUrl);
    // Unlike in getAllExpressCallback, neither path is checked for existence, and addedExpressItem
    // starts no download. The row therefore depends on the message's files having been fetched
    // before.
    item.localOriginalUrl = MediaPath::facePath(item.originalUrl);
    postToService([service, item] { service->addedExpressItem(item); });
}

// The push describes one sticker under its own key names, so itemFromRecord cannot read it. It
// goes through appendExpressItems as a list of one and so shares the duplicate check and thumbnail
// download; a sticker already listed is skipped silently.
void bimAccountAddEmojisCallback(const char *json, const void *userData)
{
    QJsonObject object;
    if (!pushObject("bimAccountAddEmojisCallback", json, userData, object))
        return;
    ExpressItem item;
    item.faceId = intOf(object.value(QStringLiteral("accountEmojisId")));
    item.faceName = object.value(QStringLiteral("emojisName")).toString();
    item.thumbUrl = object.value(QStringLiteral("emojisThumbnailImageUrl")).toString();
    item.thumbMD5 = object.value(QStringLiteral("emojisThumbnailImageMd5")).toString();
    item.originalUrl = object.value(QStringLiteral("emojisOriginalImageUrl")).toString();
    item.originalMD5 = object.value(QStringLiteral("emojisOriginalImageMd5")).toString();
    item.width = intOf(object.value(QStringLiteral("emojisWidth")));
    item.height = intOf(object.value(QStringLiteral("emojisHeight")));
    item.top = int64Of(object.value(QStringLiteral("emojisSort")));
    item.delFlag = intOf(object.value(QStringLiteral("delFlag")));
    item.type = intOf(object.value(QStringLiteral("emojisType")));
    item.localThumbUrl = presentFaceFile(item.thumbUrl);
    postToService([item] { ConversationService::instance()->appendExpressItems({item}); });
}

// Here emojisOriginalImageMd5 holds an array, whereas the added push has a single string under the
// same key. If it is missing or not an array, the list stays empty and no row is removed.
void bimAccountDelEmojisCallback(const char *json, const void *userData)
{
    QJsonObject object;
    if (!pushObject("bimAccountDelEmojisCallback", json, userData, object))
        return;
    QStringList md5s;
    for (const QJsonValue &value : object.value(QStringLiteral("emojisOriginalImageMd5")).toArray())
        md5s << value.toString();
    // The model is fetched inside the posted work, so it is touched on the GUI thread and not on
    // the engine's. One remove signal goes out per MD5, in the order of the push.
    postToService([md5s] {
        CustomerExpressModel *model = ConversationService::instance()->getCustomerExpressModel();
        for (const QString &md5 : md5s)
            emit model->signal_remove(md5);
    });
}

// Flattens the push into single field changes. A sticker "a" whose item array holds emojisSort 5
// and emojisName "x" yields two updates: "a", TopRole, 5 and "a", FaceNameRole, "x".
void bimAccountUpdEmojisCallback(const char *json, const void *userData)
{
    QJsonObject object;
    if (!pushObject("bimAccountUpdEmojisCallback", json, userData, object))
        return;
    // One changed field of one sticker. md5 finds the row, role names the field in the model, and
    // value must have the type that this role holds.
    struct Update
    {
        QString md5;
        int role;
        QVariant value;
    };
    QList<Update> updates;
    for (const QJsonValue &element : object.value(QStringLiteral("list")).toArray()) {
        const QJsonObject sticker = element.toObject();
        const QString md5 = sticker.value(QStringLiteral("emojisOriginalImageMd5")).toString();
        for (const QJsonValue &pairValue : sticker.value(QStringLiteral("item")).toArray()) {
            const QJsonObject pair = pairValue.toObject();
            const QString key = pair.value(QStringLiteral("key")).toString();
            const QJsonValue value = pair.value(QStringLiteral("value"));
            // Keys without a branch are ignored, so a push with further fields still applies the
            // known ones. To support another field, add its key here together with a role of
            // CustomerExpressModel.
            if (key == QLatin1String("emojisType"))
                updates.append({md5, CustomerExpressModel::TypeRole, intOf(value)});
            else if (key == QLatin1String("emojisSort"))
                updates.append({md5, CustomerExpressModel::TopRole, QVariant(int64Of(value))});
            else if (key == QLatin1String("emojisWidth"))
                updates.append({md5, CustomerExpressModel::WidthRole, intOf(value)});
            else if (key == QLatin1String("emojisHeight"))
                updates.append({md5, CustomerExpressModel::HeightRole, intOf(value)});
            else if (key == QLatin1String("emojisName"))
                updates.append({md5, CustomerExpressModel::FaceNameRole, value.toString()});
            else if (key == QLatin1String("emojisThumbnailImageUrl"))
                updates.append({md5, CustomerExpressModel::ThumbUrlRole, value.toString()});
            else if (key == QLatin1String("emojisOriginalImageUrl"))
                updates.append({md5, CustomerExpressModel::OriginalUrlRole, value.toString()});
        }
    }
    // The updates are emitted in push order, so when a field occurs twice for one sticker, the
    // later value is sent last.
    postToService([updates] {
        CustomerExpressModel *model = ConversationService::instance()->getCustomerExpressModel();
        for (const Update &update : updates)
            emit model->signal_update(update.md5, update.role, update.value);
    });
}
