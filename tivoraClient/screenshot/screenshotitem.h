#pragma once

// The painted items of the screenshot window: the captured picture and the whiteboard drawn over it. Their
// drawing joins them with the screenshot tools.

#include "utils/blankpainteditem.h"

class ScreenshotItem : public BlankPaintedItem
{
    Q_OBJECT
public:
    using BlankPaintedItem::BlankPaintedItem;
};

class ScreenWhiteboard : public BlankPaintedItem
{
    Q_OBJECT
public:
    using BlankPaintedItem::BlankPaintedItem;
};
