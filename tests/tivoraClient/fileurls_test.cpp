/*
 * Checks the conversion between local paths and file URLs and the escaping of file names for
 * display. Both tests walk a table: the first sends each path through toUrl() and back through
 * toPath(), the second compares shownName() with the expected text and then requires the
 * instance's shownFileName() to give the same.
 */
#include "utils/fileurls.h"

#include <gtest/gtest.h>

TEST(FileUrlsTest, PathsAndUrlsRoundTripWithoutLosingCharacters)
{
    struct Case
    {
        QString path;
        QString url;
    };
    // Only the percent sign changes: the "%25" of a path becomes "%2525", so that decoding once
    // gives "%25" back. Spaces and Chinese characters stay readable.
    const Case cases[] = {
        {QStringLiteral("/home/u/a b.png"), QStringLiteral("file:///home/u/a b.png")},
        {QStringLiteral("/tmp/100%25.txt"), QStringLiteral("file:///tmp/100%2525.txt")},
        {QStringLiteral("/tmp/图片.jpg"), QStringLiteral("file:///tmp/图片.jpg")},
    };
    FileUrls *urls = FileUrls::instance();
    for (const Case &c : cases) {
        EXPECT_EQ(urls->toUrl(c.path), c.url) << c.path.toStdString();
        EXPECT_EQ(urls->toPath(urls->toUrl(c.path)), c.path) << c.path.toStdString();
    }
    EXPECT_EQ(urls->toUrl(QString()), QString());
    // Text that is no file URL passes through toPath() unchanged, be it a plain path or a web
    // address.
    EXPECT_EQ(urls->toPath(QStringLiteral("/plain/path.txt")), QStringLiteral("/plain/path.txt"));
    EXPECT_EQ(urls->toPath(QStringLiteral("https://example.org/a.png")), QStringLiteral("https://example.org/a.png"));
}

// A name as the chat shows it and the save dialogs propose it: direction and control characters written out, the
// real extension last and seen.
TEST(FileUrlsTest, AShownNameWritesOutDirectionAndControlCharactersAndKeepsTheRealExtensionLast)
{
    const struct
    {
        QString name;
        QString shown;
    } cases[] = {
        {QStringLiteral("会议纪要.txt"), QStringLiteral("会议纪要.txt")},
        {QStringLiteral("invoice\u202Etxt.sh"), QStringLiteral("invoice<U+202E>txt.sh")},
        {QStringLiteral("a\u2067b\u2069\u200F.exe"), QStringLiteral("a<U+2067>b<U+2069><U+200F>.exe")},
        {QStringLiteral("\u202Bx\u202C\u061C\u200E.pdf"), QStringLiteral("<U+202B>x<U+202C><U+061C><U+200E>.pdf")},
        {QStringLiteral("\u202Ax\u202D\u2066y\u2068.doc"), QStringLiteral("<U+202A>x<U+202D><U+2066>y<U+2068>.doc")},
        {QStringLiteral("two\nlines\r\t.txt"), QStringLiteral("two<U+000A>lines<U+000D><U+0009>.txt")},
        {QStringLiteral("bell\u0007del\u007Fc1\u0085.bin"), QStringLiteral("bell<U+0007>del<U+007F>c1<U+0085>.bin")},
        {QStringLiteral("line\u2028para\u2029.md"), QStringLiteral("line<U+2028>para<U+2029>.md")},
        {QStringLiteral("emoji \U0001F600 and accents é.png"), QStringLiteral("emoji \U0001F600 and accents é.png")},
        {QString(), QString()},
    };
    for (const auto &c : cases) {
        const QString shown = FileUrls::shownName(c.name);
        EXPECT_EQ(shown, c.shown) << c.shown.toStdString();
        EXPECT_EQ(FileUrls::instance()->shownFileName(c.name), shown);
        EXPECT_EQ(shown.section(QLatin1Char('.'), -1), c.name.section(QLatin1Char('.'), -1)) << "the real extension";
    }
}
