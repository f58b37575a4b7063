/*
 * Supplies the constructors of the enum holders. Each only passes its optional parent to QObject;
 * none keeps state, and the enum values are read through the class name without creating an
 * object.
 */
#include "model/enumclasses.h"

ChatModeClass::ChatModeClass(QObject *parent)
    : QObject(parent)
{}

ChatTypeClass::ChatTypeClass(QObject *parent)
    : QObject(parent)
{}

GroupTypeClass::GroupTypeClass(QObject *parent)
    : QObject(parent)
{}

GroupUserPowerClass::GroupUserPowerClass(QObject *parent)
    : QObject(parent)
{}

MsgStateClass::MsgStateClass(QObject *parent)
    : QObject(parent)
{}

MsgTypeClass::MsgTypeClass(QObject *parent)
    : QObject(parent)
{}

MsgReadedStateClass::MsgReadedStateClass(QObject *parent)
    : QObject(parent)
{}

ImageTypeClass::ImageTypeClass(QObject *parent)
    : QObject(parent)
{}
