// Dropped files before the input box: pictures, videos and files sorted by content, the size limits of
// dropFiles (whole MB) and getFileIsLarge (MB with fractions), the ten-position walk, folders, empty files,
// names with spaces (kept on disk) and a picture path carrying a text.

#include "clienttest_support.h"
#include "conversationservice/conversationservice.h"
#include "tempdir.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Writes files of chosen length into a temporary folder, hands their URLs to the shared
// ConversationService and tells from its signals how each one was sorted. A Spies object is
// created before each dropFiles call, because a spy records only what is emitted after it
// connects. The service is one instance for all the tests, so a fresh Spies also starts every
// count at zero.
const QByteArray kGif = QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 13);
const QByteArray kPng = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
const QByteArray kMp4 = QByteArray::fromHex("000000186674797069736f6d0000020069736f6d69736f326d703431");

class DropFilesTest : public testing::Test
{
protected:
    // A file of exactly size bytes that starts with head (the rest is a hole).
    QString make(const QString &name, const QByteArray &head, qint64 size)
    {
        const QString path = QString::fromStdString(dir.str()) + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // For size 0 left() writes nothing. Otherwise resize() stretches the short head to the
        // exact length, so a 300 MB case does not have to write 300 MB of data.
        file.write(head.left(static_cast<int>(size)));
        EXPECT_TRUE(file.resize(size));
        return path;
    }

    struct Spies
    {
        QSignalSpy images{ConversationService::instance(), &ConversationService::insertImageToInput};
        QSignalSpy videos{ConversationService::instance(), &ConversationService::insertVideoToInput};
        QSignalSpy files{ConversationService::instance(), &ConversationService::insertFileToInput};
        QSignalSpy texts{ConversationService::instance(), &ConversationService::insertMsgToInput};
        QSignalSpy gifLarge{ConversationService::instance(), &ConversationService::sigGifSizeLarge};
        QSignalSpy fileLarge{ConversationService::instance(), &ConversationService::sigFileSizeLarge};
        QSignalSpy empty{ConversationService::instance(), &ConversationService::sigNullFileTips};
    };

    tivora::test::TempDir dir;
};

} // namespace

TEST_F(DropFilesTest, SizeLimitsOfBothChecksAtTheirEdges)
{
    constexpr qint64 MB = 1048576;
    // At 200 MB + 1 byte dropFiles counts 200 whole MB and still accepts the video, while
    // getFileIsLarge sees a little more than 200 and answers true. At exactly 5 MB a GIF goes the
    // other way: dropFiles already refuses it, getFileIsLarge does not. For gif-named.png
    // dropFiles goes by the content, whereas getFileIsLarge does not hold its 6 MB to the GIF
    // limit.
    const struct
    {
        const char *name;
        QByteArray head;
        qint64 size;
        const char *dropped; // image, video, file, gif tip, picture tip
        bool large;
    } cases[] = {
        {"a.gif", kGif, 5 * MB, "gif tip", false},         {"b.gif", kGif, 5 * MB + 1, "gif tip", true},
        {"c.png", kPng, 50 * MB - 1, "image", false},      {"d.png", kPng, 50 * MB, "picture tip", false},
        {"gif-named.png", kGif, 6 * MB, "gif tip", false}, {"e.mp4", kMp4, 200 * MB, "video", false},
        {"f.mp4", kMp4, 200 * MB + 1, "video", true},      {"g.exe", "MZ", 300 * MB, "file", false},
        {"h.TXT", "text", 200 * MB + 1, "file", true},
    };
    for (const auto &c : cases) {
        const QString path = make(QString::fromLatin1(c.name), c.head, c.size);
        Spies spies;
        ConversationService::instance()->dropFiles(QStringLiteral("0_u1_u2"), {QUrl::fromLocalFile(path)});
        // Both picture tips arrive through sigGifSizeLarge, so the end of its text tells them
        // apart. A drop that raised only sigFileSizeLarge or sigNullFileTips would count as
        // "nothing".
        const QString dropped = spies.images.count()          ? "image"
                                : spies.videos.count()        ? "video"
                                : spies.files.count()         ? "file"
                                : spies.gifLarge.count() == 0 ? "nothing"
                                : spies.gifLarge.at(0).at(0).toString().endsWith(QStringLiteral("Gif不能大于5M"))
                                    ? "gif tip"
                                    : "picture tip";
        EXPECT_EQ(dropped, QString::fromLatin1(c.dropped)) << c.name;
        EXPECT_EQ(ConversationService::instance()->getFileIsLarge(path), c.large) << c.name;
    }
}

TEST_F(DropFilesTest, TheWalkHandlesTenPositionsKeepsNamesAndCarriesAPicturesText)
{
    QList<QUrl> eleven;
    for (int i = 0; i < 11; ++i)
        eleven << QUrl::fromLocalFile(make(QStringLiteral("f%1.bin").arg(i), "data", 4));
    {
        Spies spies;
        ConversationService::instance()->dropFiles(QStringLiteral("0_u1_u2"), eleven);
        EXPECT_EQ(spies.files.count(), 10);
    }
    {
        Spies spies;
        QList<QUrl> remoteFirst = eleven;
        // The remote address yields no file but uses up one of the ten positions, which leaves
        // nine for local files.
        remoteFirst.prepend(QUrl(QStringLiteral("https://example.org/x.png")));
        ConversationService::instance()->dropFiles(QStringLiteral("0_u1_u2"), remoteFirst);
        EXPECT_EQ(spies.files.count(), 9);
    }

    Spies spies;
    // The # and the literal %20 would be misread if the path were parsed as URL text;
    // fromLocalFile encodes them and toLocalFile must give them back unchanged.
    const QString spaced = make(QStringLiteral("two  spaces #1 %20.bin"), "data", 4);
    const QString picture = make(QStringLiteral("pic #a.png"), kPng, kPng.size());
    const QString text = make(QStringLiteral("notes.txt"), "notes", 5);
    const QString emptyFile = make(QStringLiteral("empty.txt"), QByteArray(), 0);
    ConversationService::instance()->dropFiles(
        QStringLiteral("0_u1_u2"),
        {QUrl::fromLocalFile(QString::fromStdString(dir.str())), QUrl::fromLocalFile(spaced),
         QUrl::fromLocalFile(picture + QStringLiteral("##P##said this")),
         QUrl::fromLocalFile(text + QStringLiteral("##P##not for files")), QUrl::fromLocalFile(emptyFile)});
    ASSERT_EQ(spies.files.count(), 2) << "the folder is skipped";
    EXPECT_EQ(QUrl(spies.files.at(0).at(1).toString()).toLocalFile(), spaced);
    EXPECT_TRUE(QFile::exists(spaced)) << "the dropped file keeps its name on disk";
    // The ##P## part is cut from an ordinary file's path too, but its text is dropped: the only
    // entry in spies.texts is the picture's.
    EXPECT_EQ(QUrl(spies.files.at(1).at(1).toString()).toLocalFile(), text);
    ASSERT_EQ(spies.images.count(), 1);
    // The picture signal carries a plain path, unlike the file signal, whose argument is read back
    // through QUrl above.
    EXPECT_EQ(spies.images.at(0).at(1).toString(), picture);
    ASSERT_EQ(spies.texts.count(), 1);
    EXPECT_EQ(spies.texts.at(0).at(2).toString(), QStringLiteral("said this"));
    ASSERT_EQ(spies.empty.count(), 1);
    EXPECT_EQ(spies.empty.at(0).at(0).toString(), QStringLiteral("empty.txt"));
}
