#include "accountevents.h"

AccountEvents *AccountEvents::instance()
{
    // Lives for the whole process.
    static AccountEvents *const events = new AccountEvents;
    return events;
}
