/*
 * Runs the data initialisation after a login: work() checks or creates three databases, fills the
 * runtime cache from them by signals, and hands the stored synchronisation times to syncContacts()
 * for the web phase. The order matters, because the cache is filled through DAOs that read the
 * databases prepared before. A failure while the databases are prepared ends the run, whereas a
 * web phase without a reply does not: the end is still announced and the offline messages
 * requested. The progress and log functions at the top also serve the web phase.
 */
#include "task/appdatainittask.h"

#include "cache/dao/chatmsgdao.h"
#include "cache/dao/contactsyncrecorddao.h"
#include "cache/dao/conversationdao.h"
#include "cache/dao/conversationsettingdao.h"
#include "cache/dao/frienddao.h"
#include "cache/dao/groupdao.h"
#include "cache/dao/loginrecorddao.h"
#include "cache/tivoraappdatabase.h"
#include "cache/tivoracontactdatabase.h"
#include "cache/tivoramsgdatabase.h"
#include "cache/tivoraruntimecache.h"
#include "client/client.h"
#include "client/tivoragroupmanager.h"
#include "client/tivoramessagemanager.h"
#include "client/tivorausermanager.h"
#include "sdklog.h"
#include "task/appdatainit_p.h"

#include "appstate.h"
#include "tivorainfrastructure.h"

#include <QDebug>
#include <QHash>
#include <QSqlDatabase>

namespace tivoraSDK::datainit {

void reportProgress(int value, const QString &text)
{
    emit Tivora::IM::Client::instance()->messageManager().dataInitProgressBarValue(value, text);
}

// The function name is fixed, so records of the web phase also appear under AppDataInitTask::work.
// File and line come from the caller through the macros, since taking them here would name this
// function's own position.
void logRecord(const char *file, int line, int type, const QString &text)
{
    TivoraLog::instance()->log(file, "AppDataInitTask::work", line, type, QStringLiteral("-"), QStringLiteral("-"),
                               QStringLiteral(TIVORA_SDK_VERSION), QStringLiteral("0000"), text);
}

} // namespace tivoraSDK::datainit

using namespace tivoraSDK::datainit;

namespace {

const QString kChecking = QStringLiteral("检查本地缓存");
const QString kLoading = QStringLiteral("加载用户数据");

// Loads the newest messages of each conversation into the runtime cache. A group conversation whose group the
// contact database does not hold asks the server for it once and keeps it, marked deleted, so the conversation
// still has a name and a photo.
void loadConversations(const QHash<int, GroupEntity> &groupHash)
{
    TivoraRuntimeCache *cache = TivoraRuntimeCache::instance();
    // The open() call is part of the trace statement, so removing the trace would remove the call
    // too.
    qDebug() << "AppDataInitTask::work TVMSGDATABASE is open:" << tivoraSDK::tivoraMsgDatabase::instance()->open();
    ChatMsgDao chatMsgDao;
    // Comes before the message lists are read below, so the cache receives the states as this call
    // leaves them.
    chatMsgDao.updateMsgStateToFail();
    qDebug() << "unreadMsgCountHash::size:" << chatMsgDao.getUnreadMsgCount().size();

    const QList<ConversationView> views = ConversationDao().getConversationList();
    qDebug() << "AppDataInitTask:: conversationViewList.count:" << views.count();
    // The conversations go out before their messages, so a receiver that handles the signals in
    // order knows a conversation by the time its messages arrive.
    emit cache->signal_initConversationViewHash(views);

    for (const ConversationView &view : views) {
        const ConversationEntity &conversation = view;
        if (conversation.chatMode() == 2 && !groupHash.contains(view.userId())) {
            qDebug() << "AppDataInitTask::work getJoinGroupInfoSync conversationView.userName:"
                     << conversation.userName();
            qDebug() << "AppDataInitTask::work getJoinGroupInfoSync conversationView.userPhoto:"
                     << conversation.userPhoto();
            GroupEntity group;
            Tivora::IM::Client::instance()->groupManager().getJoinGroupInfoSync(view.userId(), group);
            qDebug() << "AppDataInitTask::work getJoinGroupInfoSync groupEntity.groupId():" << group.groupId();
            // An id above 0 is the sign that the call filled the group in. Otherwise nothing is
            // stored, and the conversation goes on to its messages without a group. The cache
            // hears of the group only after the store has accepted it.
            if (group.groupId() > 0) {
                group.setDelFlag(true);
                if (GroupDao().saveGroup(group))
                    emit cache->signal_updateGroupModel(group);
            }
        }
        // The qualified call takes id() from the ConversationEntity base, whatever
        // ConversationView declares under that name.
        const QList<ChatMsgEntity> messages = chatMsgDao.getChatMsgList(view.ConversationEntity::id(), 10);
        emit cache->signal_initMessageModelList(conversation, messages);
    }
}

// The traces of preparing one of the user's databases.
struct UserDatabaseTexts
{
    const char *valid;
    const char *created;
    // Keep this text ASCII: it is decoded with fromLatin1(), which would garble a UTF-8 character
    // such as a Chinese one.
    const char *failed;
    int failedType; // log type of the failure record
    const char *opened;
};

// Binds the current user's file, and makes the tables when the file is not a valid database yet.
template<typename Database> bool prepareUserDatabase(Database *database, const UserDatabaseTexts &texts)
{
    // init() has to come first, because the validity check is made on the file it binds.
    database->init();
    const bool valid = database->checkDbIsValid();
    qDebug() << texts.valid << valid;
    // A database that is already valid is not opened here: work() opens the contact database and
    // loadConversations() the message database before they read.
    if (valid)
        return true;
    const bool created = database->createCacheDb();
    qDebug() << texts.created << created;
    if (!created) {
        const QString text = QString::fromLatin1(texts.failed);
        qDebug().noquote() << text;
        logRecord(__FILE__, __LINE__, texts.failedType, text);
        return false;
    }
    qDebug() << texts.opened << database->open();
    return true;
}

} // namespace

AppDataInitTask::AppDataInitTask(QString taskName)
    : jobDispatchService::TaskBase(std::move(taskName))
{}

// Does its work only when the application database is not valid yet, so a later login on a valid
// one adds no login record here. A failed init() or a record that cannot be saved returns false
// and so stops the run.
bool AppDataInitTask::prepareAppDatabase()
{
    tivoraSDK::TivoraAppDatabase *app = tivoraSDK::TivoraAppDatabase::instance();
    if (app->checkDbIsValid())
        return true;
    if (!app->init()) {
        qDebug() << "AppDataInitTask::work TivoraAppDatabase init failed";
        return false;
    }
    // The first login on this installation: the account becomes the first login record. The store never
    // writes the token.
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    tivoraSDK::LoginRecordEntity record;
    record.setUserId(account.userId.toInt());
    record.setUserName(account.userName);
    record.setUserPhoto(account.userPhoto);
    record.setUserMobile(account.mobile);
    record.setLastLoginTime(account.accountTime);
    record.setUserSex(account.userSex);
    record.setUserSign(account.selfSignature);
    record.setUserArea(account.location);
    if (!tivoraSDK::LoginRecordDao().saveLoginRecord(record)) {
        qDebug() << "AppDataInitTask::work saveLoginRecord failed";
        return false;
    }
    return true;
}

bool AppDataInitTask::prepareContactDatabase()
{
    return prepareUserDatabase(
        TivoraContactDatabase::instance(),
        {"AppDataInitTask::work tivoraContactDbIsValid: ", "AppDataInitTask::work TVCONTACTDB->createCacheDb: ",
         "AppDataInitTask::work TVCONTACTDB->createCacheDb faild!", 2, "AppDataInitTask::work TVCONTACTDB is open:"});
}

bool AppDataInitTask::prepareMsgDatabase()
{
    // The braces fill UserDatabaseTexts in member order. The 0 makes a failure here an information
    // record, while the contact database's 2 makes it an error record.
    return prepareUserDatabase(
        tivoraSDK::tivoraMsgDatabase::instance(),
        {"AppDataInitTask::work TVMSGDATABASE tivoraMsgDbIsValid: ",
         "AppDataInitTask::work TVMSGDATABASE tivoraMsgDbIsValid.1: ", "tivoraMsgDb init TVMSGDATABASE 2.2 faild!", 0,
         "AppDataInitTask::work TVMSGDATABASE is open:"});
}

void AppDataInitTask::work()
{
    qDebug() << "AppDataInitTask::work start";
    DATAINIT_LOG_INFO(QStringLiteral("AppDataInitTask::work start"));
    // Copied once, so the user id and server address sent in the web phase stay the same even if
    // the current account changes during the run. prepareAppDatabase() asks for the account
    // itself.
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    const ServerConfig server = TivoraInfrastructure::instance()->getServerConfig();
    const int userId = account.userId.toInt();

    reportProgress(5, kChecking);
    // Registers the process's default SQLite connection once; the stores use connections of their own.
    if (!QSqlDatabase::contains())
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    if (!prepareAppDatabase())
        return;

    reportProgress(10, kChecking);
    if (!prepareContactDatabase())
        return;

    reportProgress(15, kChecking);
    if (!prepareMsgDatabase())
        return;

    reportProgress(20, kChecking);
    // The last check that can stop the run; nothing has been sent to the cache up to here.
    if (!tivoraSDK::TivoraAppDatabase::instance()->checkDbVersion()) {
        qDebug() << "AppDataInitTask::work tivoraDb.checkDbVersioB is Fail!";
        return;
    }
    reportProgress(25, QStringLiteral("检查本地缓存完成"));

    TivoraRuntimeCache *cache = TivoraRuntimeCache::instance();
    qDebug() << "AppDataInitTask::work TVCONTACTDB is open:" << TivoraContactDatabase::instance()->open();
    // Here the signal carries the stored list; syncContacts() later emits the same signal with
    // just the changed entries.
    emit cache->signal_setFriendEntityHash(FriendDao().getFriendList());
    // Read once for two uses: its values fill the cache, and its keys tell loadConversations()
    // which groups are missing.
    const QHash<int, GroupEntity> groupHash = GroupDao().getGroupHash();
    emit cache->signal_setGroupEntityHash(groupHash.values());
    reportProgress(30, kLoading);

    // Runs before the web phase, so stored conversations reach the cache even when the
    // synchronisation gets no reply.
    loadConversations(groupHash);

    DATAINIT_LOG_INFO(QStringLiteral("用户资料获取中 15%"));
    reportProgress(35, kLoading);
    Tivora::IM::Client::instance()->userManager().getUserInfo(userId);

    SyncTimes times;
    ContactSyncRecordDao syncRecords;
    // The item names must stay equal to those syncContacts() stores the times under. For example,
    // the contact time saved as "contactLastUpdateTime" in one run is found here in the next and
    // sent back as the starting point for changes.
    times.myGroup = syncRecords.getLastTimeByItemName(QStringLiteral("myGroupLastUpdateTime"));
    times.contact = syncRecords.getLastTimeByItemName(QStringLiteral("contactLastUpdateTime"));
    times.stranger = syncRecords.getLastTimeByItemName(QStringLiteral("strangerLastUpdateTime"));
    times.myBlack = syncRecords.getLastTimeByItemName(QStringLiteral("myBlackLastUpdateTime"));
    // This time comes from the settings DAO, which is also the one syncContacts() gives it to,
    // together with the settings list.
    times.msgItemSet = ConversationSettingDao().getLastTimeByItemName(QStringLiteral("myMsgItemSetLastUpdateTime"));
    qDebug() << "getLastTimeByItemName myGroupLastUpdateTime:" << times.myGroup;
    qDebug() << "getLastTimeByItemName contactLastUpdateTime:" << times.contact;
    qDebug() << "getLastTimeByItemName strangerLastUpdateTime:" << times.stranger;
    qDebug() << "getLastTimeByItemName myBlackLastUpdateTime:" << times.myBlack;
    qDebug() << "getLastTimeByItemName myMsgItemSetLastUpdateTime:" << times.msgItemSet;
    DATAINIT_LOG_INFO(QStringLiteral("用户资料获取中 45%"));
    reportProgress(45, kLoading);

    // A refusal counts as finished too, so the bar goes from 55 to 100. Without a reply it stays
    // at 55, the last value syncContacts() reported, and the run goes on below.
    if (syncContacts(account, server, times) != SyncEnd::NoReply)
        reportProgress(100, QStringLiteral("同步完成"));

    DATAINIT_LOG_INFO(QStringLiteral("拉取离线数据 "));
    qDebug() << "AppDataInitTask::work requestOfflineMessageTask receivedMsgLastTime 1:"
             << AppState::instance()->receivedMsgLastTime();
    Tivora::IM::TivoraMessageManager &messages = Tivora::IM::Client::instance()->messageManager();
    // Emitted after any outcome of the synchronisation, so a host waiting for it is not held up by
    // a network failure.
    emit messages.msgDataInitOver();
    messages.getOfflineMessageRequest(Tivora::IM::TivoraMessageManager::DownLoading);
}
