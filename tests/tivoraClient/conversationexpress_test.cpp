// The sticker collection's sorted view and folder on the conversation service.

#include "client_engine_fixture.h"
#include "clienttest_support.h"
#include "conversationservice/conversationservice.h"
#include "models/customerexpressmodel.h"

#include <QSortFilterProxyModel>

using tivora::test::ClientEngineFixture;
using tivora::test::waitUntil;

namespace {

ExpressItem sticker(const QString &md5, qint64 top)
{
    ExpressItem item;
    item.originalMD5 = md5;
    item.top = top;
    return item;
}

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
    emit model->signal_append(QList<ExpressItem>{sticker(QStringLiteral("a"), 5), sticker(QStringLiteral("b"), 9),
                                                 sticker(QStringLiteral("c"), 1)});
    ASSERT_TRUE(waitUntil([&] { return view->rowCount() == 3; }));
    EXPECT_EQ(viewOrder(view), QStringList({"b", "a", "c"}));

    // A top above 2^31 goes first; another role leaves the order.
    emit model->signal_update(QStringLiteral("c"), CustomerExpressModel::TopRole, QVariant(qint64(3000000000LL)));
    ASSERT_TRUE(waitUntil([&] { return viewOrder(view).first() == QStringLiteral("c"); }));
    EXPECT_EQ(viewOrder(view), QStringList({"c", "b", "a"}));
}
