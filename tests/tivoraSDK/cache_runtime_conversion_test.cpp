// A stored message turned into a message model: the type number of every kind, where files and previews live,
// the file-type icons, recipients, and whose name and photo the sender gets.
#include "cache_runtime_support.h"

#include "cache/dao/groupmemberdao.h"
#include "cache/messagefiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <ostream>

using namespace tivora::test;
using tivoraSDK::MessageModel;

namespace {

constexpr const char *kKey = "6c2dc4bc52f829b2eaac707c2603b76e"; // MD5 of "1__10001__20002"

class SdkCacheConversion : public CacheTest
{
protected:
    void SetUp() override
    {
        CacheTest::SetUp();
        Account account = TivoraInfrastructure::instance()->getCurrentAccount();
        account.userName = "Me";
        account.userPhoto = "me.png";
        TivoraInfrastructure::instance()->setCurrentAccount(account);
        folders = TivoraInfrastructure::instance()->getCurrentAccount();
    }

    bool convert(const ChatMsgEntity &message, MessageModel &model, int chatMode = 1, int chatType = 0)
    {
        return cache->chatMsgEntityToMessageModel(ChatModeClass::ChatMode(chatMode), ChatTypeClass::ChatType(chatType),
                                                  message, model);
    }

    Account folders;
};

struct KindNumber
{
    const char *text;
    int number; // -1: not shown, the conversion answers false
};

void PrintTo(const KindNumber &c, std::ostream *os)
{
    *os << (*c.text ? c.text : "(empty)");
}

class SdkCacheKindNumbers : public SdkCacheConversion, public ::testing::WithParamInterface<KindNumber>
{};

TEST_P(SdkCacheKindNumbers, EachKindTextGivesItsNumber)
{
    MessageModel model;
    const bool converted = convert(chatMsg("L1", oneToOne(20002), 20002, GetParam().text), model);
    EXPECT_EQ(converted, GetParam().number >= 0);
    EXPECT_EQ(int(model.getMsgType()), qMax(0, GetParam().number)); // an unknown kind leaves it unset
    // The other values are filled either way.
    EXPECT_EQ(model.getLocalMsgId(), "L1");
    EXPECT_EQ(model.getMsgContent(), "content of L1");
}

INSTANTIATE_TEST_SUITE_P(Table, SdkCacheKindNumbers,
                         ::testing::Values(KindNumber{"txt", 0}, KindNumber{"cmd", 6}, KindNumber{"userCard", 7},
                                           KindNumber{"joinGroupCardBody", 9}, KindNumber{"retract", 8},
                                           KindNumber{"file", 5}, KindNumber{"audio", 2}, KindNumber{"video", 4},
                                           KindNumber{"smallVideo", 4}, KindNumber{"img", 3}, KindNumber{"gif", 12},
                                           KindNumber{"foreignDyn", 10}, KindNumber{"addGroupNotice", 11},
                                           KindNumber{"shareDyn", -1}, KindNumber{"face", -1}, KindNumber{"Txt", -1},
                                           KindNumber{"", -1}));

TEST_F(SdkCacheConversion, CopiesTheRowsFieldsAndParsesTheBody)
{
    ChatMsgEntity message = withBody(chatMsg("L1", oneToOne(20002), 20002), QJsonObject{{"text", "hi"}});
    message.setMsgState(-1);
    message.setIsSyncMsg(true);
    message.setIsReaded(true);
    MessageModel model;
    ASSERT_TRUE(convert(message, model, 1, 3));
    EXPECT_EQ(model.getMsgId(), "server-L1");
    EXPECT_EQ(model.getConversationId(), oneToOne(20002));
    EXPECT_EQ(model.getFrom(), 20002);
    EXPECT_EQ(model.getTo(), kMe);
    EXPECT_EQ(model.getMsgTime(), atMinute(0));
    EXPECT_EQ(model.getMsgBody(), (QJsonObject{{"text", "hi"}}));
    EXPECT_EQ(int(model.getMsgState()), -1);
    EXPECT_TRUE(model.getIsSyncMsg());
    EXPECT_TRUE(model.getIsReaded());
    EXPECT_FALSE(model.getIsSelfMsg());
    EXPECT_EQ(int(model.getChatMode()), 1);
    EXPECT_EQ(int(model.getChatType()), 3);
    EXPECT_TRUE(model.getLocalFilePath().isEmpty()); // a text has no file

    message.setMsgBody("[1, 2]"); // not an object
    ASSERT_TRUE(convert(message, model));
    EXPECT_TRUE(model.getMsgBody().isEmpty());
}

TEST_F(SdkCacheConversion, FolderKeyIsTheMd5OfTheConversationId)
{
    using tivoraSDK::messagefiles::folderKey;
    EXPECT_EQ(folderKey(oneToOne(20002)), kKey);
    EXPECT_EQ(folderKey(oneToOne(20002)), folderKey(QString(oneToOne(20002))));
    EXPECT_NE(folderKey(oneToOne(20002)), folderKey(oneToOne(20003)));
}

struct Placement
{
    const char *name;
    const char *kind;
    QJsonObject body;
    const char *storedPath; // the row's own local path
    const char *local;      // expected, "<Folder>" standing for the folder and "<key>" for the folder key
    const char *thumbnail;
};

void PrintTo(const Placement &c, std::ostream *os)
{
    *os << c.name;
}

class SdkCacheFilePlacement : public SdkCacheConversion, public ::testing::WithParamInterface<Placement>
{
protected:
    QString expand(const QString &text) const
    {
        QString out = text;
        out.replace("<File>", folders.fileDir);
        out.replace("<Image>", folders.imageDir);
        out.replace("<Video>", folders.videoDir);
        out.replace("<Temp>", folders.tempDir);
        out.replace("<key>", kKey);
        return out;
    }
};

TEST_P(SdkCacheFilePlacement, FileAndPreviewPaths)
{
    ChatMsgEntity message = withBody(chatMsg("L1", oneToOne(20002), 20002, GetParam().kind), GetParam().body);
    message.setLocalFilePath(GetParam().storedPath);
    MessageModel model;
    ASSERT_TRUE(convert(message, model));
    EXPECT_EQ(model.getLocalFilePath(), expand(GetParam().local));
    EXPECT_EQ(model.getThumbnailFilePath(), expand(GetParam().thumbnail));
    // Nothing a body names climbs out of its folder.
    EXPECT_FALSE(model.getLocalFilePath().contains("..")) << model.getLocalFilePath().toStdString();
    EXPECT_FALSE(model.getThumbnailFilePath().contains("..")) << model.getThumbnailFilePath().toStdString();
}

const char *kOther = "qrc:/images/file/ico_file_type_other.svg";

INSTANTIATE_TEST_SUITE_P(
    Table, SdkCacheFilePlacement,
    ::testing::Values(
        Placement{"FileWithoutPreview",
                  "file",
                  {{"fileName", "report.pdf"}},
                  "",
                  "<File>/<key>/report.pdf",
                  "qrc:/images/file/ico_file_type_pdf.svg"},
        Placement{"FileWithPreview",
                  "file",
                  {{"fileName", "a.pdf"}, {"img", "prev.png"}},
                  "",
                  "<File>/<key>/a.pdf",
                  "<Temp>/<key>/prev.png"},
        Placement{
            "FileKeepsItsStoredPath", "file", {{"fileName", "a.pdf"}}, "/home/u/Doc.PDF", "/home/u/Doc.PDF", kOther},
        Placement{"FileWithoutName", "file", {}, "", "<File>/<key>/", kOther},
        Placement{"BodyNameClimbingOut", "file", {{"fileName", "../x"}}, "", "<File>/<key>/x", kOther},
        Placement{"BodyNameWithBackslashes",
                  "file",
                  {{"fileName", "..\\..\\evil.exe"}, {"img", "../../p.png"}},
                  "",
                  "<File>/<key>/evil.exe",
                  "<Temp>/<key>/p.png"},
        Placement{"BodyNameDotDot", "file", {{"fileName", ".."}}, "", "<File>/<key>/", kOther},
        Placement{"Video", "video", {{"id", "v1"}, {"previewId", "p1"}}, "", "<Video>/<key>/v1", "<Temp>/<key>/p1"},
        Placement{"SmallVideoStored",
                  "smallVideo",
                  {{"id", "../v1"}, {"previewId", "../p1"}},
                  "/keep/v.mp4",
                  "/keep/v.mp4",
                  "<Temp>/<key>/p1"},
        Placement{"ImageBySourceCode",
                  "img",
                  {{"id", "i1"}, {"smallId", "s1"}, {"sourceImageCode", "src1"}},
                  "",
                  "<Image>/<key>/src1",
                  "<Temp>/<key>/s1"},
        Placement{"ImageWithoutSourceCode",
                  "img",
                  {{"id", "i1"}, {"smallId", "s1"}},
                  "",
                  "<Image>/<key>/i1",
                  "<Temp>/<key>/s1"},
        Placement{"GifNeverUsesTheSourceCode",
                  "gif",
                  {{"id", "g1"}, {"smallId", "s1"}, {"sourceImageCode", "src1"}},
                  "",
                  "<Image>/<key>/g1",
                  "<Temp>/<key>/s1"}),
    [](const ::testing::TestParamInfo<Placement> &info) { return std::string(info.param.name); });

struct Icon
{
    const char *path;
    const char *icon;
};

void PrintTo(const Icon &c, std::ostream *os)
{
    *os << c.path << " " << c.icon;
}

class SdkCacheFileIcons : public ::testing::TestWithParam<Icon>
{};

TEST_P(SdkCacheFileIcons, BySuffixCaseSensitively)
{
    EXPECT_EQ(tivoraSDK::messagefiles::fileTypeIcon(GetParam().path),
              QStringLiteral("qrc:/images/file/ico_file_type_%1.svg").arg(GetParam().icon));
}

INSTANTIATE_TEST_SUITE_P(Table, SdkCacheFileIcons,
                         ::testing::Values(Icon{"/a/b.doc", "word"}, Icon{"/a/b.docx", "word"},
                                           Icon{"/a/b.xls", "excel"}, Icon{"/a/b.xlsx", "excel"},
                                           Icon{"/a/b.pdf", "pdf"}, Icon{"/a/b.PDF", "other"}, Icon{"/a/b.ppt", "ppt"},
                                           Icon{"/a/b.pptx", "ppt"}, Icon{"/a/b.txt", "txt"}, Icon{"/a/b.h", "txt"},
                                           Icon{"/a/.htaccess", "txt"}, Icon{"/a/b.tsv", "txt"},
                                           Icon{"/a/b.tar.gz", "zip"}, Icon{"/a/b.7z", "zip"}, Icon{"/a/b.lzh", "zip"},
                                           Icon{"/a/README", "other"}, Icon{"/a.d/README", "other"}, Icon{"", "other"},
                                           Icon{"/a/b.exe", "other"}));

TEST_F(SdkCacheConversion, RecipientsKeepEmptyPartsAsZero)
{
    const QList<QPair<QString, QList<int>>> cases{{"12,,34", {12, 0, 34}}, {"", {}}, {"5", {5}}, {"a,7", {0, 7}}};
    for (const auto &c : cases) {
        ChatMsgEntity message = chatMsg("L1", groupChat(300), 20002);
        message.setToUserIds(c.first);
        MessageModel model;
        ASSERT_TRUE(convert(message, model));
        EXPECT_EQ(model.getToUserIds(), c.second) << c.first.toStdString();
    }
}

struct Sender
{
    const char *name;
    int from;
    const char *conversationId;
    const char *senderName; // carried by the message
    const char *expectedName;
    const char *expectedPhoto;
    bool self;
};

void PrintTo(const Sender &c, std::ostream *os)
{
    *os << c.name;
}

class SdkCacheSenderOrder : public SdkCacheConversion, public ::testing::WithParamInterface<Sender>
{
protected:
    void SetUp() override
    {
        SdkCacheConversion::SetUp();
        FriendEntity annie = friendOf(20002, "Ann");
        annie.setUserRemark("Annie");
        annie.setUserPhoto("ann.png");
        cache->slot_updateContactModel(annie);
        FriendEntity bob = friendOf(20003, "Bob");
        bob.setUserPhoto("bob.png");
        cache->slot_updateContactModel(bob);
        GroupMemberEntity carl = memberOf(300, 40004);
        carl.setUserName("Carl");
        carl.setUserPhoto("carl.png");
        ASSERT_TRUE(GroupMemberDao().saveGroupMember(carl));
        cache->slot_setGroupMemberModel(carl); // the first notice loads the group from the store
        ASSERT_NE(cache->getGroupMemberModel(300, 40004), nullptr);
    }
};

TEST_P(SdkCacheSenderOrder, NameAndPhoto)
{
    const Sender &s = GetParam();
    ChatMsgEntity message = chatMsg("L1", s.conversationId, s.from);
    message.setSenderName(s.senderName);
    message.setSenderPhoto(QString(s.senderName).isEmpty() ? QString() : "msg.png");
    MessageModel model;
    ASSERT_TRUE(convert(message, model, 2));
    EXPECT_EQ(model.getSenderName(), s.expectedName);
    EXPECT_EQ(model.getSenderPhoto(), s.expectedPhoto);
    EXPECT_EQ(model.getIsSelfMsg(), s.self);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SdkCacheSenderOrder,
    ::testing::Values(
        Sender{"MeWithoutName", kMe, "2__10001__300", "", "Me", "me.png", true},
        Sender{"MeWithName", kMe, "2__10001__300", "Me Msg", "Me Msg", "msg.png", true},
        Sender{"FriendsRemark", 20002, "2__10001__300", "", "Annie", "ann.png", false},
        Sender{"FriendsRemarkBeatsTheMessage", 20002, "2__10001__300", "Ann Msg", "Annie", "msg.png", false},
        Sender{"ContactWithoutRemark", 20003, "2__10001__300", "", "Bob", "bob.png", false},
        Sender{"ContactWithoutRemarkKeepsTheMessage", 20003, "2__10001__300", "Bob Msg", "Bob Msg", "msg.png", false},
        Sender{"GroupMember", 40004, "2__10001__300", "", "Carl", "carl.png", false},
        Sender{"MemberOfAnotherGroup", 40004, "2__10001__301", "", "", "", false},
        Sender{"ConversationIdWithoutPeer", 40004, "2__10001", "", "", "", false},
        Sender{"ConversationIdWithoutParts", 40004, "plain", "", "", "", false},
        Sender{"Stranger", 50005, "2__10001__300", "Zed", "Zed", "msg.png", false}),
    [](const ::testing::TestParamInfo<Sender> &info) { return std::string(info.param.name); });

} // namespace

// Names in message bodies come from other users. Each name field of the conversion, given a name that is not one
// plain file name, gives the empty name (the path of the conversation's folder itself, which no download takes for
// a file) or, for a name with separators, its plain last part; opening the resulting path as a download would
// creates nothing outside <folder>/<key>/ and nothing under a name other than the one in the path.
TEST_F(SdkCacheConversion, NamesFromBodiesNeverOpenAnotherFile)
{
    // The user's folders move into a folder of this test, which holds nothing else.
    tivora::test::TempDir data;
    TivoraInfrastructure::setCacheDataPath(QString::fromStdString(data.path().string()));
    TivoraInfrastructure::instance()->setCurrentAccount(TivoraInfrastructure::instance()->getCurrentAccount());
    folders = TivoraInfrastructure::instance()->getCurrentAccount();
    ASSERT_TRUE(folders.fileDir.startsWith(QString::fromStdString(data.path().string())));

    struct Field
    {
        const char *kind;
        const char *key;
        bool local; // the local file, else the preview
        QString folder;
    };
    const QList<Field> fields{{"file", "fileName", true, folders.fileDir},
                              {"file", "img", false, folders.tempDir},
                              {"video", "id", true, folders.videoDir},
                              {"video", "previewId", false, folders.tempDir},
                              {"smallVideo", "id", true, folders.videoDir},
                              {"img", "smallId", false, folders.tempDir},
                              {"img", "sourceImageCode", true, folders.imageDir},
                              {"img", "id", true, folders.imageDir},
                              {"gif", "id", true, folders.imageDir}};

    const QChar nul(0);
    QList<QPair<QString, QString>> names{// name in the body, expected local name ("" for none)
                                         {nul + QString("name"), ""},
                                         {QString("na") + nul + "me", ""},
                                         {QString("name") + nul, ""},
                                         {QString("..") + nul + "x", ""},
                                         {QString("dir/na") + nul + "me", ""},
                                         {".", ""},
                                         {"..", ""},
                                         {"a/..", ""},
                                         {"x/", ""},
                                         {"a:b", ""},
                                         {"../x", "x"},
                                         {"..\\..\\evil.exe", "evil.exe"},
                                         {QString(256, 'a'), ""},
                                         {QString(128, QChar(0xE9)), ""}, // 256 bytes of UTF-8
                                         {QString(255, 'a'), QString(255, 'a')},
                                         {"my report.pdf", "my report.pdf"},
                                         {QString::fromUtf8("报告 (最终).docx"), QString::fromUtf8("报告 (最终).docx")},
                                         {"a.b.c.tar.gz", "a.b.c.tar.gz"},
                                         {"what?.txt", "what?.txt"}};
    for (int c = 0x01; c <= 0x1f; ++c)
        names.append({QString("a") + QChar(c) + "b", ""});
    names.append({QString("a") + QChar(0x7f) + "b", ""});

    for (const Field &field : fields) {
        for (const auto &name : names) {
            const std::string what = std::string(field.kind) + "/" + field.key + " " + name.first.toStdString();
            QJsonObject body{{field.key, name.first}};
            if (QLatin1String(field.key) == QLatin1String("sourceImageCode"))
                body.insert("id", "unused");
            MessageModel model;
            ASSERT_TRUE(convert(withBody(chatMsg("L1", oneToOne(20002), 20002, field.kind), body), model)) << what;
            const QString path = field.local ? model.getLocalFilePath() : model.getThumbnailFilePath();
            EXPECT_EQ(path, field.folder + "/" + kKey + "/" + name.second) << what;

            // Open it as a download would.
            QDir().mkpath(field.folder + "/" + kKey);
            QFile file(path);
            EXPECT_EQ(file.open(QIODevice::WriteOnly), !name.second.isEmpty()) << what;
            file.close();
            // Every file under the user's folders lies directly in one of the conversation's folders.
            QDirIterator files(QFileInfo(folders.fileDir).absolutePath(), QDir::Files | QDir::Hidden | QDir::System,
                               QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString found = QFileInfo(files.next()).absolutePath();
                EXPECT_EQ(found, QFileInfo(field.folder + "/" + kKey + "/x").absolutePath())
                    << what << " " << files.filePath().toStdString();
            }
            const QStringList created = QDir(field.folder + "/" + kKey).entryList(QDir::Files | QDir::Hidden);
            EXPECT_EQ(created, name.second.isEmpty() ? QStringList() : QStringList{name.second}) << what;
            for (const QString &f : created)
                QFile::remove(field.folder + "/" + kKey + "/" + f);
        }
    }
}
