// The program started at umask 000 on the loopback world: everything it makes in the user's home (its databases,
// logs, settings, downloaded pictures, and Qt's caches of compiled QML files and shaders) is the user's alone, and a
// cache an earlier start left open to others is not loaded but made again.

#include "worldwindow.h"

#include <QDirIterator>
#include <QFileInfo>

#include <sys/stat.h>

#include <cstdio>
#include <numeric>
#include <set>

using tivora::test::waitUntil;

namespace {

class PrivateFilesAtUmaskZero : public tivora::test::WorldWindowFixture
{
protected:
    void beforeStart() override
    {
        m_umask = ::umask(0);
        // A QML cache an earlier start made at umask 000, a file another account could have replaced in it.
        const QString qmlCache = cacheHome() + QStringLiteral("/Brevanto/TiVora IM Client/qmlcache");
        ASSERT_TRUE(QDir().mkpath(qmlCache));
        for (const QString &folder : {cacheHome() + QStringLiteral("/Brevanto"),
                                      cacheHome() + QStringLiteral("/Brevanto/TiVora IM Client"), qmlCache})
            ::chmod(QFile::encodeName(folder).constData(), 0777);
        QFile planted(qmlCache + QStringLiteral("/planted.qmlc"));
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
        planted.write("not a compiled unit of this program");
        planted.close();
        ::chmod(QFile::encodeName(planted.fileName()).constData(), 0666);
        m_before = everything();
        m_before.erase(planted.fileName());
    }

    void TearDown() override
    {
        WorldWindowFixture::TearDown();
        ::umask(m_umask);
    }

    QString cacheHome() const { return sandbox.home + QStringLiteral("/.cache"); }

    // Every file and folder below the home, but for those the test made.
    std::set<QString> everything() const
    {
        std::set<QString> paths;
        QDirIterator walk(sandbox.home, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
        while (walk.hasNext())
            paths.insert(walk.next());
        return paths;
    }

    static int modeOf(const QString &path)
    {
        struct stat info
        {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    }

    static int countIn(const QString &folder)
    {
        int files = 0;
        QDirIterator walk(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            walk.next();
            ++files;
        }
        return files;
    }

    mode_t m_umask = 022;
    std::set<QString> m_before;
};

TEST_F(PrivateFilesAtUmaskZero, EverythingTheProgramMakesAndQtsCachesAreTheUsersAlone)
{
    // A chat with pictures and a file: the engine downloads them.
    ASSERT_TRUE(openConversation(QStringLiteral("王芳")));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("imageThumbnail")); }));
    EXPECT_TRUE(screenshot(QStringLiteral("private-files.png")));

    const QString qmlCache = cacheHome() + QStringLiteral("/Brevanto/TiVora IM Client/qmlcache");
    EXPECT_FALSE(QFileInfo::exists(qmlCache + QStringLiteral("/planted.qmlc"))) << "the open cache went";
    ASSERT_TRUE(waitUntil([&] { return countIn(qmlCache) > 0; })) << "Qt made its QML cache again";
    QStringList shaderCaches;
    for (const QString &root : {cacheHome(), cacheHome() + QStringLiteral("/Brevanto/TiVora IM Client")})
        for (const QFileInfo &found : QDir(root).entryInfoList({QStringLiteral("qtshadercache*")}, QDir::Dirs))
            shaderCaches << found.filePath();

    QStringList open;
    int files = 0;
    for (const QString &path : everything()) {
        if (m_before.count(path))
            continue;
        const int mode = modeOf(path);
        if (mode < 0)
            continue; // gone meanwhile (a temporary file)
        ++files;
        if ((mode & 077) != 0)
            open << QStringLiteral("%1 %2").arg(mode, 4, 8, QLatin1Char('0')).arg(path.mid(sandbox.home.size()));
    }
    EXPECT_TRUE(open.isEmpty()) << "made open to others at umask 000:\n" << open.join('\n').toStdString();
    std::printf("at umask 000: %d files and folders made, %d in the QML cache, %d in %lld shader caches, %lld open\n",
                files, countIn(qmlCache),
                std::accumulate(shaderCaches.cbegin(), shaderCaches.cend(), 0,
                                [](int sum, const QString &folder) { return sum + countIn(folder); }),
                static_cast<long long>(shaderCaches.size()), static_cast<long long>(open.size()));
}

} // namespace
