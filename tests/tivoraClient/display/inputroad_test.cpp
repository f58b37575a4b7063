// The client's chat input in its own window on the loopback world, fed by real keys, clicks and a drop: a web
// page's copy whose invisible images name local files enters as its text and leaves without them, every way it is
// pasted or dropped; the files a person chose still leave.

#include "inputroadworld.h"

namespace {

class ClientInputRoad : public tivora::test::InputRoadWorld
{};

} // namespace

TEST_F(ClientInputRoad, APastedPageLeavesAsItsTextWithoutTheFilesItsImagesNameAndChosenFilesStillLeave)
{
    ASSERT_TRUE(openConversation(QStringLiteral("李娜")));
    pasteAPageEveryWayAndSend(QStringLiteral("20015"), QStringLiteral("inputroad-client"));
}
