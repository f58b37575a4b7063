/*
 * Reads the pointer position from QCursor at each call and keeps no state.
 */
#include "shell/cursorposprovider.h"

#include <QCursor>

CursorPosProvider::CursorPosProvider(QObject *parent)
    : QObject(parent)
{}

QPointF CursorPosProvider::cursorPos()
{
    return QCursor::pos();
}
