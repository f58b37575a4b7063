// Whatever the umask, every folder the client and the engine make for the user's data is the user's alone. At umask
// 000: a login, a picture, a video and a file received and fetched on arrival, the application database, the
// settings, the upgrade's folders and the screenshot folder; then every folder of the data folder and the database
// folder is walked.

#include "appstate.h"
#include "cache/tivoraappdatabase.h"
#include "client_engine_fixture.h"
#include "clienttest_support.h"
#include "conversationservice/receivedmessage.h"
#include "tivorainfrastructure.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>
#include <sys/types.h>

using tivora::test::waitUntil;

namespace {

class DataFoldersTest : public tivora::test::ClientEngineFixture
{
protected:
    void beforeLogin() override
    {
        shareDataFolder();
        TivoraInfrastructure::instance()->initGlobalConfig();
        // From here on everything the engine and the client make is made under a umask that takes nothing away.
        m_previousUmask = ::umask(0);
    }

    void TearDown() override
    {
        ClientEngineFixture::TearDown();
        ::umask(m_previousUmask);
    }

    void pushMedia(const QString &msgId, int wireType, const QJsonObject &content)
    {
        QJsonObject body{{"msgId", msgId},
                         {"fromId", "u2"},
                         {"toId", "u1"},
                         {"msgTime", qint64(1700000000000LL) + (++m_serial) * 1000},
                         {"msgRandom", 12345678},
                         {"msgSequence", qint64(m_serial)},
                         {"msgBody", QJsonArray{QJsonObject{{"msgContent", content}, {"msgType", wireType}}}}};
        push(1103, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
    }

    mode_t m_previousUmask = 022;
    int m_serial = 0;
};

TEST_F(DataFoldersTest, EveryFolderMadeAtUmask000IsTheUsersAlone)
{
    TivoraInfrastructure::instance()->setCurrentAccountIsAutoDown(true);
    for (const char *key :
         {"chat/10000/x/10000/src.jpg", "chat/10000/x/10000/big.jpg", "chat/10000/x/10000/small.jpg",
          "chat/10000/v/10000/clip.mp4", "chat/10000/v/10000/clip.jpg", "chat/10000/f/10000/umask.pdf"})
        storage.putObject("tivora", key, std::string("bytes of ") + key);
    // Names no other test gives out in this conversation: the engine keeps the names it gave out in a folder while it
    // runs, and an earlier test of the process may have taken one.
    pushMedia("umask-p1", 4,
              {{"fileName", "umask-p.jpg"},
               {"imageFormat", 1},
               {"imageArray", QJsonArray{QJsonObject{{"type", 1}, {"url", "chat/10000/x/10000/src.jpg"}},
                                         QJsonObject{{"type", 2}, {"url", "chat/10000/x/10000/big.jpg"}},
                                         QJsonObject{{"type", 3}, {"url", "chat/10000/x/10000/small.jpg"}}}}});
    pushMedia("umask-v1", 6,
              {{"fileName", "umask-clip.mp4"},
               {"videoUrl", "chat/10000/v/10000/clip.mp4"},
               {"thumbUrl", "chat/10000/v/10000/clip.jpg"}});
    pushMedia("umask-f1", 7, {{"fileName", "umask.pdf"}, {"url", "chat/10000/f/10000/umask.pdf"}});
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    const QString digest = ReceivedMessage::conversationDigest(QStringLiteral("0_u1_u2"));
    const QStringList fetched = {account.imageDir + "/" + digest + "/Chat/umask-p.jpg",
                                 account.videoDir + "/" + digest + "/Chat/umask-clip.mp4",
                                 account.fileDir + "/" + digest + "/Chat/umask.pdf"};
    for (const QString &file : fetched)
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(file).isFile(); }, kWaitMs)) << file.toStdString();

    const QString database = TivoraAppDatabase::folder();
    AppState::instance()->setSkipVersionCode(130);
    TivoraInfrastructure::instance()->upgradeZipPath();
    TivoraInfrastructure::instance()->upgradeUnZipPath();
    ASSERT_TRUE(TivoraInfrastructure::makeDataFolder(account.screenshotDir));

    QStringList open;
    int walked = 0;
    for (const QString &root :
         {tivora::test::EngineDeployment::instance().engineFolder(), QFileInfo(database).absoluteFilePath()}) {
        QStringList folders{root};
        QDirIterator walk(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                          QDirIterator::Subdirectories);
        while (walk.hasNext())
            folders << walk.next();
        for (const QString &folder : folders) {
            struct stat info = {};
            ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0) << folder.toStdString();
            ++walked;
            if ((info.st_mode & 07777) != 0700)
                open << QStringLiteral("%1 (%2)").arg(folder).arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
        }
    }
    EXPECT_GT(walked, 20) << "the media, the user's and the settings' folders were walked";
    EXPECT_TRUE(open.isEmpty()) << open.join(QLatin1Char('\n')).toStdString();
}

} // namespace
