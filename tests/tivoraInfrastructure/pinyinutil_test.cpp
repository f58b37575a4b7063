/*
 * Checks the conversion of Chinese text to pinyin at three levels: an upper-case key from the
 * first character, a split of a whole text into pairs of source text and reading, and the plain
 * list of readings of one character. The first two run as parameterised suites over tables of
 * cases, the third is a single test. The output parameters follow different rules:
 * toPinyinComplete replaces what its list held, while toHanyuPinyinStringArray adds to it.
 */
#include "qt_test_env.h"

#include "pinyinhelper.h"
#include "pinyinutil.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct KeyCase
{
    const char *text; // UTF-8
    const char *key;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of KeyCase.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << "'" << c.text << "'";
}

class PinyinKeyTest : public ::testing::TestWithParam<KeyCase>
{};

TEST_P(PinyinKeyTest, KeyComesFromTheFirstCharacter)
{
    EXPECT_EQ(PinyinUtil::toPinyin(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().key));
}

// A Latin letter from A to Z gives its capital, a Chinese character its readings joined by spaces,
// other characters "#". An accented letter therefore gives "#" too.
INSTANTIATE_TEST_SUITE_P(Keys, PinyinKeyTest,
                         ::testing::Values(KeyCase{"", ""}, KeyCase{"alice", "A"}, KeyCase{"Zed", "Z"},
                                           KeyCase{"9lives", "#"}, KeyCase{"_x", "#"},
                                           KeyCase{"\xF0\x9F\x98\x80 smile", "#"}, KeyCase{"\xC3\xA9t\xC3\xA9", "#"},
                                           // One reading; only the first character counts.
                                           KeyCase{"张三", "ZHANG"}, KeyCase{"张伟", "ZHANG"}, KeyCase{"李", "LI"},
                                           // Tone marks go; readings that become equal without them stay once.
                                           KeyCase{"绿", "LV"}, KeyCase{"中国", "ZHONG"}, KeyCase{"女", "NV RU"},
                                           // Heteronyms keep all their readings, the common one first.
                                           KeyCase{"行人", "XING HANG HENG"}, KeyCase{"重", "ZHONG CHONG TONG"},
                                           KeyCase{"地", "DE DI"}));

using Breakdown = QVector<QPair<QString, QString>>;

struct BreakdownCase
{
    const char *text;
    Breakdown pairs;
};

void PrintTo(const BreakdownCase &c, std::ostream *os)
{
    *os << "'" << c.text << "'";
}

class PinyinBreakdownTest : public ::testing::TestWithParam<BreakdownCase>
{};

TEST_P(PinyinBreakdownTest, EveryChineseCharacterIsItsOwnPair)
{
    // Starts filled, so a version that appended would fail in each case.
    Breakdown out{{"stale", "stale"}};
    PinyinUtil::toPinyinComplete(QString::fromUtf8(GetParam().text), out);
    EXPECT_EQ(out, GetParam().pairs);
}

// A run of other characters forms one pair with itself. It has to be written out before the next
// Chinese character and also at the end of the text: "张a1伟xy" gives "a1" between two readings and
// "xy" last.
INSTANTIATE_TEST_SUITE_P(Texts, PinyinBreakdownTest,
                         ::testing::Values(BreakdownCase{"", {}}, BreakdownCase{"bob 42!", {{"bob 42!", "bob 42!"}}},
                                           BreakdownCase{"张", {{"张", "zhang"}}},
                                           BreakdownCase{"Tom张伟", {{"Tom", "Tom"}, {"张", "zhang"}, {"伟", "wei"}}},
                                           BreakdownCase{"张a1伟xy",
                                                         {{"张", "zhang"}, {"a1", "a1"}, {"伟", "wei"}, {"xy", "xy"}}},
                                           // A heteronym takes its first reading.
                                           BreakdownCase{"银行", {{"银", "yin"}, {"行", "xing"}}}));

TEST(PinyinHelperTest, AnswersOnlyForChineseCharacters)
{
    HanyuPinyinOutputFormat format;
    // The entry shows that a character without readings neither clears the list nor adds to it.
    QList<QString> readings{"kept"};
    PinyinHelper::toHanyuPinyinStringArray(QChar('a'), &format, &readings);
    PinyinHelper::toHanyuPinyinStringArray(QChar(0xD83D), &format, &readings); // half of a surrogate pair
    EXPECT_EQ(readings, QList<QString>{"kept"});
    PinyinHelper::toHanyuPinyinStringArray(QChar(0x55EF), &format, &readings); // a reading with no vowel
    EXPECT_EQ(readings, (QList<QString>{"kept", "n", "ng"}));
}

} // namespace
