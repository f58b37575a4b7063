#pragma once

// One custom sticker of the current user, held by value.

#include <QList>
#include <QMetaType>
#include <QString>

struct ExpressItem
{
    int faceId = 0;
    QString faceName;
    QString thumbUrl;
    QString originalUrl;
    QString thumbMD5;
    QString originalMD5; // the key of the list
    QString localThumbUrl;
    QString localOriginalUrl;
    int width = 0;
    int height = 0;
    qint64 top = 0; // ordering stamp: larger first
    int delFlag = 0;
    int type = 0;
};

Q_DECLARE_METATYPE(ExpressItem)
Q_DECLARE_METATYPE(QList<ExpressItem>)
