// patronDesk's form of the contact search: the panel's invokable over the client's search by mobile number.

#include "contactservice/contactservice.h"

void ContactService::requestSearchNewContactList(QString keyword, QString searchType, int pageIndex, int pageSize)
{
    Q_UNUSED(searchType)
    Q_UNUSED(pageIndex)
    Q_UNUSED(pageSize)
    searchByMobile(keyword);
}
