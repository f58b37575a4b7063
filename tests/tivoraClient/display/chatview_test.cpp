// The chat a person sees, in the program's own window on the loopback world: opening conversations from the
// list, the chat panel's rows and title, the message menus and the drawers, driven by real mouse and key events.

#include "worldwindow.h"

#include <QQuickItem>
#include <QSet>

using tivora::test::waitUntil;

namespace {

class ChatViewWorld : public tivora::test::WorldWindowFixture
{
protected:
    // The sender names shown above the rows of the open chat.
    QSet<QString> shownSenderNames() const
    {
        QSet<QString> names;
        for (QQuickItem *name : all(QStringLiteral("messageSenderName")))
            if (!name->property("text").toString().isEmpty())
                names.insert(name->property("text").toString());
        return names;
    }
};

} // namespace

TEST_F(ChatViewWorld, GroupMembersWhoAreNotFriendsAreNamedOnceTheGroupsChatOpens)
{
    // 高远 and 林夕 wrote the group's two newest messages; neither is the account's friend.
    ASSERT_TRUE(openConversation(QStringLiteral("回环技术群")));
    EXPECT_TRUE(waitUntil([&] {
        const QSet<QString> names = shownSenderNames();
        return names.contains(QStringLiteral("高远")) && names.contains(QStringLiteral("林夕"));
    })) << "names shown: "
        << QStringList(shownSenderNames().values()).join(", ").toStdString();
    EXPECT_TRUE(screenshot(QStringLiteral("chatview-group-senders.png")));
}
