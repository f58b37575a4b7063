// The custom sticker collection of the conversation service: its folder, the sorted view and the engine's
// store check. GUI thread unless noted.

#include "conversationservice/conversationservice.h"
#include "conversationservice/jsonnumbers.h"
#include "models/customerexpressmodel.h"
#include "models/expresstopproxymodel.h"
#include "tivorainfrastructure.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

using Brevanto::IM::BIMCommCallback;

namespace {

constexpr int kTopRole = 267;

} // namespace

// Read from the current account on every call; nothing is cached here.
QString ConversationService::getFacePath()
{
    return TivoraInfrastructure::instance()->getCurrentAccount().faceDir;
}

QSortFilterProxyModel *ConversationService::getCustomerExpressSortModel()
{
    return m_expressTopProxyModel;
}

bool ConversationService::isFaceExisted(QString originalMD5)
{
    return m_bimMgr.checkFaceExists(originalMD5.toStdString());
}

void ConversationService::onDownloadThumb(const QString &originalMD5, const ExpressItem &expressItem)
{
    qDebug() << "ConversationService::onDownloadThumb: " << originalMD5;
    downloadThumbFace(originalMD5, expressItem);
}

// Only a change of the top value can move a sticker, so updates of other roles leave the order
// alone.
void ConversationService::onUpdatedExpress(int role)
{
    if (role == kTopRole)
        m_expressTopProxyModel->reSort(Qt::DescendingOrder);
}

// Appending, removing and topping all ask for the same descending order, so the view's direction
// does not depend on which change came last.
void ConversationService::onAppendedExpress()
{
    m_expressTopProxyModel->reSort(Qt::DescendingOrder);
}

void ConversationService::onRemovedExpress()
{
    m_expressTopProxyModel->reSort(Qt::DescendingOrder);
}

namespace {

// The parsed reply of a delete or top request whose "data"."succeedMd5" lists originalMD5, else nothing.
std::optional<QJsonObject> succeededFor(const char *name, const QString &originalMD5, int code, const char *error,
                                        const char *data)
{
    // A null reply becomes an empty text, which fails to parse below and so counts as no success.
    const QByteArray bytes(data ? data : "");
    // The last three texts go in through one arg() call, which fills them in a single pass: a "%5"
    // inside the engine's reply stays as it is instead of being taken for a placeholder.
    const QString line = QStringLiteral("%1,code: %2,error: %3,data: %4, originalMD5: %5")
                             .arg(QLatin1String(name))
                             .arg(code)
                             .arg(QString::fromUtf8(error ? error : ""), QString::fromUtf8(bytes), originalMD5);
    if (code != 0) {
        qWarning().noquote() << line;
        return std::nullopt;
    }
    qDebug().noquote() << line;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning().noquote() << QStringLiteral("%1,jsonError.error: %2").arg(QLatin1String(name)).arg(parseError.error);
        return std::nullopt;
    }
    const QJsonObject reply = document.object();
    // A missing or wrongly typed "data" or "succeedMd5" turns into an empty object or array, so it
    // ends in the not-listed case without checks of its own.
    const QJsonArray succeeded =
        reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("succeedMd5")).toArray();
    // Code 0 alone is not enough: a reply with an empty "succeedMd5" gives nothing. The comparison
    // is exact, including upper and lower case.
    if (!succeeded.contains(QJsonValue(originalMD5)))
        return std::nullopt;
    // The whole reply is returned, as setExpressTop needs a value that stands beside "data".
    return reply;
}

} // namespace

// The model is told only after the engine has confirmed the removal, so a failed request leaves
// the sticker in place. The callback holds the model pointer and not the service, and the model
// must still exist when the answer arrives.
void ConversationService::deleteExpress(QString originalMD5)
{
    CustomerExpressModel *model = m_customerExpressModel;
    m_bimMgr.deleteFace(originalMD5.toStdString(),
                        BIMCommCallback(
                            [model, originalMD5](int code, const char *error, const char *data, const void *) {
                                if (succeededFor("deleteExpressCallback", originalMD5, code, error, data))
                                    emit model->signal_remove(originalMD5);
                            },
                            nullptr));
}

// Works like deleteExpress: nothing changes in the model until the engine confirms, and the new
// top value is the one from the reply, not one worked out here.
void ConversationService::setExpressTop(QString originalMD5)
{
    CustomerExpressModel *model = m_customerExpressModel;
    m_bimMgr.setFaceTop(
        originalMD5.toStdString(),
        BIMCommCallback(
            [model, originalMD5](int code, const char *error, const char *data, const void *) {
                // The optional is both the success test and the reply; "top" is read from its
                // outer level, not from "data".
                if (const auto reply = succeededFor("setTopExpressCallback", originalMD5, code, error, data))
                    emit model->signal_update(originalMD5, CustomerExpressModel::TopRole,
                                              QVariant(JsonNumbers::int64Of(reply->value(QStringLiteral("top")))));
            },
            nullptr));
}
