// Names a hostile server sends are shown as written. Every friend, stranger, robot and group of the loopback world
// carries an <img> naming a picture on a server of the test's and a <font>: each page a person
// opens shows the markup as text, the picture server is never asked for anything (no beacon tells the sender when
// the person looked, and no picture of any size is decoded), and the program stays small.

#include "markuptexts.h"
#include "worldloginwindow.h"

#include "bigpictures.h"
#include "webapipeer.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <json/value.h>

#include <iostream>

using tivora::test::waitUntil;
using tivora::test::WorldLoginFixture;

namespace {

class HostileNames : public WorldLoginFixture
{
protected:
    void SetUp() override
    {
        // A picture that decodes into gigabytes, made only if anything ever asks for it.
        pictures.setResponder("/beacon.ico", [](const tivora::peers::HttpRequestRecord &) {
            const QByteArray icon = tivora::test::iconAround(tivora::test::zeroPng(10500, 10500));
            return tivora::peers::WebAnswer::raw(200, icon.toStdString(), "image/x-icon");
        });
        ASSERT_TRUE(pictures.start());
        WorldLoginFixture::SetUp();
    }

    void TearDown() override
    {
        WorldLoginFixture::TearDown();
        pictures.stop();
    }

    std::string markup() const
    {
        return "<img src=\"" + pictures.baseUrl() +
               "/beacon.ico\" width=1 height=1><font color=\"#ff0000\" size=\"7\">!</font>";
    }

    // 高远's photo: an icon whose directory claims 16 x 16 around a 10500 x 10500 picture (441 MB once decoded).
    void scriptPeers() override
    {
        // What the test process holds before the client starts: the test and its peers.
        beforeClient = tivora::test::peakResidentBytes();
        WorldLoginFixture::scriptPeers();
        // Its refusal is what the viewer's part of the test proves; every page showing that photo reports it.
        watch.allow(QStringLiteral("QML Image: Picture refused: 10500 x 10500 pixels, more than [0-9]+$"));
        storage.putObject(kBucket, tivora::peers::userPhotoKey("20040"),
                          tivora::test::iconAround(tivora::test::zeroPng(10500, 10500)).toStdString(), "image/x-icon");
    }

    tivora::peers::LoopbackWorld worldToServe() const override
    {
        return tivora::peers::withTextInNames(WorldLoginFixture::worldToServe(), markup());
    }

    // The page's texts once its rows have come in: at least `atLeast` of them show a name with its markup.
    void expectShownAsText(const char *page, int atLeast, const char *screenshotFile)
    {
        int seen = 0;
        waitUntil(
            [&] { return (seen = tivora::test::textsHoldingMarker(QStringLiteral("beacon.ico"), page)) >= atLeast; },
            10000);
        EXPECT_GE(seen, atLeast) << page << ": the names with their markup shown as text";
        screenshot(screenshotFile);
    }

    // Closes the picture viewer, then the card under it with Escape in the main window.
    void closeViewerAndCard(QQuickItem *viewed)
    {
        viewed->window()->close();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !shown(item("groupCardName")); })) << "the card closes";
    }

    tivora::peers::WebApiPeer pictures;
    qint64 beforeClient = 0;
};

TEST_F(HostileNames, EveryPageShowsTheMarkupAsTextAndNothingIsFetched)
{
    openAndLogIn();
    ASSERT_FALSE(HasFatalFailure());
    // The conversation list: the friends' and the groups' names.
    expectShownAsText("conversation list", 5, "hostile-conversations.png");

    // The group chat with its senders' names, and its detail drawer with the members.
    openConversation(QStringLiteral("1_%1_30001").arg(ownId()));
    ASSERT_FALSE(HasFatalFailure());
    expectShownAsText("group chat", 2, "hostile-group-chat.png");
    clickNamed("chatSettingButton");
    ASSERT_TRUE(waitShown("groupDetailPage")) << "the drawer";
    ASSERT_TRUE(waitUntil([&] {
        return item("groupMemberGridVew") && item("groupMemberGridVew")->property("count").toInt() >= 5;
    })) << "the members";
    expectShownAsText("group details", 3, "hostile-group-details.png");
    // A member who is no contact: the card.
    clickNamed("groupMember_20040");
    ASSERT_TRUE(waitShown("groupCardName")) << "the member's card";
    expectShownAsText("member card", 1, "hostile-member-card.png");
    // Its photo in the picture viewer: through the network picture provider, refused before it is decoded.
    const qint64 beforeViewer = tivora::test::peakResidentBytes();
    clickNamed("groupCardPhoto");
    QQuickItem *viewed = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (viewed = inAnyWindow(QStringLiteral("browsePicture"))) != nullptr; }))
        << "the picture viewer";
    EXPECT_TRUE(viewed->property("source").toUrl().toString().startsWith(
        QStringLiteral("image://networkPicture/%1/").arg(QString::fromStdString(storage.baseUrl())),
        Qt::CaseInsensitive))
        << viewed->property("source").toUrl().toString().toStdString();
    EXPECT_TRUE(waitUntil([&] { return viewed->property("status").toInt() == 3; }, 20000)) << "Image.Error";
    EXPECT_EQ(viewed->window()->property("pageTips").toString(), QStringLiteral("图片打开失败!"));
    screenshot("hostile-viewer-refused.png", viewed->window());
    closeViewerAndCard(viewed);
    EXPECT_LT(tivora::test::peakResidentBytes() - beforeViewer, 50LL * 1024 * 1024)
        << "the viewer decoded the 441 MB picture";

    // 林夕's ordinary photo is shown, decoded within the viewer's size.
    clickNamed("groupMember_20041");
    ASSERT_TRUE(waitShown("groupCardName")) << "林夕's card";
    clickNamed("groupCardPhoto");
    ASSERT_TRUE(waitUntil(
        [&] {
            viewed = inAnyWindow(QStringLiteral("browsePicture"));
            return viewed && viewed->property("status").toInt() == 1;
        },
        20000))
        << "林夕's photo in the viewer";
    EXPECT_TRUE(viewed->property("source").toUrl().toString().startsWith(QStringLiteral("image://networkPicture/"),
                                                                         Qt::CaseInsensitive));
    screenshot("hostile-viewer-photo.png", viewed->window());
    closeViewerAndCard(viewed);

    // The contacts: the friends and the robot, a friend's details, the application, the groups.
    clickNamed("navContacts");
    ASSERT_TRUE(waitShown("contactsListPage"));
    ASSERT_TRUE(waitUntil([&] { return item("contactListView")->property("count").toInt() >= 11; }));
    expectShownAsText("contacts", 8, "hostile-contacts.png");
    QQuickItem *friendRow = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return shown(friendRow = itemWhere([](QQuickItem *candidate) {
                         return candidate->objectName() == QLatin1String("contactItem") &&
                                candidate->property("itemId").toString() == QLatin1String("20013");
                     }));
    }));
    click(friendRow);
    ASSERT_TRUE(waitShown("contactDetailPage"));
    expectShownAsText("friend details", 1, "hostile-friend-details.png");
    clickNamed("contactNewFriends");
    expectShownAsText("new friends", 1, "hostile-new-friends.png");
    clickNamed("contactMyGroups");
    ASSERT_TRUE(waitShown("groupItemListPage"));
    expectShownAsText("groups", 2, "hostile-groups.png");

    QTest::qWait(500);
    EXPECT_EQ(pictures.requestCount(), 0u) << "the picture server was asked for the picture the names hold";
    // The client's part of the peak: the test process's peak less what it held before the client started. The
    // software renderer's glyph textures alone move it by some 80 MB from run to run, with the render threads'
    // timing (250 to 330 MB measured); the 441 MB picture decoded anywhere would go far beyond the ceiling.
    const qint64 peak = tivora::test::peakResidentBytes() / (1024 * 1024);
    const qint64 client = peak - beforeClient / (1024 * 1024);
    std::cout << "peak resident size: " << peak << " MB, of which the client " << client << " MB" << std::endl;
    EXPECT_LT(client, 400) << "megabytes at the peak";
}

} // namespace
