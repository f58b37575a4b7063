#include "sdkfuzzentries.h"

#include "cache/tivoraappdatabase.h"
#include "cache/tivoracontactdatabase.h"
#include "cache/tivoramsgdatabase.h"
#include "cache/tivoraruntimecache.h"
#include "client/client.h"
#include "client/outgoingclient.h"
#include "client/tivoraencryprotocol.h"
#include "packet/contactpackets.h"
#include "packet/grouppackets.h"
#include "packet/messagebodies.h"
#include "packet/messagepackets.h"
#include "task/appdatainit_p.h"
#include "task/messagereceivedqueue.h"
#include "tempdir.h"
#include "tivorainfrastructure.h"
#include "webapi/webanswers.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tivora::fuzz {

namespace {

[[noreturn]] void giveUp(const char *what)
{
    std::fprintf(stderr, "SDK fuzz harness: %s\n", what);
    std::abort();
}

// A libFuzzer target has no application object of its own; the replay test has one.
void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "tivorasdk_fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// A packet read as the receive dispatch reads it: into the packet class its apiId names, a chat message's body into
// every body class. (Reading every packet into every class made each input twenty times the work of one packet;
// the fuzzer reaches each class by the apiId as readily.)
void readPacket(const QJsonObject &json)
{
    switch (json.value(QStringLiteral("apiId")).toInt()) {
    case 1003: {
        const QJsonObject body = MessagePacket(json).data().bodyJsonObject();
        TxtBody().fromJson(body);
        tivoraSDK::ImgBody().fromJson(body);
        tivoraSDK::FileBody().fromJson(body);
        tivoraSDK::AudioBody().fromJson(body);
        tivoraSDK::VideoBody().fromJson(body);
        RetractBody().fromJson(body);
        UserCardBody().fromJson(body);
        AddGroupNoticeBody().fromJson(body);
        ForeignDynBody().fromJson(body);
        break;
    }
    case 1010:
        (void)UpdateUserPacket(json);
        break;
    case 1011:
        (void)UpdateFriendSetPacket(json);
        break;
    case 1012:
        (void)CreateGroupResponsePacket(json);
        break;
    case 1013:
        (void)UpdateGroupPacket(json);
        break;
    case 1015:
        (void)AddFriendResponsePacket(json);
        break;
    case 1016:
        (void)AddFriendAcceptedResponsePacket(json);
        break;
    case 1019:
        (void)DeleteFriendPacket(json);
        break;
    case 1020:
        (void)UpdateFriendRelationPacket(json);
        break;
    case 1023:
        (void)JoinGroupResponsePacket(json);
        break;
    case 1024:
        (void)JoinGroupAcceptedPacket(json);
        break;
    case 1025:
        (void)InviteJoinGroupPacket(json);
        break;
    case 1026:
        (void)ExitGroupPacket(json);
        break;
    case 1027:
        (void)SetMemberPowerPacket(json);
        break;
    case 1029:
        (void)UpdateUserSetsInGroupPacket(json);
        break;
    case 1031:
        (void)SyncMsgStatusPackage(json);
        break;
    case 1040:
        (void)DismissGroupPacket(json);
        break;
    case 1048:
        (void)DeleteFriendApplyPacket(json);
        break;
    case 1097:
        (void)TransferGroupOwnerPacket(json);
        break;
    case 1100:
        (void)SysNotifyPacket(json);
        break;
    case 1101:
        (void)GetMessageResponsePacket(json);
        break;
    default:
        break;
    }
}

// The TCP client without a connection: bytes go straight to its frame reader.
class Reader
{
public:
    explicit Reader(bool dispatch)
    {
        ensureApplication();
        if (dispatch)
            QObject::connect(&m_client, SIGNAL(packetReceived(QJsonObject, bool &)), MessageReceivedQueue::intance(),
                             SLOT(slot_packetReceived(QJsonObject, bool &)), Qt::DirectConnection);
        else
            QObject::connect(
                &m_client, &OutgoingClient::packetReceived, &m_client,
                [](const QJsonObject &json, bool &) { readPacket(json); }, Qt::DirectConnection);
    }

    void feed(const std::uint8_t *data, std::size_t size)
    {
        m_client.resetReceiveBuffer();
        m_client.receive(QByteArray(reinterpret_cast<const char *>(data), static_cast<int>(size)));
    }

private:
    OutgoingClient m_client;
};

// A signed-in user with both user databases in a private home; the web API and the id service are a port nobody
// listens on, so every web call fails at once.
class SdkHarness
{
public:
    static SdkHarness &instance()
    {
        static SdkHarness harness;
        return harness;
    }

    void run(const std::uint8_t *data, std::size_t size)
    {
        m_reader.feed(data, size);
        // The chat messages handed to the queue's thread are stored before the next input.
        MessageReceivedQueue *queue = MessageReceivedQueue::intance();
        for (int i = 0; i < 2000 && queue->waitingCount() > 0; ++i)
            QThread::msleep(1);
        QCoreApplication::processEvents();
    }

    // The queue's thread ends before the harness's home and Qt's database registry go: the application object,
    // whose end stops the queue in a program, is a static made before both and so ends after them, and the thread
    // stored the last input's messages into a registry that was gone (a crash once the run's time was up).
    ~SdkHarness() { MessageReceivedQueue::intance()->stop(); }

private:
    SdkHarness()
        : m_reader((prepare(), true))
    {
        MessageReceivedQueue::intance()->startReceived();
    }

    void prepare()
    {
        ensureApplication();
        const QString home = QString::fromStdString(m_home.str());
        if (home.isEmpty())
            giveUp("no temporary folder");
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
        qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
        qputenv("XDG_CACHE_HOME", (home + "/.cache").toUtf8());
        const QString ini = home + "/server.ini";
        QFile file(ini);
        if (!file.open(QIODevice::WriteOnly))
            giveUp("the deployment file cannot be written");
        file.write("[Server]\napiHost=127.0.0.1:1\nprotocolVersion=1.0.2\nappSecret=fuzz-secret\n"
                   "msgIdUrl=http://127.0.0.1:1/msgid\nmsgIdMultiUrl=http://127.0.0.1:1/msgid/multi\n");
        file.close();
        qputenv("TIVORA_SERVER_CONFIG", ini.toUtf8());
        TivoraInfrastructure *infrastructure = TivoraInfrastructure::instance();
        infrastructure->initGlobalConfig();
        Account account;
        account.userId = QStringLiteral("1001");
        account.userIdMd5 =
            QString::fromLatin1(QCryptographicHash::hash(account.userId.toUtf8(), QCryptographicHash::Md5).toHex());
        infrastructure->setCurrentAccount(account);

        TivoraContactDatabase *contacts = TivoraContactDatabase::instance();
        contacts->init();
        tivoraSDK::tivoraMsgDatabase *messages = tivoraSDK::tivoraMsgDatabase::instance();
        messages->init();
        tivoraSDK::TivoraAppDatabase *app = tivoraSDK::TivoraAppDatabase::instance();
        if ((!contacts->checkDbIsValid() && !contacts->createCacheDb()) ||
            (!messages->checkDbIsValid() && !messages->createCacheDb()) || !(app->checkDbIsValid() || app->init()))
            giveUp("the user's databases cannot be made");
        Tivora::IM::Client::instance();
        // As the library's start makes it: on this thread, before the queues run. Made first by the receive queue's
        // thread, which runs no event loop, the cache never answered the reads this thread asked of it (a hang).
        TivoraRuntimeCache::instance();
    }

    tivora::test::TempDir m_home;
    Reader m_reader;
};

} // namespace

void imStream(const std::uint8_t *data, std::size_t size)
{
    SdkHarness::instance().run(data, size);
}

void imDecode(const std::uint8_t *data, std::size_t size)
{
    static Reader reader(false);
    reader.feed(data, size);
}

void imOfflinePage(const std::uint8_t *data, std::size_t size)
{
    ensureApplication();
    // The answer as the frame reader hands it on: the body under "data" of the frame's object, read in one go.
    static const QByteArray head = QByteArrayLiteral("{\"apiId\":1101,\"data\":");
    QByteArray frame;
    frame.reserve(head.size() + int(size) + 1);
    frame.append(head).append(reinterpret_cast<const char *>(data), static_cast<int>(size)).append('}');
    const GetMessageResponsePacket packet(QJsonDocument::fromJson(frame).object());
    const TivoraEncryProtocol *codec = TivoraEncryProtocol::instance();
    for (const MessageInfo &record : packet.data().msgList()) {
        const QJsonObject json = codec->decrypt(QByteArray::fromBase64(record.content().toLatin1()));
        if (!json.isEmpty())
            readPacket(json);
    }
}

void imHttpAnswer(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return;
    ensureApplication();
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), int(size - 1));
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    namespace answers = tivoraSDK::webanswers;
    switch (data[0] % 7) {
    case 0:
        (void)answers::msgIdOf(answer);
        break;
    case 1: {
        QList<QString> ids;
        qint64 time = 0;
        answers::msgIdsOf(answer, ids, time);
        break;
    }
    case 2: {
        FriendEntity record;
        const QJsonObject user = answers::userOfReply(body);
        answers::fillNewFriend(user.value(QStringLiteral("userId")).toInt(), user, record);
        answers::applyProfile(user, record);
        break;
    }
    case 3: {
        GroupEntity group;
        answers::groupOfReply(answer, group);
        break;
    }
    case 4: {
        GroupMemberEntity member;
        answers::memberOfReply(answer, member);
        break;
    }
    case 5:
        (void)tivoraSDK::datainit::contactChangesOf(answer.value(QStringLiteral("data")).toObject());
        break;
    default: {
        QList<GroupMemberEntity> members;
        QString time;
        tivoraSDK::datainit::groupMembersOf(answer, 7, members, time);
        break;
    }
    }
}

namespace {

void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

void quietQtMessages()
{
    qInstallMessageHandler(&dropMessage);
    // Debug lines are not even made: some write a whole packet out as text for them.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
}

} // namespace tivora::fuzz
