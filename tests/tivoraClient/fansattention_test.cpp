// The fans and followings lists and the contents of merged forwards, with the real engine logged in against the
// web API peer and merged-forward media on the object-storage peer.

#include "contact_engine_fixture.h"

#include "fansattention/fansattentionservice.h"
#include "models/fansitemmodel.h"

#include "fansforwardanswers.h"
#include "objectstoragepeer.h"

#include "task/jobdispatchservice.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <map>
#include <set>

using namespace contacttest;
using tivora::peers::FansEntry;
using tivora::peers::WebAnswer;
using tivora::test::waitUntil;

namespace {

// Written to the server.ini as appSecret and used again in the list test, where the expected
// signature is the MD5 of the request's timeStamp header followed by this text. Both uses must
// stay on the one constant.
const char kSecret[] = "fans-secret";
const char kToken[] = "tok-7";
// Last path segment of fileServerUrl and the bucket the test objects are put into, which is why
// the expected storage paths begin with "/tivora/".
const char kBucket[] = "tivora";
const char kUserInfoPath[] = "/v3/account/getUserStandardInfo";

// Names in row order, so comparing the result checks the sorting as well as the content.
QStringList namesOf(const FansItemModel *model)
{
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->data(model->index(row), FansItemModel::UserNameRole).toString();
    return names;
}

// Lets every HTTP task end and its queued answer reach the service.
void settleRequests()
{
    // A fatal assertion in a helper only leaves the helper. On a timeout the calling test goes on
    // with its next line, and the failure is still recorded.
    ASSERT_TRUE(waitUntil(
        [] { return JobDispatchService::instance()->getRunningTaskCount(QStringLiteral("Task-HttpRequest")) == 0; }));
    // A finished task may have left its answer queued for this thread. Several passes are made
    // because handling one event can post another one.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Lowercase hex of the text's UTF-8 bytes. It serves two unrelated expectations: the signature
// header and the name of a conversation's media folder.
std::string md5Hex(const QString &text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toStdString();
}

// One element of "imageArray". In the expectations below, an entry of type 3 gives the thumbnail
// path, while types 1 and 2 both compete for the picture's own path.
Json::Value imageEntry(int type, const std::string &url)
{
    Json::Value entry(Json::objectValue);
    entry["type"] = type;
    entry["url"] = url;
    return entry;
}

// Also the base of the other content builders, which start from an empty "text" and add their own
// keys.
Json::Value textContent(const std::string &text)
{
    Json::Value content(Json::objectValue);
    content["text"] = text;
    return content;
}

// An image's content: its "fileName" (none when empty) and its "imageArray" entries as (type, url).
Json::Value imageContent(const std::string &fileName, const std::vector<std::pair<int, std::string>> &entries)
{
    Json::Value content = textContent("");
    // The key is left out rather than set to an empty text, so a record can be tested that has
    // nothing but its urls to name a file from.
    if (!fileName.empty())
        content["fileName"] = fileName;
    // Set before the loop so that the key holds an array even when no entries are given.
    content["imageArray"] = Json::Value(Json::arrayValue);
    for (const auto &[type, url] : entries)
        content["imageArray"].append(imageEntry(type, url));
    return content;
}

// The video and its cover have separate urls, but only the video gets a file name. The cover's
// local name is therefore expected to come from the end of thumbUrl.
Json::Value videoContent(const std::string &fileName, const std::string &videoUrl, const std::string &thumbUrl)
{
    Json::Value content = textContent("");
    content["fileName"] = fileName;
    content["videoUrl"] = videoUrl;
    content["thumbUrl"] = thumbUrl;
    return content;
}

// The emitted records by message id.
std::map<QString, QJsonObject> byMsgId(const QJsonArray &records)
{
    // A repeated id overwrites the earlier record and would go unnoticed in this map, so a test
    // that cares about the number of records has to count them in the array.
    std::map<QString, QJsonObject> found;
    for (const QJsonValue &value : records)
        found[value.toObject().value("msgId").toString()] = value.toObject();
    return found;
}

// Adds an object-storage peer, a configured account and one known contact to the contact engine
// fixture. Tests script an answer, trigger the request through answerFans or forward, and look at
// the models, the emitted records or the storage peer's request log once the HTTP tasks have
// settled.
class FansAndForwards : public ContactEngineFixture
{
protected:
    void SetUp() override
    {
        // The storage peer starts first because its base url is written into the configuration
        // below. The web peer's port and the sandbox folder are read only after the base SetUp has
        // run.
        ASSERT_TRUE(storage.start());
        ContactEngineFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so without this
        // check the code below would run on a half-built fixture.
        if (HasFatalFailure())
            return;

        // The deployment's storage base and signing secret, the signed-in user with a token.
        const QString serverIni = sandbox.home + QStringLiteral("/server.ini");
        QFile ini(serverIni);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The port fills %1 by itself. The remaining three values are then filled in by a single
        // call, so a percent sign followed by a digit inside one of them is not taken for another
        // placeholder.
        ini.write(QStringLiteral("[Server]\napiHost=127.0.0.1:%1\nfileServerUrl=%2/%3\nappSecret=%4\n")
                      .arg(web.port())
                      .arg(QString::fromStdString(storage.baseUrl()), QLatin1String(kBucket), QLatin1String(kSecret))
                      .toUtf8());
        // Closing flushes the buffered text, so the file is complete on disk before the
        // configuration is initialised.
        ini.close();
        TivoraInfrastructure::instance()->initGlobalConfig();
        // These values come back in the expectations: the id as "userId" in the list request and
        // inside conversation ids such as "0_me_u2", the name and photo as the sender of the
        // user's own messages, the token as a request header.
        Account account;
        account.userId = QString::fromLatin1(kOwnId);
        account.userName = QStringLiteral("Me");
        account.userPhoto = QStringLiteral("me.png");
        account.token = QString::fromLatin1(kToken);
        TivoraInfrastructure::instance()->setCurrentAccount(account);

        // The contact list is filled asynchronously. Tests expect the sender name "Bob" for u2, so
        // none may begin before that contact can be found.
        service->getContactList();
        ASSERT_TRUE(waitUntil([&] { return service->getContactDetail(QStringLiteral("u2")) != nullptr; }));
        fans = FansAttentionService::instance();
    }

    void TearDown() override
    {
        // Reverse of SetUp: the storage peer stops only after the base fixture has been torn down.
        ContactEngineFixture::TearDown();
        storage.stop();
    }

    void scriptLogin() override
    {
        // u2 is the only friend in the answer. The ids x8 and x9 used as senders further down are
        // thus no contacts, which the tests of unknown senders depend on.
        Json::Value friends(Json::arrayValue);
        friends.append(syncEntry("u2", "Bob", "", "friendType", "p-u2"));
        web.setAnswer("/v3/friendship/syncFriendList", syncPage(friends));
    }

    // Asks for the fans list answered with answer and returns once that answer was handled.
    void answerFans(WebAnswer answer, FansAttentionService::ItemType type = FansAttentionService::Fans)
    {
        // The answer has to be in place before the request is made. It stays set for that path
        // until the next setAnswer replaces it.
        web.setAnswer(tivora::peers::kFansAttentionListPath, std::move(answer));
        // The peer's log keeps growing over a test, so the wait compares with the count taken just
        // before instead of a fixed number. A logged request does not mean a handled reply;
        // settleRequests covers that second half.
        const std::size_t before = requestsOf(tivora::peers::kFansAttentionListPath);
        fans->requestFansAttentionList(type);
        ASSERT_TRUE(waitUntil([&] { return requestsOf(tivora::peers::kFansAttentionListPath) == before + 1; }));
        settleRequests();
    }

    // Asks for a merged forward answered with answer and returns the records it emitted (none on a failure).
    std::vector<QJsonArray> forward(WebAnswer answer, bool group = false)
    {
        const char *path = group ? tivora::peers::kTransmitGroupMsgPath : tivora::peers::kTransmitMsgPath;
        web.setAnswer(path, std::move(answer));
        // Connected before the request goes out so that no emission is missed. Each emission
        // becomes one element of the result, which lets callers tell no signal (an empty vector)
        // from a signal with no records (one empty array).
        QSignalSpy emitted(fans, &FansAttentionService::signalMergerMsg);
        const std::size_t before = requestsOf(path);
        if (group)
            fans->getTransmitGroupMsg(42);
        else
            fans->getTransmitMsg(42);
        // Has to be EXPECT: GoogleTest's fatal assertions return without a value and do not
        // compile in a function that returns one.
        EXPECT_TRUE(waitUntil([&] { return requestsOf(path) == before + 1; }));
        settleRequests();
        std::vector<QJsonArray> records;
        for (const QList<QVariant> &args : emitted)
            records.push_back(args.at(0).toJsonArray());
        return records;
    }

    // The per-conversation media folder of the one-to-one conversation with u2.
    static QString folderOf(const QString &accountFolder, const QString &key = QStringLiteral("0_me_u2"))
    {
        // The conversation id is hashed, so the folder is always 32 hex digits. Group
        // conversations pass a key of their own, such as "1_me_u2", and so get a different folder
        // for the same partner.
        return accountFolder + QLatin1Char('/') + QString::fromStdString(md5Hex(key));
    }

    // A multiset keeps duplicates, so an object fetched twice fails the comparison, while the
    // order in which parallel downloads arrive does not matter.
    std::multiset<std::string> storageGets() const
    {
        std::multiset<std::string> paths;
        for (const auto &request : storage.requests())
            if (request.method == "GET")
                paths.insert(request.path);
        return paths;
    }

    tivora::peers::ObjectStoragePeer storage;
    // The shared service instance, not owned by the fixture. It is set as the last step of SetUp;
    // after a fatal failure there GoogleTest skips the test body, so no test sees the null.
    FansAttentionService *fans = nullptr;
};

} // namespace

// --- the list model -----------------------------------------------------------------------------------------------

TEST(FansItemModel, RowsAreSortedByCodeUnitsAndAnEqualNameGoesFirst)
{
    // The order is by character code, not by alphabet: "B" (0x42) comes before "Z" (0x5A), and
    // both come before "a" (0x61). A locale-aware or case-insensitive sort would put "adam" first.
    FansItemModel model;
    model.append(1, "Zoe", "z.png");
    model.append(2, "adam", "a.png");
    model.append(3, "Bob", "b.png");
    EXPECT_EQ(namesOf(&model), (QStringList{"Bob", "Zoe", "adam"}));
    model.append(4, "Bob", "b2.png");
    ASSERT_EQ(namesOf(&model), (QStringList{"Bob", "Bob", "Zoe", "adam"}));
    EXPECT_EQ(model.data(model.index(0), FansItemModel::UserIdRole).toInt(), 4) << "the newer Bob first";
    EXPECT_EQ(model.data(model.index(0), FansItemModel::UserPhotoRole).toString(), "b2.png");
    EXPECT_TRUE(model.contains(2));
    EXPECT_FALSE(model.contains(9));

    // The numbers are checked as literals because they are part of what views see: 256 is
    // Qt::UserRole, while 0 and 1 are the values of Qt's display and decoration roles.
    const QHash<int, QByteArray> roles = model.roleNames();
    EXPECT_EQ(roles.value(256), "userId");
    EXPECT_EQ(roles.value(0), "userName");
    EXPECT_EQ(roles.value(1), "userPhoto");
    // Role 2 is not among the three offered, and row 4 is one past the end of four rows. Both must
    // give an invalid QVariant instead of a default value.
    EXPECT_FALSE(model.data(model.index(0), 2).isValid());
    EXPECT_FALSE(model.data(model.index(4), FansItemModel::UserNameRole).isValid());
}

TEST(FansItemModel, ChangesOutsideTheRowsEmitNothingAndSetKeepsThePlace)
{
    FansItemModel model;
    model.append(1, "Zoe", "");
    model.append(2, "adam", "");
    model.append(3, "Bob", "");
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // With three rows the valid range is 0 to 2. The calls try a negative row and one beyond the
    // end for both methods; remove(3) is the exact boundary.
    model.set(5, 9, "X", "");
    model.set(-1, 9, "X", "");
    model.remove(-1);
    model.remove(3);
    EXPECT_EQ(changed.count() + removed.count() + inserted.count(), 0);
    EXPECT_EQ(namesOf(&model), (QStringList{"Bob", "Zoe", "adam"}));

    model.set(0, 7, "zz", "p");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), 0);
    EXPECT_EQ(changed.first().at(1).toModelIndex().row(), 0);
    // The vectors are compared in order, so the roles must be announced as id, name, photo.
    EXPECT_EQ(changed.first().at(2).value<QVector<int>>(), (QVector<int>{256, 0, 1}));
    EXPECT_EQ(namesOf(&model), (QStringList{"zz", "Zoe", "adam"})) << "set does not sort again";

    model.remove(1);
    EXPECT_EQ(namesOf(&model), (QStringList{"zz", "adam"}));
    model.clear();
    // One signal from remove(1) and one from clear(), which takes out both remaining rows in a
    // single removal.
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(model.rowCount(), 0);
    model.clear();
    EXPECT_EQ(removed.count(), 2) << "an empty model emits nothing";
}

// --- the fans and followings service ------------------------------------------------------------------------------

TEST_F(FansAndForwards, TheListRequestIsSignedAndItsReplyFillsTheSortedModel)
{
    answerFans(tivora::peers::fansAttentionAnswer({{11, "Zoe", "z.png"}, {12, "adam", ""}, {13, "Bob", "b.png"}}));
    EXPECT_EQ(namesOf(fans->getFansItemModel()), (QStringList{"Bob", "Zoe", "adam"}));
    EXPECT_EQ(fans->getFansItemModel()->data(fans->getFansItemModel()->index(0), FansItemModel::UserIdRole), 13);
    EXPECT_EQ(fans->getFansItemModel()->data(fans->getFansItemModel()->index(0), FansItemModel::UserPhotoRole),
              "b.png");
    EXPECT_EQ(fans->getAttentionItemModel()->rowCount(), 0);
    EXPECT_FALSE(fans->isAttention(13)) << "no followings reply yet";

    std::vector<tivora::peers::HttpRequestRecord> requests;
    // The peer also logs the requests made while logging in, so the list request has to be picked
    // out by its path.
    for (const auto &request : web.requests())
        if (request.path == tivora::peers::kFansAttentionListPath)
            requests.push_back(request);
    ASSERT_EQ(requests.size(), 1u);
    const auto &request = requests.front();
    EXPECT_EQ(request.method, "POST");
    // Compared as text: four-space indentation, keys in alphabetical order and the final newline
    // all count. Switching the JSON writer or its settings breaks this line even if the values
    // stay the same. Type 1 is the fans list; the followings request below carries type 2.
    EXPECT_EQ(request.body, "{\n    \"max\": 100,\n    \"min\": 1,\n    \"type\": 1,\n    \"userId\": \"me\"\n}\n");
    EXPECT_EQ(request.header("token"), kToken);
    const std::string stamp = request.header("timeStamp");
    // The stamp is in seconds since the epoch. A minute of tolerance absorbs a slow run but still
    // catches a stamp in milliseconds.
    EXPECT_LE(std::llabs(std::stoll(stamp) - QDateTime::currentSecsSinceEpoch()), 60) << stamp;
    // Recomputed from the stamp actually sent, since the test cannot know it beforehand. The order
    // matters: stamp first, secret after it, with nothing in between.
    EXPECT_EQ(request.header("signature"), md5Hex(QString::fromStdString(stamp) + kSecret));

    // The followings list is a model of its own and isAttention answers from it only.
    answerFans(tivora::peers::fansAttentionAnswer({{21, "Kim", ""}, {22, "x", ""}}), FansAttentionService::Attention);
    EXPECT_EQ(namesOf(fans->getAttentionItemModel()), (QStringList{"Kim", "x"}));
    EXPECT_TRUE(fans->isAttention(21));
    EXPECT_FALSE(fans->isAttention(13));
    EXPECT_EQ(namesOf(fans->getFansItemModel()), (QStringList{"Bob", "Zoe", "adam"}));
    EXPECT_NE(web.requests().back().body.find("\"type\": 2"), std::string::npos);
}

TEST_F(FansAndForwards, AFailedListReplyKeepsTheRowsAndAnEmptyOneEmptiesThem)
{
    answerFans(tivora::peers::fansAttentionAnswer({{11, "Zoe", ""}, {12, "adam", ""}, {13, "Bob", ""}}));
    ASSERT_EQ(fans->getFansItemModel()->rowCount(), 3);
    // The names alone would not show a model that was emptied and refilled with the same rows; the
    // removal count does.
    QSignalSpy removed(fans->getFansItemModel(), &QAbstractItemModel::rowsRemoved);
    const struct
    {
        const char *what;
        WebAnswer answer;
    } cases[] = {{"code 1", tivora::peers::fansAttentionAnswer({{5, "Eve", ""}}, 1)},
                 {"not JSON", WebAnswer::notJson()},
                 {"a JSON array", WebAnswer::raw(200, R"([{"code":0}])")},
                 {"an HTTP error", WebAnswer::errorPage(500)}};
    // Each answer fails for a different reason. The one with code 1 carries a proper row, "Eve",
    // which must be ignored because of the code, and the array does contain code 0 but is not an
    // object at the top level.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        answerFans(c.answer);
        EXPECT_EQ(namesOf(fans->getFansItemModel()), (QStringList{"Bob", "Zoe", "adam"}));
        EXPECT_EQ(removed.count(), 0);
    }

    // An item whose id is text gets the id 0; an empty list empties the model.
    answerFans(WebAnswer::raw(200, R"({"code":0,"items":[{"userId":"31","userName":"Text","photo":""}]})"));
    // A successful reply replaces the earlier rows instead of adding to them: the three names are
    // gone and only "Text" is left.
    ASSERT_EQ(namesOf(fans->getFansItemModel()), QStringList{"Text"});
    EXPECT_EQ(fans->getFansItemModel()->data(fans->getFansItemModel()->index(0), FansItemModel::UserIdRole), 0);
    answerFans(tivora::peers::fansAttentionAnswer({}));
    EXPECT_EQ(fans->getFansItemModel()->rowCount(), 0);
}

TEST_F(FansAndForwards, LogoutEmptiesBothListsAndEmptyListsEmitNothing)
{
    QSignalSpy fansRemoved(fans->getFansItemModel(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy attentionRemoved(fans->getAttentionItemModel(), &QAbstractItemModel::rowsRemoved);
    // Logs out while both lists are still empty, so that the counts of 1 further down can only
    // come from the second logout.
    fans->slot_logout();
    EXPECT_EQ(fansRemoved.count() + attentionRemoved.count(), 0);

    answerFans(tivora::peers::fansAttentionAnswer({{11, "Zoe", ""}, {12, "adam", ""}}));
    answerFans(tivora::peers::fansAttentionAnswer({{21, "Kim", ""}}), FansAttentionService::Attention);
    fans->slot_logout();
    // Two fans were listed, but emptying the model is one removal of a range, hence one signal.
    EXPECT_EQ(fansRemoved.count(), 1);
    EXPECT_EQ(attentionRemoved.count(), 1);
    EXPECT_EQ(fans->getFansItemModel()->rowCount() + fans->getAttentionItemModel()->rowCount(), 0);
    EXPECT_FALSE(fans->isAttention(21));
}

// --- merged forwards ------------------------------------------------------------------------------------------------

TEST_F(FansAndForwards, OneToOneRecordsCarryTheirKindsAndSenders)
{
    // Set up before the forward because unknown senders are looked up while its records are built.
    // Every lookup gets this same answer, including the one for x8, although it names x9 only.
    web.setAnswer(kUserInfoPath,
                  WebAnswer::envelope(0, "", jsonOf(R"([{"userId":"x9","userName":"Xena","userPhoto":"xp"}])")));
    using tivora::peers::transmitItem;
    Json::Value items(Json::arrayValue);
    Json::Value contactText = transmitItem("t1", "u2", "me", 0, 0, 1, textContent("hello <b>x</b>"));
    // Here the time is sent as text, while the other items have it as a number. The record must
    // still carry it as the number 1700000000123.
    contactText["msgTime"] = "1700000000123";
    items.append(contactText);
    items.append(transmitItem("t2", "me", "u2", 1700000001000, 0, 1, textContent("mine")));
    items.append(transmitItem("t3", "x9", "me", 1700000002000, 0, 1, textContent("who")));
    Json::Value typing = textContent("");
    // Of the two items with kind 8, this one must disappear from the records. The next one, with
    // another command, must stay, so the kind alone does not decide.
    typing["ext"]["command"] = "InPutting";
    items.append(transmitItem("c1", "u2", "me", 1700000003000, 0, 8, typing));
    Json::Value login = textContent("");
    login["ext"]["command"] = "pcLoginOut";
    items.append(transmitItem("c2", "u2", "me", 1700000003000, 0, 8, login));
    Json::Value gif = textContent("");
    // Turns the expected kind of this image from 4 into 14.
    gif["imageFormat"] = 2;
    items.append(transmitItem("g1", "x8", "me", 1700000004000, 0, 4, gif));
    items.append(transmitItem("v1", "u2", "me", 1700000005000, 0, 3, textContent("voice")));
    Json::Value bare = transmitItem("e1", "u2", "me", 1700000006000, 0, 1, textContent("gone"));
    // Without any body entry the record is still emitted, but with kind 0 and no content.
    bare["msgBody"] = Json::Value(Json::arrayValue);
    items.append(bare);

    // Kind 255: later rules replace earlier ones, "contains" is case-sensitive.
    const struct
    {
        const char *msgId;
        const char *data;
        const char *command;
        int kind;
    } custom[] = {{"k1", R"({"avType":3})", "", 15},
                  {"k2", R"({"avType":0})", "", 255},
                  {"k3", R"({"avType":3,"failedBusiness":1})", "", 11},
                  {"k4", R"({"avType":3})", "userCard", 256},
                  {"k5", "{}", "a-pcLogin", 8},
                  {"k6", "{}", "MergerMultiMsg", 16},
                  {"k7", "{}", "avGroupCard", 17},
                  {"k8", "{}", "webLinkCard", 257},
                  {"k9", "{}", "usercard", 255},
                  {"k10", "{}", "pcLogin userCard", 256}};
    // Examples of the order: k3 has avType 3, which alone gives 15, but failedBusiness turns it
    // into 11. k4 also starts at 15 and ends at 256 because of its command. k10 contains both
    // "pcLogin" (8) and "userCard" (256), and the later rule wins. k5 shows that a match may sit
    // anywhere in the command, k9 that "usercard" matches nothing and leaves 255.
    for (const auto &c : custom) {
        Json::Value content = textContent("");
        content["data"] = jsonOf(c.data);
        // An empty command leaves "ext" out completely instead of sending an empty text.
        if (*c.command)
            content["ext"]["command"] = c.command;
        items.append(transmitItem(c.msgId, "u2", "me", 1700000007000, 0, 255, content));
    }

    QSignalSpy profiles(ConversationService::instance(), &ConversationService::sigUpdateMemeberInfo);
    // Where the profiles are told: a receiver called directly (as the spy is) runs on that thread.
    std::atomic<QThread *> toldOn{nullptr};
    // Serves as the context of the connection. It is declared after toldOn and so destroyed first,
    // which cuts the connection before the captured variable goes away. The direct connection
    // matters: a queued one would run the lambda on the receiver's thread and hide where the
    // signal was emitted.
    QObject receiver;
    QObject::connect(
        ConversationService::instance(), &ConversationService::sigUpdateMemeberInfo, &receiver,
        [&toldOn] { toldOn = QThread::currentThread(); }, Qt::DirectConnection);
    const std::size_t lookupsBefore = requestsOf(kUserInfoPath);
    const auto emitted = forward(tivora::peers::transmitAnswer(items));
    ASSERT_EQ(emitted.size(), 1u);
    const QJsonArray records = emitted.front();
    // Eight single items plus ten custom ones make 18, of which 17 must come out.
    ASSERT_EQ(records.size(), static_cast<int>(items.size()) - 1) << "only the typing notice is left out";
    EXPECT_EQ(records.at(0).toObject().value("msgId").toString(), "t1") << "reply order";
    // In the reply c2 is at index 4; it moves up to 3 because c1 before it was dropped.
    EXPECT_EQ(records.at(3).toObject().value("msgId").toString(), "c2");
    const auto found = byMsgId(records);
    EXPECT_EQ(found.count("c1"), 0u);

    const QJsonObject contact = found.at("t1");
    EXPECT_EQ(contact.value("senderName").toString(), "Bob");
    EXPECT_EQ(contact.value("senderPhoto").toString(), "p-u2");
    EXPECT_EQ(contact.value("msgContent").toString(), "hello <b>x</b>");
    EXPECT_EQ(contact.value("msgTime").toDouble(), 1700000000123.0);
    // Both sides are formatted in local time, so the check holds in whatever time zone the test
    // runs.
    EXPECT_EQ(contact.value("msgTimeFormatted").toString(),
              QDateTime::fromMSecsSinceEpoch(1700000000123).toString("yyyy-MM-dd hh:mm:ss"));
    EXPECT_EQ(contact.value("conversationId").toString(), "0_me_u2");
    EXPECT_EQ(contact.value("from").toString(), "u2");
    EXPECT_EQ(contact.value("to").toString(), "me");
    EXPECT_EQ(contact.value("localMsgId").toString(), "t1");
    EXPECT_EQ(contact.value("msgState").toInt(), 2);
    EXPECT_EQ(contact.value("chatMode").toInt(), 0);
    EXPECT_TRUE(contact.value("isReaded").toBool());
    EXPECT_TRUE(contact.value("isShowMsgTimeFormatted").toBool());
    EXPECT_FALSE(contact.value("isSyncMsg").toBool());
    EXPECT_EQ(contact.value("msgBody").toArray().size(), 1);
    EXPECT_EQ(contact.value("localFilePath").toString(), "");

    const QJsonObject own = found.at("t2");
    EXPECT_EQ(own.value("senderName").toString(), "Me");
    EXPECT_EQ(own.value("senderPhoto").toString(), "me.png");
    EXPECT_FALSE(own.value("isSelfMsg").toBool());
    // A message sent to u2 and one received from u2 belong to the same conversation: the id is
    // built from the chat mode, the own id and the partner, not from sender and receiver.
    EXPECT_EQ(own.value("conversationId").toString(), "0_me_u2");

    // Both are emitted with an empty name at once instead of waiting for the lookup. The profile
    // follows later through the signal checked at the end.
    for (const char *unknown : {"t3", "g1"}) {
        EXPECT_EQ(found.at(unknown).value("senderName").toString(), "") << unknown;
        EXPECT_EQ(found.at(unknown).value("senderPhoto").toString(), "") << unknown;
    }
    EXPECT_EQ(found.at("t3").value("conversationId").toString(), "0_me_x9");
    EXPECT_EQ(found.at("g1").value("msgType").toInt(), 14);
    EXPECT_EQ(found.at("c2").value("msgType").toInt(), 8);
    EXPECT_EQ(found.at("v1").value("msgType").toInt(), 3);
    EXPECT_EQ(found.at("e1").value("msgType").toInt(), 0);
    EXPECT_EQ(found.at("e1").value("msgContent").toString(), "");
    for (const auto &c : custom)
        EXPECT_EQ(found.at(c.msgId).value("msgType").toInt(), c.kind) << c.msgId;

    // One profile request per unknown sender; its answer reaches the shown rows through the conversation service.
    ASSERT_TRUE(waitUntil([&] { return requestsOf(kUserInfoPath) == lookupsBefore + 2; }));
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(profiles.begin(), profiles.end(),
                           [](const QList<QVariant> &args) { return args.at(1).toString() == "x9"; });
    }));
    const auto x9 = std::find_if(profiles.begin(), profiles.end(),
                                 [](const QList<QVariant> &args) { return args.at(1).toString() == "x9"; });
    EXPECT_EQ(x9->at(0).toString(), "");
    EXPECT_EQ(x9->at(2).toString(), "Xena");
    EXPECT_EQ(x9->at(3).toString(), "xp");
    // Counted again after the answers were handled, so that a repeated lookup set off by an answer
    // would show.
    EXPECT_EQ(requestsOf(kUserInfoPath), lookupsBefore + 2);
    EXPECT_EQ(toldOn.load(), QCoreApplication::instance()->thread()) << "the profiles are told on the GUI thread";
}

TEST_F(FansAndForwards, GroupRecordsShowStorageUrlsAndTakeUnknownSendersFromTheGroup)
{
    // The group's id is deliberately the same as the sender id of i1. In a group forward, a sender
    // that is no contact takes its name and photo from the group stored under that id.
    QJsonObject group;
    group.insert("groupId", "x9");
    group.insert("groupName", "Team");
    group.insert("groupPhoto", "team.png");
    ConversationService::instance()->slot_createGroupInfo(QStringLiteral("1_me_x9"), group);

    using tivora::peers::transmitItem;
    // The entries are out of numeric order on purpose. Types 1 and 2 both set the picture's path,
    // and 2 comes last, so "l.jpg" is expected; type 3 sets only the thumbnail.
    const Json::Value image =
        imageContent("pic.jpg", {{3, "10000/Chat/s.jpg"}, {1, "10000/Chat/b.jpg"}, {2, "10000/Chat/l.jpg"}});
    const Json::Value video = videoContent("clip.mp4", "10000/Chat/v.mp4", "10000/Chat/v.jpg");
    Json::Value items(Json::arrayValue);
    items.append(transmitItem("i1", "x9", "g7", 1700000000000, 1, 4, image));
    items.append(transmitItem("v1", "u2", "g7", 1700000000000, 1, 6, video));

    const std::size_t lookupsBefore = requestsOf(kUserInfoPath);
    const auto emitted = forward(tivora::peers::transmitAnswer(items), true);
    ASSERT_EQ(emitted.size(), 1u);
    const auto found = byMsgId(emitted.front());
    // Images of a group forward are shown straight from storage: "10000/Chat/l.jpg" loses its
    // first segment and is put behind the storage base and bucket.
    const QString base = QString::fromStdString(storage.baseUrl()) + "/tivora/";
    const QJsonObject shown = found.at("i1");
    EXPECT_EQ(shown.value("senderName").toString(), "Team");
    EXPECT_EQ(shown.value("senderPhoto").toString(), "team.png");
    EXPECT_EQ(shown.value("localFilePath").toString(), base + "Chat/l.jpg") << "the later entry wins";
    EXPECT_EQ(shown.value("thumbnailFilePath").toString(), base + "Chat/s.jpg");
    EXPECT_EQ(shown.value("conversationId").toString(), "1_me_x9");

    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    const QJsonObject clip = found.at("v1");
    EXPECT_EQ(clip.value("senderName").toString(), "Bob");
    // Unlike the image, a video gets the local path it would be stored under, although nothing is
    // fetched here.
    EXPECT_EQ(clip.value("localFilePath").toString(), folderOf(account.videoDir, "1_me_u2") + "/Chat/clip.mp4");
    EXPECT_EQ(clip.value("thumbnailFilePath").toString(), folderOf(account.videoDir, "1_me_u2") + "/Chat/v.jpg");

    EXPECT_TRUE(storage.requests().empty()) << "a group forward downloads nothing";
    EXPECT_EQ(requestsOf(kUserInfoPath), lookupsBefore) << "nor looks a sender up";
    EXPECT_EQ(JobDispatchService::instance()->getTaskCount(QStringLiteral("i1")), 0);

    const auto requests = web.requests();
    const auto asked = std::find_if(requests.begin(), requests.end(),
                                    [](const auto &r) { return r.path == tivora::peers::kTransmitGroupMsgPath; });
    ASSERT_NE(asked, requests.end());
    EXPECT_EQ(asked->body, R"({"transmitId":42})");
}

TEST_F(FansAndForwards, OneToOneMediaAreDownloadedOnceIntoTheConversationsFolders)
{
    // The stored keys mirror how each kind is requested: images without the leading "10000/", the
    // document and the video with it. No object exists for "large.jpg", since no request for it is
    // expected.
    storage.putObject(kBucket, "Chat/big.jpg", "BIG");
    storage.putObject(kBucket, "Chat/small.jpg", "SMALL");
    storage.putObject(kBucket, "10000/Chat/doc.pdf", "PDF");
    storage.putObject(kBucket, "10000/Chat/v.mp4", "MP4");
    // The video's thumbnail is asked for by its url without the application id, slash kept: ".../tivora//Chat/...".
    storage.putObject(kBucket, "/Chat/vt.jpg", "VT");
    using tivora::peers::transmitItem;
    const Json::Value image =
        imageContent("pic.jpg", {{1, "10000/Chat/big.jpg"}, {2, "10000/Chat/large.jpg"}, {3, "10000/Chat/small.jpg"}});
    Json::Value file = textContent("");
    file["fileName"] = "doc.pdf";
    file["url"] = "10000/Chat/doc.pdf";
    Json::Value items(Json::arrayValue);
    items.append(transmitItem("i1", "u2", "me", 1700000000000, 0, 4, image));
    items.append(transmitItem("f1", "u2", "me", 1700000000000, 0, 7, file));
    items.append(transmitItem("m1", "u2", "me", 1700000000000, 0, 6,
                              videoContent("clip.mp4", "10000/Chat/v.mp4", "10000/Chat/vt.jpg")));

    QSignalSpy statuses(ConversationService::instance(), &ConversationService::sigUpdateMessageStatus);
    const auto emitted = forward(tivora::peers::transmitAnswer(items));
    ASSERT_EQ(emitted.size(), 1u);
    const auto found = byMsgId(emitted.front());
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    // Local path by example: for url "10000/Chat/big.jpg" and name "pic.jpg" the folder "Chat" is
    // kept, "10000" is dropped, and the given name replaces "big.jpg". Thumbnails have no name of
    // their own and keep the last part of their url.
    const QString picture = folderOf(account.imageDir) + "/Chat/pic.jpg";
    const QString thumbnail = folderOf(account.imageDir) + "/Chat/small.jpg";
    const QString document = folderOf(account.fileDir) + "/Chat/doc.pdf";
    const QString clip = folderOf(account.videoDir) + "/Chat/clip.mp4";
    const QString cover = folderOf(account.videoDir) + "/Chat/vt.jpg";
    EXPECT_EQ(found.at("i1").value("localFilePath").toString(), picture);
    EXPECT_EQ(found.at("i1").value("thumbnailFilePath").toString(), thumbnail);
    EXPECT_EQ(found.at("f1").value("localFilePath").toString(), document);
    EXPECT_EQ(found.at("m1").value("localFilePath").toString(), clip);
    EXPECT_EQ(found.at("m1").value("thumbnailFilePath").toString(), cover);

    // Five downloads are announced: picture and thumbnail for i1, the document for f1, video and
    // cover for m1.
    ASSERT_TRUE(waitUntil([&] { return statuses.count() == 5; })) << statuses.count();
    for (const QList<QVariant> &args : statuses) {
        EXPECT_EQ(args.at(0).toString(), "");
        EXPECT_TRUE(QStringList({"i1", "f1", "m1"}).contains(args.at(1).toString()));
        EXPECT_EQ(args.at(2).toInt(), 2);
    }
    for (const auto &[path, data] : {std::pair<QString, QByteArray>{picture, "BIG"},
                                     {thumbnail, "SMALL"},
                                     {document, "PDF"},
                                     {clip, "MP4"},
                                     {cover, "VT"}}) {
        QFile stored(path);
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(stored.readAll(), data);
    }
    EXPECT_EQ(storageGets(), (std::multiset<std::string>{"/tivora/Chat/big.jpg", "/tivora/Chat/small.jpg",
                                                         "/tivora/10000/Chat/doc.pdf", "/tivora/10000/Chat/v.mp4",
                                                         "/tivora//Chat/vt.jpg"}))
        << "the large entry starts nothing once the full-size one is there";

    // The same forward again: every file is there, so nothing is fetched or announced.
    storage.clearRequests();
    // Both records are reset so that the second round is judged alone. The files of the first
    // round must still be on disk for it.
    statuses.clear();
    ASSERT_EQ(forward(tivora::peers::transmitAnswer(items)).size(), 1u);
    EXPECT_EQ(JobDispatchService::instance()->getTaskCount(QStringLiteral("i1")) +
                  JobDispatchService::instance()->getTaskCount(QStringLiteral("f1")) +
                  JobDispatchService::instance()->getTaskCount(QStringLiteral("m1")),
              0);
    EXPECT_TRUE(storage.requests().empty());
    EXPECT_EQ(statuses.count(), 0);
}

TEST_F(FansAndForwards, MediaPathsStayInsideTheirFoldersAndARemoteFilePathIsNeverWritten)
{
    storage.putObject(kBucket, "Chat/n1.jpg", "N1");
    storage.putObject(kBucket, "10000/Chat/n2.pdf", "N2");
    storage.putObject(kBucket, "10000/Chat/n3.pdf", "N3");
    storage.putObject(kBucket, "Chat/o1.jpg", "O1");
    // Named by a message but never created, in contrast to the next path, which exists before the
    // forward arrives. The pair separates a missing from an existing "filePath".
    const QString victim = sandbox.home + "/victim.jpg";
    const QString mine = sandbox.home + "/mine.jpg";
    {
        QFile existing(mine);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("MINE");
    }

    using tivora::peers::transmitItem;
    Json::Value items(Json::arrayValue);
    const struct
    {
        const char *msgId;
        // A std::string because b4 contains a zero byte, at which a plain C string would end. Its
        // length of 12 is "Chat/a" (6), the zero byte (1) and "b.jpg" (5). The literal of b5 is
        // split because "b" is a hex digit and would otherwise become part of the \x escape.
        std::string url;
    } badUrls[] = {{"b1", "10000/../../../escape.jpg"},
                   {"b2", "/tmp/absolute.jpg"},
                   {"b3", "Chat\\back.jpg"},
                   {"b4", std::string("Chat/a\0b.jpg", 12)},
                   {"b5", "Chat/a\x01"
                          "b.jpg"}};
    // The same url is used for the thumbnail and for the picture, so both paths of the record are
    // put to the test.
    for (const auto &c : badUrls) {
        items.append(
            transmitItem(c.msgId, "u2", "me", 1700000000000, 0, 4, imageContent("", {{3, c.url}, {1, c.url}})));
    }
    // A plain name does not make a bad url usable.
    items.append(transmitItem("b6", "u2", "me", 1700000000000, 0, 6,
                              videoContent("ok.mp4", "10000/../x.mp4", "10000/Chat/../../t.jpg")));
    items.append(
        transmitItem("b7", "u2", "me", 1700000000000, 0, 4, imageContent("fine.jpg", {{1, "10000/Chat/a\x01.jpg"}})));
    // The opposite case: the url is fine and the name is not. The name is then dropped, the file
    // is stored under a path taken from the url, and the download still takes place.
    items.append(
        transmitItem("n1", "u2", "me", 1700000000000, 0, 4, imageContent("../../n1.jpg", {{1, "10000/Chat/n1.jpg"}})));
    Json::Value badFile = textContent("");
    badFile["fileName"] = "../x.pdf";
    badFile["url"] = "10000/Chat/n2.pdf";
    items.append(transmitItem("n2", "u2", "me", 1700000000000, 0, 7, badFile));
    badFile["fileName"] = "c:evil.pdf"; // a name no desktop keeps as one file name
    badFile["url"] = "10000/Chat/n3.pdf";
    items.append(transmitItem("n3", "u2", "me", 1700000000000, 0, 7, badFile));
    Json::Value remote = imageContent("o1.jpg", {{1, "10000/Chat/o1.jpg"}});
    remote["filePath"] = victim.toStdString();
    items.append(transmitItem("o1", "me", "u2", 1700000000000, 0, 4, remote));
    // "filePath" names an existing file, so that file is shown and neither of the two entries may
    // be fetched; the list of storage requests below has no "o2".
    Json::Value stored = imageContent("o2.jpg", {{1, "10000/Chat/o2.jpg"}, {2, "10000/Chat/o2l.jpg"}});
    stored["filePath"] = mine.toStdString();
    items.append(transmitItem("o2", "me", "u2", 1700000000000, 0, 4, stored));

    QSignalSpy statuses(ConversationService::instance(), &ConversationService::sigUpdateMessageStatus);
    const auto emitted = forward(tivora::peers::transmitAnswer(items));
    ASSERT_EQ(emitted.size(), 1u);
    const auto found = byMsgId(emitted.front());
    for (const char *msgId : {"b1", "b2", "b3", "b4", "b5", "b6", "b7"}) {
        EXPECT_EQ(found.at(msgId).value("localFilePath").toString(), "") << msgId;
        EXPECT_EQ(found.at(msgId).value("thumbnailFilePath").toString(), "") << msgId;
    }
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    // The fallback differs by kind. An image with an unusable name keeps the whole url path,
    // "10000" included, while the files n2 and n3 drop that segment.
    const QString n1 = folderOf(account.imageDir) + "/10000/Chat/n1.jpg";
    const QString n2 = folderOf(account.fileDir) + "/Chat/n2.pdf";
    const QString n3 = folderOf(account.fileDir) + "/Chat/n3.pdf";
    const QString o1 = folderOf(account.imageDir) + "/Chat/o1.jpg";
    EXPECT_EQ(found.at("n1").value("localFilePath").toString(), n1) << "a name with a folder part: the url's path";
    EXPECT_EQ(found.at("n2").value("localFilePath").toString(), n2);
    EXPECT_EQ(found.at("o1").value("localFilePath").toString(), o1) << "a missing remote path is not a target";
    EXPECT_EQ(found.at("o2").value("localFilePath").toString(), mine) << "an existing one is shown";

    // Four downloads are expected: n1, n2, n3 and o1. The seven records with unusable urls and o2
    // start none.
    ASSERT_TRUE(waitUntil([&] { return statuses.count() == 4; })) << statuses.count();
    EXPECT_EQ(found.at("n3").value("localFilePath").toString(), n3);
    EXPECT_EQ(storageGets(), (std::multiset<std::string>{"/tivora/Chat/n1.jpg", "/tivora/10000/Chat/n2.pdf",
                                                         "/tivora/Chat/o1.jpg", "/tivora/10000/Chat/n3.pdf"}));
    for (const QString &path : {n1, n2, n3, o1})
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_FALSE(QFileInfo::exists(victim));
    QFile kept(mine);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "MINE");
    EXPECT_FALSE(QFileInfo::exists(account.imageDir + "/escape.jpg"));
    // This is where b1 would land if its url were simply appended: from the conversation folder,
    // "10000/../../../" leads to the folder above imageDir.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(account.imageDir).absolutePath() + "/escape.jpg"));
}

TEST_F(FansAndForwards, AFailedForwardReplyEmitsNothing)
{
    const struct
    {
        const char *what;
        WebAnswer answer;
    } cases[] = {{"code 1", WebAnswer::envelope(1, "no such transmit", Json::Value(Json::arrayValue))},
                 {"not JSON", WebAnswer::notJson()},
                 {"a JSON array", WebAnswer::raw(200, R"([{"code":0}])")},
                 {"an HTTP error", WebAnswer::errorPage(500)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(forward(c.answer).empty());
        // The same answer is tried on the group request, which has a path of its own.
        EXPECT_TRUE(forward(c.answer, true).empty());
    }
    // A successful reply without items is not a failure: the signal is emitted once, with an empty
    // array.
    const auto empty = forward(tivora::peers::transmitAnswer(Json::Value(Json::arrayValue)));
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_TRUE(empty.front().isEmpty());
    const auto requests = web.requests();
    const auto asked = std::find_if(requests.begin(), requests.end(),
                                    [](const auto &r) { return r.path == tivora::peers::kTransmitMsgPath; });
    ASSERT_NE(asked, requests.end());
    EXPECT_EQ(asked->body, R"({"transmitId":42})");
}
