#pragma once

// The sending suites' fixture: the real engine against the peers (client_engine_fixture.h) with the input box's
// HTML, the records the pipeline peer got and the messages the service listed.

#include "client_engine_fixture.h"
#include "model/messagemodel.h"
#include "models/objectlistmodel.h"

#include <QJsonArray>

namespace tivora::test {

class ConversationSendFixture : public ClientEngineFixture
{
protected:
    static QString html(const QString &body)
    {
        return QStringLiteral("<html><body>") + body + QStringLiteral("</body></html>");
    }

    static QJsonObject contentOf(const QJsonObject &record)
    {
        return record.value("msgBody").toArray().first().toObject().value("msgContent").toObject();
    }

    // The listed message of a conversation with that text, or null.
    MessageModel *listed(const QString &conversationId, const QString &text) const
    {
        ObjectListModel *list = service()->messageList(conversationId);
        if (!list)
            return nullptr;
        for (QObject *object : list->objectList()) {
            auto *message = qobject_cast<MessageModel *>(object);
            if (message && message->getMsgContent() == text)
                return message;
        }
        return nullptr;
    }
};

// The account's folders and the engine's in one data folder, as in the program: media the engine writes are
// found through the account's folders.
class AccountFolderSendFixture : public ConversationSendFixture
{
protected:
    void SetUp() override
    {
        shareDataFolder();
        TivoraInfrastructure::instance()->initGlobalConfig();
        ConversationSendFixture::SetUp();
    }
};

} // namespace tivora::test
