/*
 * Finds a character's readings by binary search in the generated table and appends them to the
 * caller's list.
 */
#include "pinyinhelper.h"

#include "pinyintable.h"

#include <algorithm>
#include <cstring>

void PinyinHelper::toHanyuPinyinStringArray(QChar character, HanyuPinyinOutputFormat *format, QList<QString> *readings)
{
    Q_UNUSED(format)
    if (!readings)
        return;
    using namespace tivora::pinyin;
    const std::uint16_t code = character.unicode();
    const std::uint16_t *end = kChars + kCount;
    const std::uint16_t *found = std::lower_bound(kChars, end, code);
    // lower_bound gives the first entry not below code, so an absent character lands on a larger
    // one or on end.
    if (found == end || *found != code)
        return;
    const char *text = kReadings + kOffsets[found - kChars];
    const QStringList list = QString::fromLatin1(text, static_cast<int>(std::strlen(text))).split(QLatin1Char(' '));
    for (const QString &reading : list)
        readings->append(reading);
}
