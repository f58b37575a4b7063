#pragma once

#include "tivorainfrastructure_global.h"

#include <QPair>
#include <QString>
#include <QVector>

// Pinyin for the contact and conversation lists.
class TIVORAINFRASTRUCTURE_EXPORT PinyinUtil
{
public:
    // Index key for grouping and sorting: every reading of the first character, upper case, separated by single
    // spaces; else the first character itself when it is an ASCII letter (upper case); else "#".
    static QString toPinyin(const QString &text);
    // Breakdown for searching: one (character, first reading) pair per Chinese character and one (run, run) pair
    // per run of other characters, in text order.
    static void toPinyinComplete(const QString &text, QVector<QPair<QString, QString>> &out);

private:
    PinyinUtil() = default;

    // True when the whole text is one or more ASCII letters.
    static bool checkRegex(QString &text);
};
