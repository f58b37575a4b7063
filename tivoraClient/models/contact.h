#pragma once

// One row of the people lists, held by value. The pinyin fields are filled by the producer.

#include <QMetaType>
#include <QPair>
#include <QString>
#include <QVector>

struct Contact
{
    QString userName;
    int userType = 0; // 3 marks a robot
    QString remark;
    QString userId; // the key of every lookup
    QString tivoraId;
    QString pinyinCode; // sort key: pinyin of the remark, or of the name without one
    QString namePinyin;
    QString remarkPinyin;
    QVector<QPair<QString, QString>> nameCodes;   // (character, pinyin) of the name
    QVector<QPair<QString, QString>> remarkCodes; // (character, pinyin) of the remark
    QString headPhoto;
    QString extendTag;
    bool userChecked = false;
    QString userMobile;
    int userSex = 0;
    QString userSign;
    QString userArea;
    int relationType = -1;
    int relationDelType = -1;
};

Q_DECLARE_METATYPE(Contact)
