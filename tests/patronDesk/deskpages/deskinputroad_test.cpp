// The desk's chat input in its own window, started as scripts/run starts the desk on the loopback peers: the
// sample agent logs in through the form by real keys, a customer writes, the agent opens the conversation from its
// row; a web page's copy whose invisible images name local files, pasted or dropped every way, reaches the customer
// as its text only, and the files the agent chose still reach the customer.

#include "deskworldwindow.h"
#include "inputroadworld.h"

namespace {

using DeskInputRoad = desktest::DeskWorldWindow<tivora::test::InputRoadWorld>;

} // namespace

TEST_F(DeskInputRoad, APastedPageReachesTheCustomerAsItsTextWithoutTheFilesItsImagesName)
{
    ASSERT_TRUE(customerSays(tivora::peers::deskCustomer().userId, "hello, where is my order?"));
    const tivora::peers::DeskCustomer &writer = tivora::peers::deskCustomer();
    ASSERT_TRUE(openConversation(QString::fromStdString(writer.userName))) << "the customer's row did not open";
    pasteAPageEveryWayAndSend(QString::fromStdString(writer.userId), QStringLiteral("inputroad-desk"));
}
