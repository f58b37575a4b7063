/*
 * Both public functions look characters up through readingsOf(), and an empty list of readings is
 * their test for "not a Chinese character". toPinyin() looks at the first character alone, while
 * toPinyinComplete() walks the whole text and gathers characters without a reading in pending.
 */
#include "pinyinutil.h"

#include "pinyinhelper.h"

#include <QList>
#include <QRegularExpression>

namespace {

QList<QString> readingsOf(QChar character)
{
    HanyuPinyinOutputFormat format;
    QList<QString> readings;
    PinyinHelper::toHanyuPinyinStringArray(character, &format, &readings);
    return readings;
}

} // namespace

bool PinyinUtil::checkRegex(QString &text)
{
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]+$"));
    return letters.match(text).hasMatch();
}

QString PinyinUtil::toPinyin(const QString &text)
{
    QString result;
    if (text.isEmpty())
        return result;
    const QChar first = text.at(0);
    const QList<QString> readings = readingsOf(first);
    for (const QString &reading : readings)
        result += QLatin1Char(' ') + reading;
    // Each reading was added with a space before it, so "a" and "b" give " a b"; trimming drops
    // the leading one and the key becomes "A B".
    if (!readings.isEmpty())
        return result.trimmed().toUpper();

    QString firstText(first);
    if (checkRegex(firstText))
        return firstText.toUpper();
    return QStringLiteral("#");
}

void PinyinUtil::toPinyinComplete(const QString &text, QVector<QPair<QString, QString>> &out)
{
    out.clear();
    if (text.isEmpty())
        return;
    QString pending;
    for (int i = 0; i < text.size(); ++i) {
        const QChar character = text.at(i);
        const QList<QString> readings = readingsOf(character);
        if (readings.isEmpty()) {
            // A run is closed by the next character that has a reading. A run that reaches the end
            // of the text meets none, so the last index closes it here.
            pending += character;
            if (i == text.size() - 1)
                out.append(qMakePair(pending, pending));
            continue;
        }
        if (!pending.isEmpty()) {
            out.append(qMakePair(pending, pending));
            pending.clear();
        }
        out.append(qMakePair(QString(character), readings.first()));
    }
}
