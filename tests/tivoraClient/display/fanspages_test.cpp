// The fans and followings pages in the real client QML under X, logged in through the peers: the contacts page's
// followings-and-fans anchor offers both lists, each opens in the container with the rows the web API gave,
// sorted by name, names shown as plain text and cut at the right end.

#include "../contact_engine_fixture.h"
#include "contactshost.h"
#include "fansforwardanswers.h"
#include "quickitems.h"

#include "app/qmlregistration.h"
#include "fansattention/fansattentionservice.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <atomic>
#include <memory>

using namespace contacttest;
using tivora::test::clickItem;
using tivora::test::findAll;
using tivora::test::findItem;
using tivora::test::waitUntil;

namespace {

const char kLongName[] = "An extraordinarily long display name that cannot fit beside the picture and the box at all";

class FansPages : public ContactEngineFixture
{
protected:
    static void SetUpTestSuite()
    {
        ClientQml::initQmlResources();
        ClientQml::registerTypes();
    }

    void scriptLogin() override
    {
        // Fans and followings by the list type the request asks for; the second fans answer differs.
        web.setResponder(tivora::peers::kFansAttentionListPath, [this](const tivora::peers::HttpRequestRecord &r) {
            if (jsonOf(r.body)["type"].asInt() == 2)
                return tivora::peers::fansAttentionAnswer({{31, "Kim", ""}, {32, "<b>bold</b>", ""}});
            if (++m_fansAnswers == 1)
                return tivora::peers::fansAttentionAnswer({{11, "Zoe", ""}, {12, "adam", ""}, {13, "Bob", ""}});
            return tivora::peers::fansAttentionAnswer(
                {{11, "Zoe", ""}, {12, "adam", ""}, {13, "Bob", ""}, {14, kLongName, "missing.png"}});
        });
    }

    // The names the shown rows carry, top to bottom.
    QStringList shownNames(QQuickWindow *window) const
    {
        QList<QQuickItem *> names;
        findAll(window->contentItem(), QStringLiteral("fansItemName"), names);
        std::sort(names.begin(), names.end(),
                  [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({}).y() < b->mapToScene({}).y(); });
        QStringList texts;
        for (QQuickItem *name : names)
            texts << name->property("text").toString();
        return texts;
    }

    // Opens the anchor's menu with a click and picks one of its entries.
    void openFromAnchor(QQuickWindow *window, const char *entry, const char *menuScreenshot = nullptr)
    {
        QQuickItem *anchor = findItem(window->contentItem(), QStringLiteral("contactAnchor1"));
        ASSERT_NE(anchor, nullptr);
        clickItem(window, anchor);
        QQuickItem *item = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            item = findItem(window->contentItem(), QString::fromLatin1(entry));
            return item != nullptr && item->isVisible() && item->width() > 0;
        })) << entry;
        ASSERT_TRUE(tivora::test::waitPopupOpened(item)) << "the menu opens";
        if (menuScreenshot) {
            EXPECT_TRUE(tivora::test::saveScreenshot(window, QString::fromLatin1(menuScreenshot)));
        }
        clickItem(window, item);
    }

    std::atomic<int> m_fansAnswers{0};
};

} // namespace

TEST_F(FansPages, TheAnchorOpensTheFansAndTheFollowingsPages)
{
    QQmlEngine engine;
    std::unique_ptr<QObject> object;
    QQuickWindow *window =
        tivora::test::showWindow(engine, object, "qrc:/test/FansHost.qml", tivora::test::kContactsHost);
    ASSERT_NE(window, nullptr);

    // "我的粉丝": the fans in name order (code units: upper case first).
    openFromAnchor(window, "contactMenuFans", "contacts-fans-menu.png");
    ASSERT_TRUE(waitUntil([&] {
        return shownNames(window) == QStringList({"Bob", "Zoe", "adam"});
    })) << shownNames(window).join(',').toStdString();
    auto *title = findItem(window->contentItem(), QStringLiteral("funsListPageTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), "我的粉丝");
    auto *button = findItem(window->contentItem(), QStringLiteral("fansItemButtonText"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->property("text").toString(), "相互关注");
    EXPECT_EQ(requestsOf(tivora::peers::kFansAttentionListPath), 1u);
    EXPECT_TRUE(tivora::test::saveScreenshot(window, "fans-page.png"));

    // Opened again: a second request, and the page shows the later answer, the long name cut at its end.
    openFromAnchor(window, "contactMenuFans");
    ASSERT_TRUE(waitUntil([&] { return shownNames(window).size() == 4; }))
        << shownNames(window).join(',').toStdString();
    EXPECT_EQ(requestsOf(tivora::peers::kFansAttentionListPath), 2u);
    const QString cut = shownNames(window).at(0);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_TRUE(QString::fromLatin1(kLongName).startsWith(cut.left(cut.size() - 1)));
    QList<QQuickItem *> rows;
    findAll(window->contentItem(), QStringLiteral("fansListItem"), rows);
    ASSERT_EQ(rows.size(), 4);
    for (QQuickItem *row : rows) {
        // The picture itself is drawn through its rounded mask, so it is searched among hidden items too.
        QQuickItem *photo = findItem(row, QStringLiteral("fansItemPhoto"));
        ASSERT_NE(photo, nullptr);
        EXPECT_TRUE(waitUntil([&] { return photo->property("status").toInt() == 1; }))
            << photo->property("source").toString().toStdString() << ": every picture shows, or the default head";
    }
    EXPECT_TRUE(tivora::test::saveScreenshot(window, "fans-page-again.png"));

    // "我的关注": the followings, a name shown as its own text rather than as markup.
    openFromAnchor(window, "contactMenuAttention");
    ASSERT_TRUE(waitUntil([&] {
        return shownNames(window) == QStringList({"<b>bold</b>", "Kim"});
    })) << shownNames(window).join(',').toStdString();
    EXPECT_EQ(findItem(window->contentItem(), QStringLiteral("funsListPageTitle")), nullptr) << "one page at a time";
    auto *attentionTitle = findItem(window->contentItem(), QStringLiteral("attentionListPageTitle"));
    ASSERT_NE(attentionTitle, nullptr);
    EXPECT_EQ(attentionTitle->property("text").toString(), "我的关注");
    QList<QQuickItem *> names;
    findAll(window->contentItem(), QStringLiteral("fansItemName"), names);
    for (QQuickItem *name : names)
        EXPECT_EQ(name->property("textFormat").toInt(), 0) << "Text.PlainText";
    EXPECT_TRUE(FansAttentionService::instance()->isAttention(31));
    EXPECT_TRUE(tivora::test::saveScreenshot(window, "followings-page.png"));
}
