#include "contactservice/contactservice.h"

#include <QtDebug>

ContactService::ContactService(QObject *parent)
    : QObject(parent)
{}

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
