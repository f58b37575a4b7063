#pragma once

// The list model of the friend applications; QML reads only its role enumeration. Its rows and roles join it with the
// contact pages; until then it is empty.

#include "models/emptylistmodel.h"

class NewFriendItemModel : public EmptyListModel
{
    Q_OBJECT
public:
    using EmptyListModel::EmptyListModel;
};
