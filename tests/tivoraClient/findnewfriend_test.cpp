// The find-new-friend dialog: digits-only search started by Return or End, the card of a found user with the
// action it offers, the remark field, the no-result page, and the head photo with its time-out.

#include "tivorainfrastructure.h"
#include "webapipeer.h"
#include "widgets/findnewfrienddlg.h"
#include "widgets/webwait.h"
#include "widgets/widgettimings.h"
#include "widgettest_support.h"

#include <QAction>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

using tivora::peers::WebAnswer;
using tivora::peers::WebApiPeer;
using tivora::test::waitUntil;

namespace {

// Each test gets its own dialog, shown before the test body runs, with "u-self" as the current
// account. Search replies are handed straight to the dialog's slot, so no search server is needed;
// only the photo test starts a peer.
class FindNewFriendTest : public ::testing::Test
{
protected:
    // The account is set first because the card of "u-self" must be recognised as one's own. The
    // window has to be exposed before the tests send it clicks, keys and focus.
    void SetUp() override
    {
        Account self;
        self.userId = QStringLiteral("u-self");
        TivoraInfrastructure::instance()->setCurrentAccount(self);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    // Finds a widget by type and object name, so renaming a widget in the dialog breaks these
    // tests. An unknown name gives null, which most callers use without a check.
    template<typename T> T *child(const char *name) { return dialog.findChild<T *>(QString::fromLatin1(name)); }

    // A full search reply. Its eight keys set it apart from an error reply, which has two or
    // fewer. In the cases below relationDelType 0 stands for a friend and 1 for a user who is not
    // one.
    QJsonObject user(const QString &userId, int relationDelType, const QString &photo = QString())
    {
        return QJsonObject{{"userName", "Lin"},
                           {"headPhoto", photo},
                           {"userSex", 1},
                           {"userRemark", "old friend"},
                           {"relationDelType", relationDelType},
                           {"userArea", "上海"},
                           {"userId", userId},
                           {"userMobile", "13800000000"}};
    }

    findNewFriendDlg dialog;
};

TEST_F(FindNewFriendTest, DigitsOnlySearchStartsWithReturnOrEnd)
{
    QSignalSpy searches(&dialog, &findNewFriendDlg::signals_requestSearchNewContactList);
    auto *input = child<QLineEdit>("inputFindEdit");
    QTest::mouseClick(input, Qt::LeftButton);
    EXPECT_TRUE(input->styleSheet().contains(QLatin1String("border:1px solid #3D7EFF")));
    // The field drops what is no digit while it is typed: "12ab3-4" leaves "1234".
    QTest::keyClicks(input, QStringLiteral("12ab3-4"));
    EXPECT_EQ(input->text(), QStringLiteral("1234"));

    // Qt reports the keypad's Enter as Key_Enter and the main one as Key_Return; only the latter,
    // or End, may search.
    QTest::keyClick(input, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(searches.count(), 0) << "the keypad's Enter starts nothing";
    EXPECT_EQ(child<QStackedWidget>("stackedWidget")->currentIndex(), 0);

    QTest::keyClick(input, Qt::Key_End);
    // takeFirst() below empties the spy again, so each later count of 1 stands for exactly one new
    // search.
    ASSERT_EQ(searches.count(), 1);
    EXPECT_EQ(searches.takeFirst().value(0).toString(), QStringLiteral("1234"));
    // Starting a search turns to the result page at once, before there is a reply, and copies the
    // number into that page's own field.
    EXPECT_EQ(child<QStackedWidget>("stackedWidget")->currentIndex(), 1);
    auto *again = child<QLineEdit>("inputFindResultEdit");
    EXPECT_EQ(again->text(), QStringLiteral("1234"));

    again->setFocus();
    // The letter is dropped here too and the 5 is appended to the copied "1234", which makes
    // "12345".
    QTest::keyClicks(again, QStringLiteral("x5"));
    QTest::keyClick(again, Qt::Key_Return);
    ASSERT_EQ(searches.count(), 1);
    EXPECT_EQ(searches.takeFirst().value(0).toString(), QStringLiteral("12345"));

    // A reset clears both fields and returns to the first page; text set by setSearchText()
    // afterwards is searched like typed text.
    dialog.resetSearchPage();
    EXPECT_EQ(child<QStackedWidget>("stackedWidget")->currentIndex(), 0);
    EXPECT_TRUE(input->text().isEmpty());
    EXPECT_TRUE(again->text().isEmpty());
    dialog.setSearchText(QStringLiteral("555"));
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_EQ(searches.count(), 1);
    EXPECT_EQ(searches.takeFirst().value(0).toString(), QStringLiteral("555"));
}

TEST_F(FindNewFriendTest, ResultsOfferAChatOrAnAddAndErrorRepliesShowNoResult)
{
    auto *results = child<QStackedWidget>("resultStackedWidget");
    auto *action = child<QPushButton>("addBookButton");
    // The own id decides before the relation: "u-self" with relationDelType 1 still offers a chat,
    // while "u-9" with the same value offers an add.
    const struct
    {
        const char *name;
        QJsonObject result;
        const char *button;
    } cases[] = {
        {"oneself", user(QStringLiteral("u-self"), 1), "发起聊天"},
        {"a friend", user(QStringLiteral("u-9"), 0), "发起聊天"},
        {"a stranger", user(QStringLiteral("u-9"), 1), "添加通讯录"},
    };
    for (const auto &c : cases) {
        dialog.Slots_response_searchFriend(c.result);
        EXPECT_EQ(results->currentWidget(), child<QWidget>("havePage")) << c.name;
        EXPECT_EQ(action->text(), QString::fromUtf8(c.button)) << c.name;
        EXPECT_TRUE(action->isEnabled()) << c.name;
    }
    // The card still shows the last case, the stranger, whose add follows below.
    EXPECT_EQ(child<QLabel>("userNameLabel")->text(), QStringLiteral("Lin"));
    EXPECT_EQ(child<QLabel>("regionLabel")->text(), QStringLiteral("上海"));
    // Shown as written: a name or region that looks like markup is no markup.
    EXPECT_EQ(child<QLabel>("userNameLabel")->textFormat(), Qt::PlainText);
    EXPECT_EQ(child<QLabel>("regionLabel")->textFormat(), Qt::PlainText);
    EXPECT_EQ(child<QLineEdit>("remarksEdit")->text(), QStringLiteral("old friend"));

    // The stranger's add: the request carries the remark and the button waits.
    QSignalSpy adds(&dialog, &findNewFriendDlg::signal_addFriendRequest);
    child<QLineEdit>("remarksEdit")->setText(QStringLiteral("同事"));
    QTest::mouseClick(action, Qt::LeftButton);
    ASSERT_EQ(adds.count(), 1);
    const QJsonObject request = adds.takeFirst().value(0).toJsonObject();
    // Four fields and no more: the remark is the edited one, not the "old friend" of the reply,
    // and photo, sex and region are left out.
    EXPECT_EQ(
        request,
        (QJsonObject{{"userName", "Lin"}, {"userId", "u-9"}, {"userMobile", "13800000000"}, {"userRemark", "同事"}}));
    EXPECT_EQ(action->text(), QStringLiteral("添加通讯录中，请稍等~"));
    // A disabled button keeps a second click from sending the request twice.
    EXPECT_FALSE(action->isEnabled());

    // Replies with two keys or fewer are errors; an empty one changes nothing.
    dialog.Slots_response_searchFriend(QJsonObject{{"code", 4}, {"error", "no such user"}});
    EXPECT_EQ(results->currentWidget(), child<QWidget>("noPage"));
    dialog.Slots_response_searchFriend(QJsonObject());
    EXPECT_EQ(results->currentWidget(), child<QWidget>("noPage"));

    // One's own card opens the chat and closes the dialog.
    QSignalSpy chats(&dialog, &findNewFriendDlg::signal_StartChatSession);
    // The new result also enables the button that the add had disabled; otherwise the click below
    // would do nothing.
    dialog.Slots_response_searchFriend(user(QStringLiteral("u-self"), 1));
    QTest::mouseClick(action, Qt::LeftButton);
    ASSERT_EQ(chats.count(), 1);
    EXPECT_EQ(chats.takeFirst().value(0).toJsonObject().value("userId").toString(), QStringLiteral("u-self"));
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(FindNewFriendTest, AnEmptyRemarkBecomesRemarkName)
{
    dialog.Slots_response_searchFriend(user(QStringLiteral("u-9"), 1));
    auto *remark = child<QLineEdit>("remarksEdit");
    // The pen is the field's first action. value(0) gives null for a field without actions, which
    // the assertion catches before the pen is used.
    QAction *pen = remark->actions().value(0);
    ASSERT_NE(pen, nullptr);
    // The pen starts the editing and hides meanwhile; Return ends the editing and brings it back.
    pen->trigger();
    EXPECT_FALSE(pen->isVisible());

    remark->clear();
    remark->setFocus();
    QTest::keyClick(remark, Qt::Key_Return);
    EXPECT_EQ(remark->text(), QStringLiteral("remark Name"));
    EXPECT_TRUE(pen->isVisible());
    // A click on the button would have sent the add and left it disabled, as in the stranger's
    // case above.
    EXPECT_TRUE(child<QPushButton>("addBookButton")->isEnabled()) << "Return clicks no button";
}

TEST_F(FindNewFriendTest, HeadPhotoIsFetchedAndALateOneGivesTheGenericPicture)
{
    WebApiPeer peer;
    ASSERT_TRUE(peer.start());
    // One plain colour, so that scaling to the label's size cannot change the pixel compared
    // below.
    QImage photo(32, 32, QImage::Format_RGB32);
    photo.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    peer.setAnswer("/head/lin.png", WebAnswer::raw(200, png.toStdString(), "image/png"));
    peer.setAnswer("/head/slow.png",
                   WebAnswer::raw(200, png.toStdString(), "image/png").late(std::chrono::seconds(20)));
    // Far below the 20 seconds of the slow answer, so that fetch must run into the time-out.
    WidgetTimings::instance().pictureFetchTimeoutMs = 300;

    auto *head = child<QLabel>("headPicLabel");
    const QString base = QString::fromStdString(peer.baseUrl());
    dialog.Slots_response_searchFriend(user(QStringLiteral("u-9"), 1, base + QStringLiteral("/head/lin.png")));
    // Checked without waiting: the slot returns only when the picture has been fetched and set.
    ASSERT_FALSE(head->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(head->pixmap(Qt::ReturnByValue).size(), head->size());
    EXPECT_EQ(head->pixmap(Qt::ReturnByValue).toImage().pixelColor(5, 5), QColor(Qt::green));

    QElapsedTimer clock;
    clock.start();
    dialog.Slots_response_searchFriend(user(QStringLiteral("u-9"), 1, base + QStringLiteral("/head/slow.png")));
    // The limit lies between the 300 ms time-out and the 20 s answer, so passing it shows that the
    // fetch was given up and not waited out.
    EXPECT_LT(clock.elapsed(), 10000);
    // Scaled with the same mode and transformation as the expected label picture, so that the two
    // images can be compared pixel by pixel.
    const QImage generic = QPixmap(QString::fromLatin1(kFetchFailedPicture))
                               .scaled(head->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .toImage();
    EXPECT_EQ(head->pixmap(Qt::ReturnByValue).toImage(), generic);
}

} // namespace
