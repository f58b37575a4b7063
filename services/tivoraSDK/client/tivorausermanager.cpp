/*
 * Keeps user profiles up to date and carries out the logout exchange with the server. A profile
 * request runs either as a background task, whose answer slot_getUserInfoDone stores, or as a
 * blocking call that only fills the caller's record; both read the answer through userOfReply. The
 * answer's user id decides the target: the own id goes to the login record and the current
 * account, another id to the friend table. Pushed changes follow a fixed order of check, store,
 * confirm, then update of the account and model. A forced exit only sends a logout request, and
 * the login ends when receivedLogout handles the server's notice.
 */
#include "client/tivorausermanager.h"

#include "accountevents.h"
#include "cache/dao/frienddao.h"
#include "cache/dao/loginrecorddao.h"
#include "cache/tivoraruntimecache.h"
#include "client/client.h"
#include "client/messageconfirmmanager.h"
#include "client/packetlog.h"
#include "client/receivedtime.h"
#include "client/tivoraencryprotocol.h"
#include "jobDispatchService/httprequesttask.h"
#include "jobDispatchService/jobdispatchservice.h"
#include "packet/messagepackets.h"
#include "pinyinutil.h"
#include "sdklog.h"
#include "task/queuesupport.h"
#include "tivoraimservice.h"
#include "tivorainfrastructure.h"
#include "webapi/httpsyncrequest.h"
#include "webapi/webanswers.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QPointer>
#include <QUrl>

namespace tivoraSDK::webanswers {

// The "user" object of a profile answer; empty when the answer has none to offer.
QJsonObject userOfReply(const QByteArray &response)
{
    // Text that is not JSON, or whose top level is an array, gives an empty object here, so a
    // broken answer and an empty one leave by the same return.
    const QJsonObject reply = QJsonDocument::fromJson(response).object();
    if (reply.isEmpty())
        return {};
    const QJsonValue data = reply.value(QStringLiteral("data"));
    // isNull is true for an explicit JSON null only. A missing "data" is undefined instead, passes
    // this check and becomes an empty object in the return below, so callers need to test nothing
    // but isEmpty.
    if (data.isNull())
        return {};
    return data.toObject().value(QStringLiteral("user")).toObject();
}

namespace {

// A missing key or text that is not ISO 8601 yields an invalid QDateTime, not the current time.
QDateTime isoTime(const QJsonObject &user, const char *key)
{
    return QDateTime::fromString(user.value(QLatin1String(key)).toString(), Qt::ISODateWithMs);
}

} // namespace

// The profile values a friend record takes from an answer, whether the record is new or known.
void applyProfile(const QJsonObject &user, FriendEntity &record)
{
    // Each field is overwritten, and a key missing from the answer reads as empty text or 0, so a
    // partial answer clears what the record held. The name and its pinyin are left to the callers,
    // because for a known friend the pinyin may have to come from the remark.
    record.setUserPhoto(user.value(QStringLiteral("photo")).toString());
    // toInt accepts a JSON number only: 1 is read as 1, while the text "1" falls back to 0.
    record.setSex(user.value(QStringLiteral("sex")).toInt());
    record.setProvince(user.value(QStringLiteral("areaAName")).toString());
    record.setCity(user.value(QStringLiteral("areaBName")).toString());
    record.setMobile(user.value(QStringLiteral("mobile")).toString());
    record.setUserSign(user.value(QStringLiteral("userSign")).toString());
    record.setBirthday(isoTime(user, "birthday"));
    record.setFavorite(user.value(QStringLiteral("favorite")).toString());
}

// A friend record of someone who is no friend yet, filled from the answer.
void fillNewFriend(int userId, const QJsonObject &user, FriendEntity &record)
{
    const QString name = user.value(QStringLiteral("userName")).toString();
    // The id is the caller's argument, not the answer's "userId"; getUserInfoSync relies on this
    // to keep the id it asked for.
    record.setUserId(userId);
    record.setUserName(name);
    // The remark is cleared on the next line, so the name is the only source for the pinyin of a
    // new record.
    record.setUserPinyinCode(PinyinUtil::toPinyin(name));
    record.setUserRemark(QString());
    record.setRelationType(0);
    record.setRelationDelType(3);
    record.setCreateTime(isoTime(user, "createTime"));
    applyProfile(user, record);
    record.setDelFlag(0);
    record.setUserSource(0);
    record.setSourceGroup(0);
}

} // namespace tivoraSDK::webanswers

namespace Tivora::IM {

using tivoraSDK::webanswers::applyProfile;
using tivoraSDK::webanswers::fillNewFriend;
using tivoraSDK::webanswers::userOfReply;

namespace {

// The profile service and the priority of its background task.
constexpr unsigned char kUserInfoTaskPriority = 64;

// The configuration is read on each call, so a changed base address applies from the next request
// on. The path starts with its own slash; a base that ends in one would produce two in a row.
QString userInfoUrl()
{
    return TivoraInfrastructure::instance()->getServerConfig().apiBaseUrl + QStringLiteral("/v1.2/User/GetUser");
}

QString userInfoBody(int userId)
{
    // For user 42 the body is {"data":{"userId":42}}.
    const QJsonObject body{{QStringLiteral("data"), QJsonObject{{QStringLiteral("userId"), userId}}}};
    return QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// A change of the current user's model, made on the model's own thread.
template<typename F> void changeUserModel(F change)
{
    // The QPointer becomes null when the model object is destroyed, so a change that runs later
    // can tell that its target is gone.
    tivoraSDK::changeModel(QPointer<tivoraSDK::UserModel>(TivoraRuntimeCache::instance()->getCurrentUserModel()),
                           change);
}

} // namespace

TivoraUserManager::TivoraUserManager(QObject *parent)
    : QObject(parent)
{}

void TivoraUserManager::getUserInfo(int userId)
{
    const QString apiUrl = userInfoUrl();
    const QUrl url(apiUrl);
    const QString postData = userInfoBody(userId);
    qDebug() << "TivoraUserManager::getUserInfo apiUrl:" << apiUrl;
    qDebug() << "TivoraUserManager::getUserInfo url.host:" << url.host();
    qDebug() << "TivoraUserManager::getUserInfo url.port:" << url.port();
    qDebug() << "TivoraUserManager::getUserInfo postData:" << postData;

    // The task has no parent, so its ownership must be settled by hand: it is deleted below if the
    // service refuses it, and is not touched here again once accepted.
    auto *task = new jobDispatchService::HttpRequestTask(apiUrl, postData, QStringLiteral("Task-HttpRequest"));
    // Direct: the answer is stored on the task's thread, never on the thread that owns the manager (a host's
    // user-interface thread).
    connect(task, &jobDispatchService::HttpRequestTask::signal_done, this, &TivoraUserManager::slot_getUserInfoDone,
            Qt::DirectConnection);
    // Both connections are made before runTask, because the task may finish on its own thread
    // before this method returns, and a signal emitted before the connect would be lost.
    connect(task, &jobDispatchService::HttpRequestTask::signal_error, this, &TivoraUserManager::slot_getUserInfoError,
            Qt::DirectConnection);
    if (jobDispatchService::JobDispatchService::instance()->runTask(task, kUserInfoTaskPriority) !=
        jobDispatchService::JobDispatchService::Accepted) {
        TVSDKLOG_ERROR(QStringLiteral("tivorasdk"),
                       QStringLiteral("TivoraUserManager::getUserInfo userId:%1: the task was refused").arg(userId));
        // A refused task does not run, so neither slot is called for it and this is the place to
        // free it.
        delete task;
    }
}

// Runs on the task's thread and stores one fetched profile. It gets no request data, so the user
// id inside the answer alone decides whether the login record or the friend table is written. In
// both branches the rest of the program hears of the change only after the row was saved.
void TivoraUserManager::slot_getUserInfoDone(QByteArray response)
{
    qDebug() << "TivoraUserManager::slot_getUserInfoDone response:" << response;
    const QJsonObject user = userOfReply(response);
    if (user.isEmpty())
        return;
    Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    // The account holds its id as text, and text that is no number gives 0. The check for id < 1
    // comes before the comparison with own, so an account without a usable id cannot match a
    // profile without one.
    const int own = account.userId.toInt();
    const int id = user.value(QStringLiteral("userId")).toInt();
    if (id < 1) {
        // A profile of nobody would be stored under id 0.
        TVSDKLOG_ERROR(QStringLiteral("tivorasdk"),
                       QStringLiteral("TivoraUserManager::slot_getUserInfoDone: the profile has no user id"));
        return;
    }

    if (id == own) {
        tivoraSDK::LoginRecordDao loginRecordDao;
        // The stored row is loaded first and then changed, so columns the answer does not carry
        // survive the save.
        tivoraSDK::LoginRecordEntity record = loginRecordDao.getLoginRecordById(id);
        record.setUserId(own);
        record.setUserName(user.value(QStringLiteral("userName")).toString());
        record.setUserPhoto(user.value(QStringLiteral("photo")).toString());
        record.setUserMobile(user.value(QStringLiteral("mobile")).toString());
        record.setUserSex(user.value(QStringLiteral("sex")).toInt());
        record.setUserSign(user.value(QStringLiteral("userSign")).toString());
        // "North" and "Harbor" become "North.Harbor"; with both names missing the area is a single
        // dot. The two-argument form of arg fills both places in one pass, so a "%2" inside the
        // first name is not replaced.
        record.setUserArea(QStringLiteral("%1.%2").arg(user.value(QStringLiteral("areaAName")).toString(),
                                                       user.value(QStringLiteral("areaBName")).toString()));
        const bool saved = loginRecordDao.saveLoginRecord(record);
        qDebug() << "TivoraUserManager::slot_getUserInfoDone  saveLoginRecord bl:" << saved;
        // Leaving here keeps the current account in step with the row: neither takes the new
        // values when the save fails.
        if (!saved)
            return;
        // account is a local copy, so these assignments have no effect until setCurrentAccount
        // hands it back.
        account.userName = record.userName();
        account.userPhoto = record.userPhoto();
        account.mobile = record.userMobile();
        account.userSex = record.userSex();
        account.selfSignature = record.userSign();
        account.location = record.userArea();
        TivoraInfrastructure::instance()->setCurrentAccount(account);
        emit TivoraRuntimeCache::instance()->signal_setCurrentUserModelForLoginRecordEntity(record);
        // The own profile ends here and does not reach the friend table below.
        return;
    }

    FriendDao friendDao;
    FriendEntity friendEntity = friendDao.getFriendEntityById(id);
    // A record without a valid id means the table has no row for this user.
    const bool isNew = friendEntity.userId() < 1;
    if (isNew) {
        fillNewFriend(id, user, friendEntity);
    } else {
        const QString name = user.value(QStringLiteral("userName")).toString();
        if (friendEntity.userName() != name) {
            friendEntity.setUserName(name);
            // A remark takes precedence over the name as the source of the pinyin. If "Li" renames
            // to "Lin" and has the remark "Boss", the code is still built from "Boss"; without a
            // remark it is built from "Lin".
            friendEntity.setUserPinyinCode(
                PinyinUtil::toPinyin(friendEntity.userRemark().isEmpty() ? name : friendEntity.userRemark()));
        }
        // Relation type, remark, source and creation time are not touched, so refreshing a profile
        // does not alter the friendship itself.
        applyProfile(user, friendEntity);
    }
    qDebug() << "TivoraUserManager::slot_getUserInfoDone userId:" << id;
    qDebug() << "TivoraUserManager::slot_getUserInfoDone friendEntity.userId:" << friendEntity.userId();
    const bool saved = friendDao.saveFriend(friendEntity);
    qDebug() << "TivoraUserManager::slot_getUserInfoDone  saveFriend bl:" << saved;
    // The contact model is told only about a stored record, so it does not show values that the
    // table lacks.
    if (saved)
        emit TivoraRuntimeCache::instance()->signal_updateContactModel(friendEntity);
}

// A failed fetch is only logged; the stored profile stays as it was, and no signal tells the
// requester.
void TivoraUserManager::slot_getUserInfoError(QString error)
{
    qDebug() << "TivoraUserManager::slot_getUserInfoError error:" << error;
    TVSDKLOG_ERROR(QStringLiteral("tivorasdk"), QStringLiteral("TivoraUserManager::getUserInfo error:%1").arg(error));
}

// Posts on the calling thread and waits for the answer, so it does not belong on a user-interface
// thread. A failed call and an answer without a profile both show up as an empty user object.
void TivoraUserManager::getUserInfoSync(int userId, FriendEntity &friendEntity)
{
    const QString apiUrl = userInfoUrl();
    const QUrl url(apiUrl);
    qDebug() << "TivoraUserManager::getUserInfoSync apiUrl:" << apiUrl;
    qDebug() << "TivoraUserManager::getUserInfoSync url.host:" << url.host();
    qDebug() << "TivoraUserManager::getUserInfoSync url.port:" << url.port();
    HttpSyncRequest request;
    const QByteArray responseData = request.post(url, userInfoBody(userId));
    qDebug() << "TivoraUserManager::getUserInfoSync responseData:" << responseData;
    const QJsonObject user = userOfReply(responseData);
    if (user.isEmpty()) {
        TVSDKLOG_ERROR(QStringLiteral("tivorasdk"),
                       QStringLiteral("TivoraUserManager::getUserInfoSync userId:%1: no profile in the answer (%2 "
                                      "bytes)")
                           .arg(userId)
                           .arg(responseData.size()));
        return;
    }
    // The record gets the values of a new friend whatever it held before, including an empty
    // remark, so pass a fresh record and not a stored friend's.
    fillNewFriend(userId, user, friendEntity);
}

// Applies one changed profile field, named by updateType, to the login record and, for the own
// user, to the account and model. Each early return before the confirmation leaves the packet
// unconfirmed.
void TivoraUserManager::receivedUpdateUser(const UpdateUserPacket &packet)
{
    qDebug() << "TivoraUserManager::receivedUpdateUser updateUserPacket.code():" << packet.code();
    if (packet.code() != 0) {
        const QString text = QStringLiteral("TivoraUserManager::receivedUpdateUser code:%1, error:%2")
                                 .arg(packet.code())
                                 .arg(packet.error());
        qDebug() << text;
        TVSDKLOG_ERROR(QStringLiteral("apid_1010"), text);
        return;
    }
    const UpdateUser updateUser = packet.data();
    if (updateUser.userId() < 1) {
        // Without a user the change would land in a login record of id 0.
        TVSDKLOG_ERROR(QStringLiteral("apid_1010"),
                       QStringLiteral("TivoraUserManager::receivedUpdateUser msgId:%1: no user id").arg(packet.id()));
        return;
    }
    tivoraSDK::LoginRecordDao loginRecordDao;
    // The push carries a single field, so the row is loaded first to keep the others.
    tivoraSDK::LoginRecordEntity record = loginRecordDao.getLoginRecordById(updateUser.userId());
    record.setUserId(updateUser.userId());
    qDebug() << "TivoraUserManager::receivedUpdateUser updateUser.updateType():" << updateUser.updateType();
    qDebug() << "TivoraUserManager::receivedUpdateUser updateUser.content():" << updateUser.content();
    const QString content = updateUser.content();
    switch (updateUser.updateType()) {
    case 0:
        record.setUserName(content);
        break;
    case 1:
        record.setUserMobile(content);
        break;
    case 6:
        // The content arrives as text for every kind of change: "2" is stored as 2, and text that
        // is no number as 0.
        record.setUserSex(content.toInt());
        break;
    case 7:
        record.setUserSign(content);
        break;
    case 11:
        record.setUserPhoto(content);
        break;
    // An unknown kind changes no field but still goes through the save and the confirmation below.
    default:
        break;
    }
    // The save must come before the confirmation: once the packet is confirmed, the server has
    // been told that the change arrived.
    if (!loginRecordDao.saveLoginRecord(record)) {
        TVSDKLOG_ERROR(QStringLiteral("apid_1010"),
                       QStringLiteral("TivoraUserManager::receivedUpdateUser msgId:%1: the login record of %2 was not "
                                      "stored")
                           .arg(packet.id())
                           .arg(updateUser.userId()));
        return;
    }
    qDebug() << tivoraSDK::traceTime() << "TivoraUserManager::receivedUpdateUser isCallback is true";
    // The confirmation stands before the check for the current user, so a notice about another
    // user is confirmed as well.
    Client::instance()->messageConfirmManager().sendMessageConfirm(packet.id());

    // Only the own profile is the current account's; a notice about another user keeps to its row.
    Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    if (account.userId.toInt() != updateUser.userId()) {
        qDebug() << "TivoraUserManager::receivedUpdateUser not the current user:" << updateUser.userId();
        return;
    }
    switch (updateUser.updateType()) {
    case 0:
        account.userName = content;
        // The text is captured by value because the change may run on the model's thread after
        // this method has returned.
        changeUserModel([content](tivoraSDK::UserModel *m) { m->setUserName(content); });
        break;
    case 6: {
        // Taken from the record, where the text was already converted, so row, account and model
        // hold the same number.
        const int sex = record.userSex();
        account.userSex = sex;
        changeUserModel([sex](tivoraSDK::UserModel *m) { m->setSex(sex); });
        break;
    }
    case 7:
        account.selfSignature = content;
        changeUserModel([content](tivoraSDK::UserModel *m) { m->setUserSign(content); });
        break;
    case 11:
        account.userPhoto = content;
        changeUserModel([content](tivoraSDK::UserModel *m) { m->setUserPhoto(content); });
        break;
    default:
        break;
    }
    // Writes the changed copy back; until here the shared account still has its old values.
    TivoraInfrastructure::instance()->setCurrentAccount(account);
}

bool TivoraUserManager::requestLogout()
{
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    const ServerConfig config = TivoraInfrastructure::instance()->getServerConfig();
    QString msgId;
    qint64 time = 0;
    // Fills both arguments; an empty id is the sign of failure. The same call supplies the time,
    // so id and time in the header belong together.
    Client::instance()->getNextMsgId(msgId, time);
    if (msgId.isEmpty()) {
        TVSDKLOG_ERROR(QStringLiteral("1074"),
                       QStringLiteral("TivoraUserManager::requestLogout: the message-id service gave no id; the "
                                      "logout request was not sent"));
        return false;
    }
    // The packet supplies only the header values of the frame. The body is built separately below,
    // encrypted, and joined with the header by generateDataPacket.
    LogoutPacket packet;
    packet.setId(msgId);
    packet.setFrom(account.userId.toInt());
    packet.setTime(time);
    const QJsonObject message{
        {QStringLiteral("api"), QStringLiteral("Logout")},
        {QStringLiteral("version"), config.protocolVersion},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("status"), 1}, {QStringLiteral("unreadNum"), 0}}}};
    const QByteArray body = QJsonDocument(message).toJson();
    qDebug() << "TivoraUserManager::requestLogout message:" << QString::fromUtf8(body);
    TivoraEncryProtocol *codec = TivoraEncryProtocol::instance();
    // True or false here is the result of sendPacket; it says nothing about whether the server has
    // ended the login.
    return TivoraIMService::intance()->sendPacket(codec->generateDataPacket(packet, codec->encryptData(body)));
}

// The order of steps matters. The confirmation needs the connection, so it goes first. The state
// becomes LoggedOut before the connection is closed, so the closing counts as a logout and not as
// a loss that calls for reconnection.
void TivoraUserManager::receivedLogout(const QJsonObject &jsonObject)
{
    qDebug() << "TivoraUserManager::receivedLogout jsonObject:" << tivoraSDK::packetLogText(jsonObject);
    const QString id = jsonObject.value(QStringLiteral("id")).toString();
    qDebug() << tivoraSDK::traceTime() << "TivoraUserManager::receivedLogout messageConfirm is true";
    Client::instance()->messageConfirmManager().sendMessageConfirm(id);
    TivoraIMService::intance()->setConnectingState(TivoraIMService::LoggedOut);
    // Emitted before the disconnect, so directly connected receivers run while the connection
    // still exists.
    emit AccountEvents::instance()->logout();
    qDebug() << "TivoraUserManager::receivedLogout emit GlobalAccountEvents->logout()";
    TivoraIMService::intance()->disCurrentConnect();
    qDebug() << "TivoraUserManager::receivedLogout TivoraIMService disCurrentConnect";
}

// Does not close the connection itself: the logout request needs it, and so does the server's
// notice that receivedLogout waits for.
void TivoraUserManager::receivedForceExit(const QJsonObject &jsonObject)
{
    qDebug() << "TivoraUserManager::receivedForceExit jsonObject:" << tivoraSDK::packetLogText(jsonObject);
    Client::instance()->messageConfirmManager().sendMessageConfirm(jsonObject.value(QStringLiteral("id")).toString());
    // Going through QVariant reads the time whether it comes as a number or as text, and keeps 64
    // bits: 5000000000 would not fit into an int.
    tivoraSDK::ReceivedTime::instance().reached(jsonObject.value(QStringLiteral("time")).toVariant().toLongLong());
    requestLogout();
}

} // namespace Tivora::IM
