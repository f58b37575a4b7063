#include "utils/fileurls.h"

#include <gtest/gtest.h>

TEST(FileUrlsTest, PathsAndUrlsRoundTripWithoutLosingCharacters)
{
    struct Case
    {
        QString path;
        QString url;
    };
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
    EXPECT_EQ(urls->toPath(QStringLiteral("/plain/path.txt")), QStringLiteral("/plain/path.txt"));
    EXPECT_EQ(urls->toPath(QStringLiteral("https://example.org/a.png")), QStringLiteral("https://example.org/a.png"));
}
