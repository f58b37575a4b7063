#pragma once

// The bridge to the external screenshot program; the program, its commands and the hotkey join this class
// later.

#include <QObject>

class ScreenshotOper : public QObject
{
    Q_OBJECT
public:
    // Created with no parent on the first call, on the GUI thread.
    static ScreenshotOper *instance();

private:
    explicit ScreenshotOper(QObject *parent = nullptr);
};
