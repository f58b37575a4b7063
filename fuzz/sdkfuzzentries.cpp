#include "sdkfuzzentries.h"

#include "cache/tivoraappdatabase.h"
#include "cache/tivoracontactdatabase.h"
#include "cache/tivoramsgdatabase.h"
#include "client/client.h"
#include "client/outgoingclient.h"
#include "client/tivoraencryprotocol.h"
#include "packet/contactpackets.h"
#include "packet/grouppackets.h"
#include "packet/messagebodies.h"
#include "packet/messagepackets.h"
#include "task/messagereceivedqueue.h"
#include "tempdir.h"
#include "tivorainfrastructure.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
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

// Every packet class the receive dispatch reads packets into, and every chat body class, over one packet.
void readPacket(const QJsonObject &json)
{
    (void)MessagePacket(json);
    (void)GetMessageResponsePacket(json);
    (void)SyncMsgStatusPackage(json);
    (void)SysNotifyPacket(json);
    (void)UpdateUserPacket(json);
    (void)UpdateFriendSetPacket(json);
    (void)AddFriendResponsePacket(json);
    (void)AddFriendAcceptedResponsePacket(json);
    (void)DeleteFriendPacket(json);
    (void)DeleteFriendApplyPacket(json);
    (void)UpdateFriendRelationPacket(json);
    (void)CreateGroupResponsePacket(json);
    (void)UpdateGroupPacket(json);
    (void)UpdateUserSetsInGroupPacket(json);
    (void)JoinGroupResponsePacket(json);
    (void)JoinGroupAcceptedPacket(json);
    (void)InviteJoinGroupPacket(json);
    (void)ExitGroupPacket(json);
    (void)SetMemberPowerPacket(json);
    (void)DismissGroupPacket(json);
    (void)TransferGroupOwnerPacket(json);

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
    const QJsonDocument body =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<int>(size)));
    QJsonObject answer;
    answer.insert(QStringLiteral("apiId"), 1101);
    answer.insert(QStringLiteral("data"), body.object());
    const GetMessageResponsePacket packet(answer);
    TivoraEncryProtocol codec;
    for (const MessageInfo &record : packet.data().msgList()) {
        const QJsonObject json = codec.decrypt(QByteArray::fromBase64(record.content().toLatin1()));
        if (!json.isEmpty())
            readPacket(json);
    }
}

namespace {

void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

void quietQtMessages()
{
    qInstallMessageHandler(&dropMessage);
}

} // namespace tivora::fuzz
