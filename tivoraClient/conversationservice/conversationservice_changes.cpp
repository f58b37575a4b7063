// Contact and group changes in the conversation service: the rows of the conversation list, the group model
// of each group conversation and the senders of the loaded messages follow renames, remarks, photos, owners,
// member counts and removals; and the robot lookup. The slots run on the GUI thread; called from another thread
// they post themselves there.

#include "contactservice/contactservice.h"
#include "conversationservice/conversationservice.h"
#include "groupservice/groupservice.h"
#include "log/logtext.h"
#include "model/groupmodel.h"
#include "model/messagemodel.h"
#include "models/contactlistmodel.h"
#include "models/conversationlistmodel.h"
#include "models/objectlistmodel.h"

#include <QDebug>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QThread>

using Brevanto::IM::BIMCommCallback;

namespace {

// The kinds of a row update.
constexpr int kTrueName = 1;
constexpr int kPhoto = 2;
// Carries the text shown in place of the true name. Some slots send a remark with it, and
// slot_updateFrindName may send an empty one when the remark has been taken away.
constexpr int kShownName = 4;

} // namespace

// Returns true when the call was queued and the caller must return at once, false when the caller
// may go on. The queued call enters the same slot again, finds itself on the right thread and does
// the work, so it is posted once and does not loop.
template<typename Call> bool ConversationService::postedToGuiThread(Call call)
{
    if (QThread::currentThread() == thread())
        return false;
    // The call runs after the posting slot has returned, so the lambdas passed in capture their
    // arguments by value. With this service as the context object, Qt drops the call if the
    // service is destroyed first.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    return true;
}

// Visits the messages of every loaded conversation, not only the open one, since one user can have
// written in several groups as well as in a one-to-one chat. The cost grows with all loaded
// messages, which is why updateUserNames makes one pass of its own for many users.
template<typename Change> void ConversationService::forEachMessageFrom(const QString &userId, Change change)
{
    // qAsConst keeps the range-for from detaching, and so copying, the shared hash.
    for (ObjectListModel *list : qAsConst(m_conversationMsgHash)) {
        for (QObject *object : list->objectList()) {
            auto *message = qobject_cast<MessageModel *>(object);
            if (message && message->getFrom() == userId)
                change(message);
        }
    }
}

QString ConversationService::groupKey(const QString &groupId) const
{
    // For own id 42 and group 900 the key is "1_42_900". Both ids go into one arg call, so a
    // percent sign inside the first id is not taken for a placeholder.
    return QStringLiteral("1_%1_%2").arg(ownUserId(), groupId);
}

QString ConversationService::singleKey(const QString &userId) const
{
    // The leading 0 keeps these keys apart from group keys: own id 42 and user 77 give "0_42_77".
    // With an empty user id the result is the bare prefix "0_42_", which updateUserNames uses to
    // recognise one-to-one rows.
    return QStringLiteral("0_%1_%2").arg(ownUserId(), userId);
}

// Gives null for a group whose model has not been created, so each caller has to test the result.
// The key is the full conversation key, not the bare group id.
GroupModel *ConversationService::getConversationGroupInfo(const QString &itemKey) const
{
    return m_conversationGroupHash.value(itemKey);
}

void ConversationService::updateGroupMenberUsername(QString userId, QString newName)
{
    forEachMessageFrom(userId, [&newName](MessageModel *message) { message->setSenderName(newName); });
}

// Fills in senders that had no name when their messages were loaded. It changes only messages with
// an empty sender name, so calling it again for the same group leaves names already set alone.
void ConversationService::slot_groupMembersLoaded(const QString &groupId)
{
    if (postedToGuiThread([this, groupId] { slot_groupMembersLoaded(groupId); }))
        return;
    const QString key = groupKey(groupId);
    ObjectListModel *list = m_conversationMsgHash.value(key);
    if (!list)
        return;
    // Users already announced: a user with twenty unnamed messages gets twenty names set but a
    // single sigUpdateMemeberInfo.
    QSet<QString> told;
    for (QObject *object : list->objectList()) {
        auto *message = qobject_cast<MessageModel *>(object);
        if (!message || !message->getSenderName().isEmpty())
            continue;
        const QString userId = message->getFrom();
        const QJsonObject member = GroupService::instance()->getGroupMemberModel(groupId, userId);
        const QString name = member.value(QStringLiteral("userName")).toString();
        // A member without a name is neither named nor announced. The message keeps its empty
        // name, so a later call tries it again.
        if (name.isEmpty())
            continue;
        const QString photo = member.value(QStringLiteral("userPhoto")).toString();
        message->setSenderName(name);
        if (!photo.isEmpty())
            message->setSenderPhoto(photo);
        if (!told.contains(userId)) {
            told.insert(userId);
            // Without a photo in the member data the signal carries the one the message already
            // has, so that receivers are not handed an empty photo when one is known.
            emit sigUpdateMemeberInfo(key, userId, name, photo.isEmpty() ? message->getSenderPhoto() : photo);
        }
    }
}

void ConversationService::slot_updatedGroupName(QString groupId, const QString groupName)
{
    if (postedToGuiThread([this, groupId, groupName] { slot_updatedGroupName(groupId, groupName); }))
        return;
    const QString key = groupKey(groupId);
    emit m_conversationListModel->signal_update(key, kTrueName, groupName);
    // The group model can be absent while the row exists; the row update and the signal around
    // this line go out in either case.
    if (GroupModel *group = getConversationGroupInfo(key))
        group->setGroupName(groupName);
    emit sigUIUpdatedGroupName(key, groupName);
    ContactService::instance()->sortContactModelList();
}

#ifndef TIVORA_PATRONDESK
// An empty newRemark means there is no remark to show. With remark "" and name "Li" the row is
// sent the empty remark, while the messages of that user get "Li" as sender.
void ConversationService::slot_updateFrindName(QString userId, QString newRemark, QString name)
{
    if (postedToGuiThread([this, userId, newRemark, name] { slot_updateFrindName(userId, newRemark, name); }))
        return;
    const QString key = singleKey(userId);
    emit m_conversationListModel->signal_update(key, kShownName, newRemark);
    emit sigUIUpdatedGroupName(key, newRemark);
    const QString senderName = !newRemark.isEmpty() ? newRemark : name;
    // With neither a remark nor a name the messages keep the sender name they have instead of
    // being blanked.
    if (!senderName.isEmpty())
        updateGroupMenberUsername(userId, senderName);
}
#endif

void ConversationService::slot_updatedGroupPhoto(QString groupId, QString groupPhoto)
{
    if (postedToGuiThread([this, groupId, groupPhoto] { slot_updatedGroupPhoto(groupId, groupPhoto); }))
        return;
    emit m_conversationListModel->signal_update(groupKey(groupId), kPhoto, groupPhoto);
}

void ConversationService::slotUpdateGroupOwner(QString groupId, QString newOwnerId)
{
    if (postedToGuiThread([this, groupId, newOwnerId] { slotUpdateGroupOwner(groupId, newOwnerId); }))
        return;
    GroupModel *group = getConversationGroupInfo(groupKey(groupId));
    // Without a group model the change ends here, and the member list is not requested either.
    if (!group)
        return;
    group->setUserPower(3);
    group->setGroupOwnerId(newOwnerId);
    GroupService::instance()->getGroupMemberList(groupId);
}

void ConversationService::slot_contactNameChanged(QString contactId, QString newName, QString pinyinCode, bool isRemark)
{
    if (postedToGuiThread([this, contactId, newName, pinyinCode, isRemark] {
            slot_contactNameChanged(contactId, newName, pinyinCode, isRemark);
        }))
        return;
    qDebug() << "ConversationService::slot_contactNameChanged" << contactId << newName << pinyinCode << isRemark;
    updateGroupMenberUsername(contactId, newName);
    emit sigUpdateFriendName(contactId, newName);
    emit m_conversationListModel->signal_update(singleKey(contactId), kShownName, newName);
}

void ConversationService::slot_updateGroupContactName(const QString &userId, const QString &newName,
                                                      const QString &newPhoto)
{
    if (postedToGuiThread(
            [this, userId, newName, newPhoto] { slot_updateGroupContactName(userId, newName, newPhoto); }))
        return;
    // Capturing by reference is fine here because forEachMessageFrom runs the change before it
    // returns; the posted lambda above must copy instead.
    forEachMessageFrom(userId, [&newName, &newPhoto](MessageModel *message) {
        message->setSenderName(newName);
        if (!newPhoto.isEmpty())
            message->setSenderPhoto(newPhoto);
    });
    const QString key = singleKey(userId);
    // Messages and row can differ on purpose: with newName "Anna" and the remark "Boss", the
    // messages show "Anna" and the one-to-one row shows "Boss".
    QString shown = newName;
    // The contact model handed out is a proxy, so the lookup by user id goes to its source model.
    // If that is of another type the cast gives null and the plain name is used.
    auto *contacts = qobject_cast<ContactListModel *>(ContactService::instance()->getContactModel()->sourceModel());
    if (contacts && contacts->isExist(userId)) {
        const QString remark = contacts->getContactByUserId(userId).remark;
        if (!remark.isEmpty())
            shown = remark;
    }
    emit m_conversationListModel->signal_update(key, kTrueName, shown);
    if (!newPhoto.isEmpty())
        emit m_conversationListModel->signal_update(key, kPhoto, newPhoto);
    // Receivers get the name without the remark, and the photo may be empty, which here means it
    // did not change.
    emit sigUpdateMemeberInfo(key, userId, newName, newPhoto);
}

// Renames many users in one pass over the messages and one over the rows. nameOf returns false for
// users it has nothing for; when it returns true it must have filled name, including its userId,
// which the remark lookup below relies on.
void ConversationService::updateUserNames(const std::function<bool(const QString &userId, ShownName &name)> &nameOf)
{
    // Each user is looked up once.
    QHash<QString, ShownName> found;
    // Users nameOf turned down. Remembering them as well keeps a frequent sender without a new
    // name from being asked about at each message.
    QSet<QString> others;
    // The returned pointer leads into found, and a later insert may invalidate it. Both loops
    // therefore finish with one user before they look up the next.
    const auto lookUp = [&](const QString &userId) -> const ShownName * {
        if (const auto at = found.constFind(userId); at != found.cend())
            return &at.value();
        if (others.contains(userId))
            return nullptr;
        ShownName name;
        if (!nameOf(userId, name)) {
            others.insert(userId);
            return nullptr;
        }
        return &found.insert(userId, name).value();
    };
    for (ObjectListModel *list : qAsConst(m_conversationMsgHash)) {
        for (QObject *object : list->objectList()) {
            auto *message = qobject_cast<MessageModel *>(object);
            const ShownName *user = message ? lookUp(message->getFrom()) : nullptr;
            if (!user)
                continue;
            message->setSenderName(user->name);
            if (!user->photo.isEmpty())
                message->setSenderPhoto(user->photo);
        }
    }
    // The one-to-one conversations of the users show the remark, else the name, and the photo.
    auto *contacts = qobject_cast<ContactListModel *>(ContactService::instance()->getContactModel()->sourceModel());
    // With own id 42 this is "0_42_". The row "0_42_77" matches and leaves "77" for the lookup,
    // while a group row such as "1_42_900" is passed over.
    const QString prefix = singleKey(QString());
    for (int row = 0; row < m_conversationListModel->rowCount(); ++row) {
        const QString key = m_conversationListModel->row(row).conversationId;
        const ShownName *user = key.startsWith(prefix) ? lookUp(key.mid(prefix.size())) : nullptr;
        if (!user)
            continue;
        // Starts from the new name and gives way to a remark, the same rule
        // slot_updateGroupContactName follows for a single user.
        QString shown = user->name;
        if (contacts && contacts->isExist(user->userId)) {
            const QString remark = contacts->getContactByUserId(user->userId).remark;
            if (!remark.isEmpty())
                shown = remark;
        }
        emit m_conversationListModel->signal_update(key, kTrueName, shown);
        if (!user->photo.isEmpty())
            emit m_conversationListModel->signal_update(key, kPhoto, user->photo);
    }
    // A hash has no fixed order, so the ids are sorted to make the order of the signals
    // repeatable. They cover users met in messages or in rows, and go out after both passes, when
    // models and rows already hold the new values.
    QStringList told = found.keys();
    told.sort();
    for (const QString &userId : qAsConst(told)) {
        const ShownName &user = found[userId];
        emit sigUpdateMemeberInfo(singleKey(userId), userId, user.name, user.photo);
    }
}

void ConversationService::slotUpdateGroupInfo(QString groupId, GroupModel *groupModel)
{
    // The source is read at once: a call from another thread copies what it needs before posting.
    if (!groupModel)
        return;
    // postedToGuiThread would not do here: it would capture the bare pointer, and the caller's
    // model may be gone by the time the queued call runs.
    if (QThread::currentThread() != thread()) {
        auto *copy = new GroupModel;
        copy->setGroupId(groupModel->getGroupId());
        copy->setGroupName(groupModel->getGroupName());
        copy->setGroupRemark(groupModel->getGroupRemark());
        copy->setGroupPhoto(groupModel->getGroupPhoto());
        copy->setGroupOwnerId(groupModel->getGroupOwnerId());
        copy->setGroupNumMember(groupModel->getGroupNumMember());
        copy->setJoinAuthType(groupModel->getJoinAuthType());
        copy->setGroupIntroduction(groupModel->getGroupIntroduction());
        copy->setGroupType(groupModel->getGroupType());
        copy->setIsRemoved(groupModel->getIsRemoved());
        copy->setIsDismiss(groupModel->getIsDismiss());
        // Only the branch that creates a new group model below reads this value.
        copy->setUserPower(groupModel->getUserPower());
        // A QObject can be moved only from the thread it lives in, so this has to happen here,
        // before the posting. The copy has no parent, which moving also requires.
        copy->moveToThread(thread());
        QMetaObject::invokeMethod(
            this,
            [this, groupId, copy] {
                // This nested call is on the GUI thread and runs straight through. The copy is
                // deleted right after it, so nothing called from here may keep the pointer.
                slotUpdateGroupInfo(groupId, copy);
                delete copy;
            },
            Qt::QueuedConnection);
        return;
    }
    const QString key = groupKey(groupId);
    // A known group is updated in place, so pointers to its model stay valid. Its user power and
    // its new-application flag are left as they are.
    if (GroupModel *group = getConversationGroupInfo(key)) {
        group->setGroupName(groupModel->getGroupName());
        group->setGroupRemark(groupModel->getGroupRemark());
        group->setGroupPhoto(groupModel->getGroupPhoto());
        group->setGroupOwnerId(groupModel->getGroupOwnerId());
        group->setGroupNumMember(groupModel->getGroupNumMember());
        group->setJoinAuthType(groupModel->getJoinAuthType());
        group->setGroupIntroduction(groupModel->getGroupIntroduction());
        group->setGroupType(groupModel->getGroupType());
        group->setIsRemoved(groupModel->getIsRemoved());
        group->setIsDismiss(groupModel->getIsDismiss());
    } else {
        // An unknown group is handed to slot_createGroupInfo as a JSON object, under the keys that
        // slot is given here; a renamed key would have to change in both places.
        QJsonObject object;
        object.insert(QStringLiteral("groupId"), groupModel->getGroupId());
        object.insert(QStringLiteral("groupName"), groupModel->getGroupName());
        object.insert(QStringLiteral("groupRemark"), groupModel->getGroupRemark());
        object.insert(QStringLiteral("groupPhoto"), groupModel->getGroupPhoto());
        object.insert(QStringLiteral("groupType"), groupModel->getGroupType());
        object.insert(QStringLiteral("ownerId"), groupModel->getGroupOwnerId());
        object.insert(QStringLiteral("applyJoinOption"), groupModel->getJoinAuthType());
        object.insert(QStringLiteral("groupMemberNum"), groupModel->getGroupNumMember());
        object.insert(QStringLiteral("groupMemberRole"), groupModel->getUserPower());
        slot_createGroupInfo(key, object);
    }
    // Name and remark go to the row as separate kinds, and the remark is sent even when empty, so
    // a removed remark reaches the row too.
    emit m_conversationListModel->signal_update(key, kTrueName, groupModel->getGroupName());
    emit m_conversationListModel->signal_update(key, kShownName, groupModel->getGroupRemark());
}

// Takes the full conversation key, such as "1_42_900", where most neighbouring slots take a bare
// group id and build the key themselves.
void ConversationService::slotUpdateGroupStatus(QString conversationId, bool isRemover)
{
    if (postedToGuiThread([this, conversationId, isRemover] { slotUpdateGroupStatus(conversationId, isRemover); }))
        return;
    GroupModel *group = getConversationGroupInfo(conversationId);
    if (!group)
        return;
    group->setIsRemoved(isRemover);
    emit signalUpdateGroupIsRemover(conversationId, isRemover);
}

void ConversationService::setGroupNewApply(QString groupId, bool isNew)
{
    if (postedToGuiThread([this, groupId, isNew] { setGroupNewApply(groupId, isNew); }))
        return;
    const QString key = groupKey(groupId);
    // The flag is raised only at power 2 or above but can be cleared at any power: at power 1 a
    // call with true returns, while a call with false still clears a flag that was set. A call
    // that would change nothing emits no signal.
    GroupModel *group = getConversationGroupInfo(key);
    // Only the owner (3) and the administrators (2) answer applications.
    if (!group || (isNew && group->getUserPower() < 2) || (group->getIsNewApply() != 0) == isNew)
        return;
    group->setIsNewApply(isNew ? 1 : 0);
    emit sigGroupNewApply(key, isNew);
}

void ConversationService::slotUpdateGroupMemberNumber(const QString &groupId, const int &memberNumber)
{
    // The reference belongs to the caller, so the queued call carries this number by value.
    const int numbers = memberNumber;
    if (postedToGuiThread([this, groupId, numbers] { slotUpdateGroupMemberNumber(groupId, numbers); }))
        return;
    GroupModel *group = getConversationGroupInfo(groupKey(groupId));
    if (!group)
        return;
    group->setGroupNumMember(numbers);
    // A count of zero also marks the group as removed. A later positive count does not take that
    // mark back; slotUpdateGroupStatus or slotUpdateGroupInfo can.
    if (numbers == 0)
        group->setIsRemoved(true);
    // Sent with the bare group id, unlike signalUpdateGroupIsRemover, which carries the
    // conversation key.
    emit signalUpdateGroupMember(groupId, numbers);
}

void ConversationService::slot_updateJoinAuth(QString groupId, const int &joinAuth)
{
    const int joinAuthType = joinAuth;
    if (postedToGuiThread([this, groupId, joinAuthType] { slot_updateJoinAuth(groupId, joinAuthType); }))
        return;
    if (GroupModel *group = getConversationGroupInfo(groupKey(groupId)))
        group->setJoinAuthType(joinAuthType);
}

// ---------------------------------------------------------------------------------------------------------------
// Robot lookup

void ConversationService::addNewRobot(std::string robotId, ConversationItem *item)
{
    // The item travels through the engine as the callback's user data. It must stay alive until
    // the answer: addNewRobotCallback deletes it on failure, otherwise it goes on with the signal.
    m_bimMgr.getRobotFromWeb(false, robotId, BIMCommCallback(&ConversationService::addNewRobotCallback, item));
}

void ConversationService::addNewRobotCallback(int code, const char *error, const char *data, const void *userData)
{
    const QByteArray bytes(data ? data : "");
    auto *item = static_cast<ConversationItem *>(const_cast<void *>(userData));
    // The two texts are filled in by one arg call, so a "%3" inside the error text is not replaced
    // by the data.
    const QString line = QStringLiteral("addNewRobotCallback,code: %1,error: %2,data: %3")
                             .arg(code)
                             .arg(QString::fromUtf8(error ? error : ""), QString::fromUtf8(bytes));
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // Null data was turned into an empty text, which does not parse, so it ends here as well. No
    // signal goes out in this branch, so the item has to be deleted here; deleting a null item
    // does nothing.
    if (code != 0 || !item || parseError.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning().noquote() << line;
        delete item;
        return;
    }
    qDebug().noquote() << line;
    // The callback has no object of its own and goes through instance(). The item is no longer
    // this function's to delete after this.
    emit instance()->sigAddNewRobot(item, document.object());
}

void ConversationService::onAddNewRobot(const ConversationItem *conversationItem, const QJsonObject &robot)
{
    qDebug() << "ConversationService::onAddNewRobot,obj: " << LogText::ofValue(robot);
    // Ends the item's life, so no other receiver of the same pointer may use it after this slot
    // has run.
    delete conversationItem;
}
