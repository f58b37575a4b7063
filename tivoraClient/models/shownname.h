#pragma once

// The name and photo a user is shown with in the conversations, as a friend list hands them over.

#include <QString>

struct ShownName
{
    QString userId;
    QString name;
    QString photo;
};
