#include "contactservice/contactservice.h"

#include "model/contactmodel.h"
#include "models/contactlistmodel.h"
#include "models/conversationlistsortfilterproxymodel.h"

#include <QtDebug>

ContactService::ContactService(QObject *parent)
    : QObject(parent)
    , m_contactListModel(new ContactListModel(this))
    , m_contactProxyModel(new ConversationListSortFilterProxyModel(this))
{
    m_contactProxyModel->setSourceModel(m_contactListModel);
}

QSortFilterProxyModel *ContactService::getContactModel()
{
    return m_contactProxyModel;
}

void ContactService::sortContactModelList()
{
    m_contactProxyModel->sort(0);
}

QObject *ContactService::getContactDetail(QString userId)
{
    if (userId.isEmpty() || !m_contactListModel->isExist(userId))
        return nullptr;
    const Contact contact = m_contactListModel->getContactByUserId(userId);
    ContactModel *&model = m_contactDetails[userId];
    if (!model)
        model = new ContactModel(this);
    model->setUserId(contact.userId);
    model->setUserName(contact.userName);
    model->setUserRemark(contact.remark);
    model->setUserPhoto(contact.headPhoto);
    model->setUserType(contact.userType);
    model->setUserSign(contact.userSign);
    model->setSex(contact.userSex);
    model->setMobile(contact.userMobile);
    return model;
}

ContactService *ContactService::instance()
{
    static ContactService *self = nullptr;
    if (!self)
        self = new ContactService;
    return self;
}

void ContactService::setIsHasNewFriends(bool isHasNewFriends)
{
    if (isHasNewFriends == m_isHasNewFriends)
        return;
    m_isHasNewFriends = isHasNewFriends;
    emit isHasNewFriendsChanged();
}

void ContactService::startFindFriendGui()
{
    qWarning() << "ContactService::startFindFriendGui: the add-contact window is not part of this client yet";
}

void ContactService::slot_logout()
{
    setIsHasNewFriends(false);
}
