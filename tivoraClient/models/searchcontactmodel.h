#pragma once

// The list model of the users found by a search; QML reads only its role enumeration. Its rows and roles join it with
// the contact pages; until then it is empty.

#include "models/emptylistmodel.h"

class SearchContactModel : public EmptyListModel
{
    Q_OBJECT
public:
    using EmptyListModel::EmptyListModel;
};
