#pragma once

// The painted item of the login QR code; drawing the code joins this item with the QR-code login.

#include "utils/blankpainteditem.h"

class QRCodeView : public BlankPaintedItem
{
    Q_OBJECT
public:
    using BlankPaintedItem::BlankPaintedItem;
};
