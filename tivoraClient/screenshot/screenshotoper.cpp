#include "screenshot/screenshotoper.h"

ScreenshotOper::ScreenshotOper(QObject *parent)
    : QObject(parent)
{}

ScreenshotOper *ScreenshotOper::instance()
{
    static ScreenshotOper *self = nullptr;
    if (!self)
        self = new ScreenshotOper;
    return self;
}
