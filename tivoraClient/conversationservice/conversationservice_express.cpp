// The custom sticker collection of the conversation service: its folder, the sorted view and the engine's
// store check. GUI thread unless noted.

#include "conversationservice/conversationservice.h"
#include "models/customerexpressmodel.h"
#include "models/expresstopproxymodel.h"
#include "tivorainfrastructure.h"

#include <QDebug>

namespace {

constexpr int kTopRole = 267;

} // namespace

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

void ConversationService::onUpdatedExpress(int role)
{
    if (role == kTopRole)
        m_expressTopProxyModel->reSort(Qt::DescendingOrder);
}

void ConversationService::onAppendedExpress()
{
    m_expressTopProxyModel->reSort(Qt::DescendingOrder);
}

void ConversationService::onRemovedExpress()
{
    m_expressTopProxyModel->reSort(Qt::DescendingOrder);
}

void ConversationService::downloadThumbFace(QString thumbUrl, ExpressItem item)
{
    // Filled by the sending work, which owns the sticker downloads.
    qDebug() << "ConversationService::downloadThumbFace" << thumbUrl << item.originalMD5;
}
