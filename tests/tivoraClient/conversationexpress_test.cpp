// The sticker collection's sorted view and folder on the conversation service.

#include "client_engine_fixture.h"
#include "clienttest_support.h"
#include "conversationservice/conversationservice.h"
#include "models/customerexpressmodel.h"

#include <QSortFilterProxyModel>

using tivora::test::ClientEngineFixture;
using tivora::test::waitUntil;

namespace {

// Sets just the two fields these tests depend on: the MD5, which identifies the sticker, and the
// top, which orders it.
ExpressItem sticker(const QString &md5, qint64 top)
{
    ExpressItem item;
    item.originalMD5 = md5;
    item.top = top;
    return item;
}

// Reads the rows through the proxy, so the result is the order shown and not the order of
// insertion.
QStringList viewOrder(QSortFilterProxyModel *view)
{
    QStringList md5s;
    for (int row = 0; row < view->rowCount(); ++row)
        md5s << view->index(row, 0).data(CustomerExpressModel::OriginalMD5Role).toString();
    return md5s;
}

class ConversationExpressTest : public ClientEngineFixture
{};

} // namespace

TEST_F(ConversationExpressTest, TheViewKeepsTheGreatestTopFirstThroughAppendsAndTopChanges)
{
    EXPECT_TRUE(service()->getFacePath().endsWith(QStringLiteral("/Face")));
    EXPECT_FALSE(service()->isFaceExisted(QStringLiteral("not-collected")));

    CustomerExpressModel *model = service()->getCustomerExpressModel();
    QSortFilterProxyModel *view = service()->getCustomerExpressSortModel();
    // The rows are added through the model's signal, and the wait below allows for them arriving
    // later. The tops 5, 9 and 1 give b, a, c.
    emit model->signal_append(QList<ExpressItem>{sticker(QStringLiteral("a"), 5), sticker(QStringLiteral("b"), 9),
                                                 sticker(QStringLiteral("c"), 1)});
    ASSERT_TRUE(waitUntil([&] { return view->rowCount() == 3; }));
    EXPECT_EQ(viewOrder(view), QStringList({"b", "a", "c"}));

    // A top above 2^31 goes first; another role leaves the order.
    emit model->signal_update(QStringLiteral("c"), CustomerExpressModel::TopRole, QVariant(qint64(3000000000LL)));
    ASSERT_TRUE(waitUntil([&] { return viewOrder(view).first() == QStringLiteral("c"); }));
    EXPECT_EQ(viewOrder(view), QStringList({"c", "b", "a"}));
}

TEST_F(ConversationExpressTest, ADeletionTheServerConfirmsLeavesTheViewAndATopRequestBringsTheStickerFirst)
{
    CustomerExpressModel *model = service()->getCustomerExpressModel();
    QSortFilterProxyModel *view = service()->getCustomerExpressSortModel();
    // The engine's store is empty, so its next top is 1.
    emit model->signal_append(QList<ExpressItem>{sticker(QStringLiteral("a"), 0), sticker(QStringLiteral("b"), -2),
                                                 sticker(QStringLiteral("c"), -1)});
    ASSERT_TRUE(waitUntil([&] { return view->rowCount() == 3; }));

    Json::Value deleted;
    // The server lists the stickers it really deleted, and the answer has to be in place before
    // the request is made.
    deleted["succeedMd5"].append("b");
    web.setAnswer("/v3/emojis/delAccountEmojis", tivora::peers::WebAnswer::envelope(0, "", deleted));
    service()->deleteExpress(QStringLiteral("b"));
    ASSERT_TRUE(waitUntil([&] { return view->rowCount() == 2; }));
    EXPECT_EQ(viewOrder(view), QStringList({"a", "c"}));

    Json::Value topped;
    topped["succeedMd5"].append("c");
    web.setAnswer("/v3/emojis/updAccountEmojis", tivora::peers::WebAnswer::envelope(0, "", topped));
    // The top of c rises from -1 to 1 and passes a, which stays at 0.
    service()->setExpressTop(QStringLiteral("c"));
    ASSERT_TRUE(waitUntil([&] { return viewOrder(view).first() == QStringLiteral("c"); }));
    EXPECT_EQ(viewOrder(view), QStringList({"c", "a"}));
}
