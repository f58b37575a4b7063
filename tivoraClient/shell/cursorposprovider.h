#pragma once

// The global mouse position for the frameless QML windows, which drag themselves by its change since a press.

#include <QObject>
#include <QPointF>

class CursorPosProvider : public QObject
{
    Q_OBJECT
public:
    explicit CursorPosProvider(QObject *parent = nullptr);

    Q_INVOKABLE QPointF cursorPos();
};
