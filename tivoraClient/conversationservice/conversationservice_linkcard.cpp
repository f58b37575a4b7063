// Link cards: the address test, the page analysis that finds a title, a description and an image, and the send
// of the card (or of the typed text when nothing was found) with its completion.

#include "conversationservice/conversationcompletions.h"
#include "conversationservice/conversationsend.h"
#include "conversationservice/conversationservice.h"
#include "conversationservice/conversationtexts.h"
#include "conversationservice/conversationtimings.h"
#include "conversationservice/linkpage.h"
#include "conversationservice/mediapath.h"
#include "conversationservice/messagebody.h"
#include "image/boundedimage.h"
#include "log/logtext.h"
#include "log/tivoralog.h"
#include "model/messagemodel.h"
#include "models/objectlistmodel.h"
#include "tivorainfrastructure.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegExp>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#include <QtDebug>

#include <memory>

using Brevanto::IM::BIMCommCallback;

namespace {

constexpr int kMaxRedirects = 5;

// Tests both the typed address and the image path a page names. An address typed without a scheme
// has an empty scheme and fails here, although checkIsUrl accepts it, so it goes out as plain
// text.
bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Shared by the page fetch and the image fetch, so both follow the same redirect rule and the same
// redirect limit.
QNetworkRequest webRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/html"));
    // Redirects stay on http or https (never from https to http), at most five.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    return request;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The address test and the analysis

bool ConversationService::checkIsUrl(QString message)
{
    qDebug() << "ConversationService::checkIsUrl,url:" << LogText::ofText(message);
    // The ordinary (QRegExp) syntax reads "\w-." in the path's class as a word character, "-" and ".".
    QRegExp pattern(QStringLiteral("^((https|http|ftp|rtsp|mms)?://)") +
                        QStringLiteral("?(([0-9a-z_!~*'().&=+$%-]+: )?[0-9a-z_!~*'().&=+$%-]+@)?") +
                        QStringLiteral("(([0-9]{1,3}\\.){3}[0-9]{1,3}") + QStringLiteral("|") +
                        QStringLiteral("([0-9a-z_!~*'()-]+\\.)*") +
                        QStringLiteral("([0-9a-z][0-9a-z-]{0,61})?[0-9a-z]\\.") +
                        QStringLiteral("(com|xyz|xin|vip|win|red|net|org|wang|gov|edu|mil|co|biz|name|info|mobi|pro|"
                                       "travel|club|museum|int|aero|post|rec|asia|cn))") +
                        QStringLiteral("(:[0-9]{1,5})?") + QStringLiteral("((/|(\\?))[\\w-./!~*'();?:@&=+$,%#-]*)?$"),
                    Qt::CaseSensitive, QRegExp::RegExp);
    if (pattern.indexIn(message) < 0)
        return false;
    qDebug() << QStringLiteral("ConversationService::checkIsUrl,iMatchLen: %1,message.size: %2")
                    .arg(pattern.matchedLength())
                    .arg(message.size());
    // The pattern is anchored at both ends, so a match spans the whole text and the lengths agree.
    // A word before the address or a space after it has already failed above.
    return pattern.matchedLength() == message.size();
}

// Starts one analysis, keyed by the page's reply in m_linkAnalyses and m_replyTimerMap. The body
// gathers through readLinkBody, onHandleAnalyzeLink hands it to the pool, onLinkPageRead stores
// the card's values and may fetch an image, and finishLinkAnalysis removes both entries and sends.
// The model waits in the entry until then, so it has to outlive the analysis.
void ConversationService::analyzeAndSendLink(QString url, MessageModel *model)
{
    qDebug() << "ConversationService::analyzeAndSendLink,url: " << LogText::ofText(url);
    qDebug() << "ConversationService::analyzeAndSendLink,main ThreadId: " << QThread::currentThreadId();
    if (!model)
        return;
    const QUrl address(url);
    if (!isWebAddress(address)) {
        // Only web pages are fetched; the address goes out as the text it is.
        sendingLog("analyzeAndSendLink", TivoraLog::Debug,
                   QStringLiteral("not fetched (not http or https): %1").arg(LogText::ofText(url)));
        // With false, the text is taken from the model's content and the empty object is not read,
        // so url itself does not reach the message.
        sendLinkCardMessage(QJsonObject(), model, false);
        return;
    }
    // The timer is not single-shot: it fires again after each interval until finishLinkAnalysis
    // stops it. One interval is meant to cover the page and its image together.
    auto *timer = new QTimer(this);
    // The default coarse type may be off by about five percent. The remaining time of this timer
    // is read later to decide how the page is analysed, so it is kept to the millisecond.
    timer->setTimerType(Qt::PreciseTimer);
    QNetworkReply *reply = m_networkAccessManager->get(webRequest(address));
    // Both entries are made before a signal is connected, because each handler looks its analysis
    // up by the reply and takes a missing entry to mean that the analysis has ended.
    m_replyTimerMap.insert(reply, timer);
    LinkAnalysis analysis;
    analysis.model = model;
    m_linkAnalyses.insert(reply, analysis);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        auto it = m_linkAnalyses.find(reply);
        if (it != m_linkAnalyses.end())
            readLinkBody(reply, it->body, kLinkPageCap, it->capped);
    });
    // The context object makes sender() inside onHandleAnalyzeLink return this reply. Called
    // directly, outside a signal, that method would find no sender and return without sending
    // anything.
    connect(reply, &QNetworkReply::finished, this, [this, url, model] { onHandleAnalyzeLink(url, model); });
    connect(timer, &QTimer::timeout, this, [this, reply, timer] {
        qDebug() << "callOnTimeout,timerId: " << timer->timerId() << ",timeout";
        auto it = m_linkAnalyses.find(reply);
        if (it == m_linkAnalyses.end())
            return;
        // The page, or the image fetch that followed it, ends with what has arrived.
        if (it->imageReply)
            it->imageReply->abort();
        else
            reply->abort();
    });
    timer->start(ConversationTimings::instance().linkAnalysisTimeoutMs);
}

// Appends what the reply holds, but no more than the room left under the cap. With a cap of 1000
// bytes and 900 gathered, a reply holding 300 more gives up 100, the body stands at 1000 and
// capped is set. A body of exactly the cap's size therefore counts as capped too.
void ConversationService::readLinkBody(QNetworkReply *reply, QByteArray &body, qint64 cap, bool &capped)
{
    // Also ends the nested call: abort() below raises finished, whose handler calls this method
    // again for the same body.
    if (capped)
        return;
    body += reply->read(cap - body.size());
    if (body.size() >= cap) {
        // Read up to the cap; the rest is not fetched.
        capped = true;
        sendingLog(
            "onHandleAnalyzeLink", TivoraLog::Debug,
            QStringLiteral("%1 read only up to %2 bytes").arg(LogText::ofText(reply->url().toString())).arg(cap));
        // abort() emits finished before it returns, so the finished handler runs inside this call
        // and must find capped already set. For a page it then goes on with the part that was
        // read; for an image it drops the picture. That handler may move the body away, so nothing
        // here may use body or capped after this line.
        reply->abort();
    }
}

// Runs once the page's reply has finished, whether it was complete, failed, was cut at the cap or
// was aborted by the timer. It either ends the analysis with the typed text or passes the body to
// a pool thread.
void ConversationService::onHandleAnalyzeLink(QString url, MessageModel *model)
{
    Q_UNUSED(model)
    qDebug() << "ConversationService::onHandleAnalyzeLink";
    qDebug() << "ConversationService::analyzeAndSendLink,onHandleAnalyzeLink ThreadId: " << QThread::currentThreadId();
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply) {
        qDebug() << "ConversationService::onHandleAnalyzeLink,reply = nullptr";
        return;
    }
    auto it = m_linkAnalyses.find(reply);
    if (it == m_linkAnalyses.end())
        return;
    // Picks up bytes that were still buffered when finished arrived. If they reach the cap here,
    // the abort has no effect, as the reply is already done.
    readLinkBody(reply, it->body, kLinkPageCap, it->capped);
    // A page cut at the cap carries the cancel error of its own abort and is still analysed. A
    // time-out gives the same error without capped, so even a partly read page is then sent as
    // text.
    if (reply->error() != QNetworkReply::NoError && !it->capped) {
        sendingLog("onHandleAnalyzeLink", TivoraLog::Error,
                   QStringLiteral("onHandleAnalyzeLink,error: %1,errstring: %2 (%3); sent as text")
                       .arg(reply->error())
                       .arg(reply->errorString(), LogText::ofText(url)));
        finishLinkAnalysis(reply, true);
        return;
    }
    // The page is read off the GUI thread: a page of any make-up costs the window nothing. The time left for its
    // image is what was left when it arrived.
    QTimer *timer = m_replyTimerMap.value(reply);
    // Milliseconds left, or 0 when no timer is registered. Anything below 1 passes false to
    // LinkPage::analyse.
    const int remain = timer ? timer->remainingTime() : 0;
    // Only the body leaves the entry; the entry itself stays in the map, which is how
    // onLinkPageRead recognises an analysis that is still running.
    const QByteArray body = std::move(it->body);
    // The worker gets its own copies and carries reply merely as a key, without using the object.
    // The maps are touched again only after the queued call has come back to this object's thread.
    preparePool()->start([this, reply, url, body, remain] {
        // Gives nothing back; the values for the card come from the next call alone.
        parseHtml(body);
        const LinkPage::Found found = LinkPage::analyse(body, remain >= 1);
        QMetaObject::invokeMethod(
            this, [this, reply, url, found, remain] { onLinkPageRead(reply, url, found, remain); },
            Qt::QueuedConnection);
    });
}

// Continues on the service's thread with what the pool found. It stores the card's values and then
// either ends the analysis at once or starts the image fetch, whose finished handler ends it.
void ConversationService::onLinkPageRead(QNetworkReply *reply, const QString &url, const LinkPage::Found &found,
                                         int remain)
{
    // The lookup comes before any use of reply, since finishLinkAnalysis removes the entry when it
    // gives the reply up for deletion.
    auto it = m_linkAnalyses.find(reply);
    if (it == m_linkAnalyses.end())
        return;
    qDebug() << "onHandleAnalyzeLink, finished,data.size: " << found.textSize;
    if (found.textSize == 0) {
        sendingLog("onHandleAnalyzeLink", TivoraLog::Error,
                   QStringLiteral("%1 answered an empty page; sent as text").arg(LogText::ofText(url)));
        finishLinkAnalysis(reply, true);
        return;
    }
    // An image address alone does not make a card yet. A page with no title and no content becomes
    // one only if its picture is fetched, decoded and saved further down, where found is set to
    // true.
    it->found = found.hasTitle || found.hasContent;
    qDebug() << "ConversationService::onHandleAnalyzeLink,title: " << LogText::ofText(found.title);
    qDebug() << "ConversationService::onHandleAnalyzeLink,content: " << LogText::ofText(found.content);
    qDebug() << "ConversationService::onHandleAnalyzeLink,remain: " << remain;
    if (found.imageAt >= 0)
        qDebug() << "ConversationService::onHandleAnalyzeLink,index: " << found.imageAt;
    const QString &imgPath = found.imgPath;
    qDebug() << "ConversationService::onHandleAnalyzeLink,imgPath: " << LogText::ofText(imgPath);
    // The card carries the image's web address as the page gave it. It stays there when the fetch
    // fails or is skipped, and the path of the locally saved picture is not put in its place.
    it->link = QJsonObject{{QStringLiteral("url"), url},
                           {QStringLiteral("title"), found.title},
                           {QStringLiteral("content"), found.content},
                           {QStringLiteral("imgPath"), imgPath}};

    const QUrl imageUrl(imgPath);
    // An image given inline as a "data:" address, for example, ends here: the card still goes out
    // if a title or content was found, otherwise the typed text does.
    if (imgPath.isEmpty() || !isWebAddress(imageUrl)) {
        finishLinkAnalysis(reply, false);
        return;
    }
    // The image follows from its own reply, within what is left of the page's time.
    QNetworkReply *imageReply = m_networkAccessManager->get(webRequest(imageUrl));
    // From here on a time-out aborts the image's reply instead of the page's, and
    // finishLinkAnalysis releases both.
    it->imageReply = imageReply;
    // Both handlers below hold the same buffer and flag through these pointers, so the image's
    // bytes do not depend on the entry still being in the map.
    auto imageBody = std::make_shared<QByteArray>();
    auto imageCapped = std::make_shared<bool>(false);
    connect(imageReply, &QNetworkReply::readyRead, this, [this, imageReply, imageBody, imageCapped] {
        readLinkBody(imageReply, *imageBody, kLinkImageCap, *imageCapped);
    });
    connect(imageReply, &QNetworkReply::finished, this, [this, reply, imageReply, imageBody, imageCapped] {
        readLinkBody(imageReply, *imageBody, kLinkImageCap, *imageCapped);
        auto at = m_linkAnalyses.find(reply);
        if (at == m_linkAnalyses.end())
            return;
        qDebug() << "onHandleAnalyzeLink,get img,bytes: " << imageBody->size();
        // Unlike a page, an image that reached the cap is dropped, because part of a picture file
        // is no whole picture. A failed image does not fail the analysis: the title or content
        // found earlier still makes a card.
        if (imageReply->error() != QNetworkReply::NoError || *imageCapped || imageBody->isEmpty()) {
            sendingLog("onHandleAnalyzeLink", TivoraLog::Error,
                       QStringLiteral("the image %1 was not fetched: %2")
                           .arg(LogText::ofText(imageReply->url().toString()),
                                *imageCapped ? QStringLiteral("larger than the cap") : imageReply->errorString()));
        } else {
            const BoundedImage::Result picture = BoundedImage::readData(*imageBody);
            // The MD5 of the conversation id gives a folder name of 32 hex digits, whatever
            // characters the id holds, and the same conversation returns to the same folder.
            const QString folder =
                TivoraInfrastructure::instance()->getCurrentAccount().tempDir + QStringLiteral("/LinkImg/") +
                QString::fromLatin1(
                    QCryptographicHash::hash(at->model->getConversationId().toUtf8(), QCryptographicHash::Md5).toHex());
            // A message built by buildPrefixLinkCard has no engine id set yet, so its picture is
            // named by the local id.
            const QString id = at->model->getMsgId().isEmpty() ? at->model->getLocalMsgId() : at->model->getMsgId();
            const QString suffix = QString::fromLatin1(picture.format);
            const QString path = MediaPath::pathInside(folder, id + QLatin1Char('.') + suffix);
            // The tests run from left to right and stop at the first failure: the folder is made
            // only for a decoded picture with a usable path, and save() writes the decoded image,
            // not the bytes received.
            if (!picture.isDecoded() || path.isEmpty() || !TivoraInfrastructure::makeDataFolder(folder) ||
                !picture.image.save(path, picture.format.constData())) {
                sendingLog("onHandleAnalyzeLink", TivoraLog::Error,
                           QStringLiteral("the image %1 was not saved: %2")
                               .arg(LogText::ofText(imageReply->url().toString()), picture.errorString));
            } else {
                qDebug() << "onHandleAnalyzeLink, temp path: " << path;
                at->found = true;
            }
        }
        finishLinkAnalysis(reply, false);
    });
}

// Ends an analysis once: the first call takes the entry out, and a later call for the same reply
// finds none and returns. Without that, one typed link could be sent twice.
void ConversationService::finishLinkAnalysis(QNetworkReply *reply, bool sendAsText)
{
    auto it = m_linkAnalyses.find(reply);
    if (it == m_linkAnalyses.end())
        return;
    // Copied before erase(), which invalidates the iterator; the link and the model are still
    // needed for the send below.
    const LinkAnalysis analysis = *it;
    m_linkAnalyses.erase(it);
    if (QTimer *timer = m_replyTimerMap.take(reply)) {
        timer->stop();
        // This can run inside the timer's own timeout, which aborts a reply whose finished signal
        // leads here. Timer and replies are therefore deleted later by the event loop and not in
        // the middle of their own signals.
        timer->deleteLater();
    }
    if (analysis.imageReply)
        analysis.imageReply->deleteLater();
    reply->deleteLater();
    // Nothing found, an error, a time-out or an empty page: the typed text is sent as it is.
    if (!sendAsText && analysis.found)
        sendLinkCardMessage(analysis.link, analysis.model, true);
    else
        sendLinkCardMessage(QJsonObject(), analysis.model, false);
}

// A running analysis has an entry in each map and so counts as two; the sum is 0 only when both
// maps are empty.
int ConversationService::pendingLinkAnalyses() const
{
    return m_linkAnalyses.size() + m_replyTimerMap.size();
}

// Called on a pool thread by onHandleAnalyzeLink, so it must not touch the service's members.
void ConversationService::parseHtml(const QByteArray &page)
{
    LinkPage::traceHtml(page);
}

// ---------------------------------------------------------------------------------------------------------------
// The card and its send

MessageModel *ConversationService::buildPrefixLinkCard(QString itemKey, QString toUserId, int chatMode, int chatType,
                                                       QString txtMsg, QList<QString> toUserIds, QString &jsonMsg)
{
    // Without a conversation key no model is made and jsonMsg keeps the caller's value, so the
    // caller has to test for null.
    if (itemKey.isEmpty()) {
        qDebug() << "ConversationService::buildPrefixLinkCard itemKey.isEmpty";
        return nullptr;
    }
    qDebug() << "ConversationService::buildPrefixLinkCard" << itemKey << toUserId << LogText::ofText(txtMsg) << chatType
             << chatMode;
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    auto *model = new MessageModel;
    // The same id goes into the envelope below, and completeLinkCard later uses it to find the row
    // shown during the analysis.
    model->setLocalMsgId(QUuid::createUuid().toString());
    model->setFrom(account.userId);
    model->setTo(toUserId);
    model->setSenderName(account.userName);
    model->setSenderPhoto(account.userPhoto);
    model->setChatMode(static_cast<ChatModeClass::ChatMode>(chatMode));
    model->setChatType(static_cast<ChatTypeClass::ChatType>(chatType));
    model->setMsgType(MsgTypeClass::TEXT);
    model->setMsgState(MsgStateClass::SENDING);
    model->setMsgTime(now);
    // The typed text has to stay here until the send: when the analysis finds nothing,
    // sendLinkCardMessage takes the message's text from it.
    model->setMsgContent(txtMsg);
    model->setIsSyncMsg(false);
    model->setIsReaded(true);
    model->setConversationId(itemKey);
    model->setIsSelfMsg(true);
    model->setMsgTimeFormatted(QString());
    model->setIsShowMsgTimeFormatted(false);
    model->setToUserIds(toUserIds);
    // Status 1 marks a message whose analysis has not ended. sendLinkCardMessage changes it to 2
    // for a card or 0 for plain text, and completeLinkCard lists only those two.
    model->setLinkStatus(1);

    const MessageEnvelope envelope =
        ownTextEnvelope(account.userId, toUserId, chatMode, model->getLocalMsgId(), txtMsg, toUserIds, now);
    qDebug() << "ConversationService::buildPrefixLinkCard:random:" << envelope.msgRandom();
    model->setMsgBody(envelope.msgBodyArray());
    formatMsgDate(model);
    jsonMsg = QString::fromUtf8(QJsonDocument(envelope.toJson()).toJson(QJsonDocument::Compact));
    qDebug() << "ConversationService::buildPrefixLinkCard::jsonMsg:" << LogText::ofJson(jsonMsg);
    return model;
}

// Sends the plain text whatever linkValue holds, since the values are read only when the last
// argument is true.
void ConversationService::sendLinkCardMessage(QJsonObject linkValue, MessageModel *messageModel)
{
    sendLinkCardMessage(linkValue, messageModel, false);
}

// Turns the waiting message into a card or leaves it as text, builds the envelope to match and
// hands it to the engine. The result comes back through sendLinkCardMsgCallback to
// completeLinkCard under the key registered here.
void ConversationService::sendLinkCardMessage(QJsonObject linkValue, MessageModel *messageModel, bool bAnalySuc)
{
    if (!messageModel)
        return;
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    qDebug() << "ConversationService::sendLinkCardMessage,account.userId: " << account.userId;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    MessageEnvelope envelope;
    // Declared outside the branch so that the address given to setContent stays valid until the
    // envelope has been turned into JSON below.
    LinkCardContent card;
    if (bAnalySuc) {
        messageModel->setMsgType(MsgTypeClass::LinkCard);
        messageModel->setMsgTime(now);
        messageModel->setMsgContent(ConversationTexts::linkCardText());
        messageModel->setLinkStatus(2);
        envelope.setMsgType(255);
        card.setUrl(linkValue.value(QStringLiteral("url")).toString());
        card.setTitle(linkValue.value(QStringLiteral("title")).toString());
        card.setContent(linkValue.value(QStringLiteral("content")).toString());
        card.setImgUrl(linkValue.value(QStringLiteral("imgPath")).toString());
        card.setLinkId(QString());
        card.setParsType(1);
        card.setCommand(QStringLiteral("webLinkCard"));
        card.setText(ConversationTexts::linkCardText());
        envelope.setContent(&card);
    } else {
        // On this route the model keeps its type, time and typed content; only the status, the
        // body and the formatted date are renewed.
        messageModel->setLinkStatus(0);
        envelope.setMsgId(messageModel->getLocalMsgId());
        envelope.setMsgType(MsgTypeClass::TEXT);
        envelope.setText(messageModel->getMsgContent());
        envelope.setAtMemberList(atMemberListOf(messageModel->getToUserIds()));
    }
    const int chatMode = messageModel->getChatMode();
    if (chatMode != ChatModeClass::SINGLE)
        envelope.setGroupId(messageModel->getTo());
    else
        envelope.setToId(messageModel->getTo());
    const int random = messageRandom();
    qDebug() << "ConversationService::sendLinkCardMessage:random:" << random;
    envelope.setMsgRandom(random);
    envelope.setFromId(account.userId);
    envelope.setMsgTime(now);
    // Replaces the body stored by buildPrefixLinkCard, so that the model describes the message as
    // it is sent now.
    messageModel->setMsgBody(envelope.msgBodyArray());
    formatMsgDate(messageModel);

    const QByteArray json = QJsonDocument(envelope.toJson()).toJson(QJsonDocument::Compact);
    const QString conversationId = messageModel->getConversationId();
    qDebug() << "ConversationService::sendLinkCardMessage,conversationId: " << conversationId
             << ",jsonMsg: " << LogText::ofJson(json);
    const QByteArray conversation = conversationId.toUtf8();
    const auto type = chatMode == ChatModeClass::GROUP ? Brevanto::IM::kBIMConvGroup : Brevanto::IM::kBIMConvSingle;
    PendingSends &pending = PendingSends::instance();
    // Registered before the send, so the completion finds its entry even if the engine calls back
    // before sendNewMsg returns. The engine gets the key as its user data and not the model's
    // address; from here on the model is reached through the entry.
    const quintptr key = pending.add(conversationId, messageModel, QString(), json, type);
    const QString msgId = pending.send(key, [&] {
        return QString::fromUtf8(
            m_bimMgr.sendNewMsg(conversation.constData(), type, json.constData(),
                                BIMCommCallback(&sendLinkCardMsgCallback, reinterpret_cast<const void *>(key))));
    });
    qDebug() << "ConversationService::sendLinkCardMessage,msgId: " << msgId;
}

// Copies the C strings, with null as an empty string, because the queued lambda runs after this
// function has returned. The completion itself then runs on the service's thread, where models and
// lists may be changed.
void sendLinkCardMsgCallback(int code, const char *error, const char *data, const void *userData)
{
    const QString errorText = error ? QString::fromUtf8(error) : QString();
    const QString dataText = data ? QString::fromUtf8(data) : QString();
    const auto key = reinterpret_cast<quintptr>(userData);
    sendingLog("sendLinkCardMsgCallback", TivoraLog::Debug, LogText::ofJson(dataText));
    qDebug() << "app sendLinkCardMsgCallback jsonMsgObject:" << code << errorText << LogText::ofJson(dataText);
    QMetaObject::invokeMethod(
        ConversationService::instance(),
        [key, code, errorText, dataText] {
            ConversationService::instance()->completeLinkCard(key, code, errorText, dataText);
        },
        Qt::QueuedConnection);
}

void ConversationService::completeLinkCard(quintptr key, int code, QString error, QString data)
{
    std::optional<PendingSends::Entry> entry = PendingSends::instance().take(key);
    if (!entry || !entry->model)
        return;
    // take() has removed the entry, so a repeated callback with this key does nothing. The model
    // is owned here until release() hands it on.
    std::unique_ptr<MessageModel> model(entry->model);
    if (code == 2) {
        const QString shown = error.isEmpty() ? ConversationTexts::sendingTooOften() : error;
        sendingLog("sendLinkCardMsgCallback", TivoraLog::Error,
                   QStringLiteral("send refused, conversation %1: %2").arg(entry->conversationId, shown));
        // Stays in the chat, failed, as the card or text it was to be, in place of the text shown meanwhile.
        const QString conversationId = model->getConversationId();
        // release() gives the model to failRecord, which is why its conversation id was read
        // beforehand.
        failRecord(model.release(), shown, entry->record, entry->convType);
        if (conversationId == getCurrentConversationKey())
            emit sigConversationMessageSuccess();
        return;
    }
    qDebug() << "app sendLinkCardMsgCallback jsonMsgObject:code:" << code;
    QJsonParseError parseError;
    const QJsonObject object = QJsonDocument::fromJson(data.toUtf8(), &parseError).object();
    const QString msgId = object.value(QStringLiteral("msgId")).toString();
    // Apart from code 2, the outcome is judged by the data: empty data fails to parse, and a msgId
    // that is missing or not a string reads as empty. Both end as a failed message.
    if (parseError.error != QJsonParseError::NoError || msgId.isEmpty()) {
        sendingLog("sendLinkCardMsgCallback", TivoraLog::Error,
                   QStringLiteral("send completion %1 without a message id: %2 %3")
                       .arg(code)
                       .arg(error, LogText::ofJson(data)));
        const QString conversationId = model->getConversationId();
        failRecord(model.release(), error, entry->record, entry->convType);
        if (conversationId == getCurrentConversationKey())
            emit sigConversationMessageSuccess();
        return;
    }
    emit sendMessageSuccessed(msgId, QString());
    const QString localId = model->getLocalMsgId();
    qDebug() << QStringLiteral("sendLinkCardMsgCallback,messageModel,localMsgId: %1,msgId: %2").arg(localId, msgId);
    const int linkStatus = model->getLinkStatus();
    // Returning here destroys the model with its owner, and nothing is listed.
    if (linkStatus != 0 && linkStatus != 2) {
        qDebug() << "sendLinkCardMsgCallback,linkStatus: " << linkStatus;
        return;
    }
    // A row stored under the local id is replaced by the one the engine stored under its own id.
    if (msgId != localId)
        m_bimMgr.deleteLocalMessage(model->getConversationId().toStdString(), {localId.toStdString()});
    if (linkStatus == 0) {
        // Plain text takes the engine's id as both of its ids before it is listed; a card keeps
        // its local id and only gains the engine's.
        model->setLocalMsgId(msgId);
        model->setMsgId(msgId);
        const QString conversationId = model->getConversationId();
        slot_addNewMessage(model.release());
        // The open chat shows the list again, without the text shown while the page was analysed.
        if (conversationId == getCurrentConversationKey())
            emit sigConversationMessageSuccess();
        return;
    }
    model->setMsgId(msgId);
    MessageModel *card = model.release();
    // The list is null when the conversation has none loaded; the card is then passed to
    // appendToList.
    ObjectListModel *list = m_conversationMsgHash.value(card->getConversationId());
    MessageModel *shown =
        findMessage(card->getConversationId(), [&](MessageModel *m) { return m->getLocalMsgId() == localId; });
    if (list && shown) {
        // The card takes the place of the text, so the row does not move. The old message is
        // released only after the swap, as the list would otherwise hold a pointer to a deleted
        // object.
        list->replace(list->objectList().indexOf(shown), card);
        releaseMessages({shown});
    } else {
        appendToList(card);
    }
    formatMsgDate(card);
    updateConversationLastStatus(card);
    // Emitted last, so a receiver finds the list and the conversation's last status already up to
    // date.
    emit signal_addLinkMessage(card);
}
