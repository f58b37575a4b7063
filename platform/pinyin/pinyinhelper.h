#pragma once

// Chinese characters to pinyin readings.

#include <QChar>
#include <QList>
#include <QString>

// How readings are written. The defaults, the only form there is: lower case, no tone marks, "v" for u with
// diaeresis.
class HanyuPinyinOutputFormat
{
public:
    HanyuPinyinOutputFormat() = default;
};

class PinyinHelper
{
public:
    // Appends every reading of the character, the most common first; appends nothing for a character that has
    // none (anything that is not a Chinese character).
    static void toHanyuPinyinStringArray(QChar character, HanyuPinyinOutputFormat *format, QList<QString> *readings);
};
