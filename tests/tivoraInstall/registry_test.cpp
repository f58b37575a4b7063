/*
 * Windows-style key paths are kept as ini files under the user's home, and these tests pin how
 * such keys are written, read back, refused and cleared. A last test pins how a program path is
 * written in the Exec line of a desktop entry. Each registry test makes its SetupSandbox first,
 * because the key files are placed below that sandbox's home folder.
 */
#include "install_test_env.h"

#include "platform/setupsystem/desktopentry.h"
#include "registryfile.h"

#include <gtest/gtest.h>

using namespace tivora::test;
using tivora::platform::registryKeyFile;

namespace {

TEST(RegistryFile, KeepsTheValuesOfAKeyInItsOwnFile)
{
    SetupSandbox sandbox;
    {
        // The inner scope destroys this object before the same key is opened again, so the values
        // read further down come from the file and not from memory.
        RegistryFile key(QStringLiteral("HKEY_CURRENT_USER\\Software\\tivoraClient"));
        ASSERT_TRUE(key.open());
        EXPECT_TRUE(key.setValue(QStringLiteral("cfgPath"), QStringLiteral("/home/用户/tivora")));
        EXPECT_TRUE(key.setValue(QStringLiteral("other"), QStringLiteral("x")));
    }
    RegistryFile key(QStringLiteral("HKEY_CURRENT_USER\\Software\\tivoraClient"));
    ASSERT_TRUE(key.open());
    QString value = QStringLiteral("unchanged");
    // A missing name is not an error: the call returns true and leaves the caller's value as it
    // was, so a default can be set beforehand.
    EXPECT_TRUE(key.getValue(QStringLiteral("missing"), value));
    EXPECT_EQ(value, QStringLiteral("unchanged"));
    EXPECT_TRUE(key.getValue(QStringLiteral("cfgPath"), value));
    EXPECT_EQ(value, QStringLiteral("/home/用户/tivora"));
    // Seeded with a stale entry to show that readAll overwrites names already in the map; the size
    // of 2 is cfgPath plus other.
    QMap<QString, QString> all{{QStringLiteral("other"), QStringLiteral("replaced")}};
    EXPECT_TRUE(key.readAll(all));
    EXPECT_EQ(all.value(QStringLiteral("other")), QStringLiteral("x"));
    EXPECT_EQ(all.size(), 2);
}

TEST(RegistryFile, KeyPathsNeverNameAFileOutsideTheRegistryFolder)
{
    SetupSandbox sandbox;
    const QString folder = sandbox.home + QStringLiteral("/.config/tivora/registry/");
    EXPECT_EQ(registryKeyFile(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Uninstall\\tivoraClient")),
              folder + QStringLiteral("HKEY_LOCAL_MACHINE/Software/Uninstall/tivoraClient.ini"));
    // In order: an empty path, parts that climb with "..", an empty part between two backslashes,
    // a slash inside a part, and a part that is just a dot.
    for (const char *bad : {"", "HKEY_CURRENT_USER\\..\\..\\x", "HKEY_CURRENT_USER\\\\x", "HKEY_CURRENT_USER\\a/b",
                            "HKEY_CURRENT_USER\\."}) {
        EXPECT_TRUE(registryKeyFile(QString::fromLatin1(bad)).isEmpty()) << bad;
        RegistryFile key{QString::fromLatin1(bad)};
        EXPECT_FALSE(key.open()) << bad;
        EXPECT_FALSE(key.setValue(QStringLiteral("a"), QStringLiteral("b")));
    }
}

TEST(RegistryFile, ClearingAKeyRemovesItsValuesAndSubKeys)
{
    SetupSandbox sandbox;
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\tivoraClient");
    {
        RegistryFile values(key);
        ASSERT_TRUE(values.open());
        values.setValue(QStringLiteral("cfgPath"), QStringLiteral("/x"));
        RegistryFile sub(key + QStringLiteral("\\window"));
        ASSERT_TRUE(sub.open());
        sub.setValue(QStringLiteral("width"), QStringLiteral("800"));
        // Shares the parent Software with the cleared key, so it shows that clearing stops at the
        // key's own subtree.
        RegistryFile sibling(QStringLiteral("HKEY_CURRENT_USER\\Software\\other"));
        ASSERT_TRUE(sibling.open());
        sibling.setValue(QStringLiteral("kept"), QStringLiteral("1"));
    }
    EXPECT_TRUE(tivora::platform::clearRegistryKey(key));
    EXPECT_FALSE(QFileInfo::exists(registryKeyFile(key)));
    EXPECT_FALSE(QFileInfo::exists(registryKeyFile(key + QStringLiteral("\\window"))));
    EXPECT_TRUE(QFileInfo::exists(registryKeyFile(QStringLiteral("HKEY_CURRENT_USER\\Software\\other"))));
    EXPECT_TRUE(tivora::platform::clearRegistryKey(key)); // already gone
}

TEST(DesktopEntry, ExecQuotesAndEscapesThePathAsTheRulesRequire)
{
    // Escaping happens twice: a dollar sign, double quote or backtick gets a backslash for the
    // quoting, which is then doubled for the file format, giving two. A backslash in the path
    // therefore becomes four. A percent sign is doubled but needs no quotes.
    const std::pair<const char *, const char *> cases[] = {
        {"/opt/tivora/tivoraClient", "/opt/tivora/tivoraClient"},
        {"/opt/my tivora/tivoraClient", "\"/opt/my tivora/tivoraClient\""},
        {"/opt/100%/tivoraClient", "/opt/100%%/tivoraClient"},
        {"/opt/a$b\"c`d/tivoraClient", "\"/opt/a\\\\$b\\\\\"c\\\\`d/tivoraClient\""},
        {"/opt/back\\slash/tivoraClient", "\"/opt/back\\\\\\\\slash/tivoraClient\""},
        {"/opt/it's/tivoraClient", "\"/opt/it's/tivoraClient\""},
        {"/opt/用户/tivoraClient", "/opt/用户/tivoraClient"},
    };
    for (const auto &[path, exec] : cases)
        EXPECT_EQ(tivora::platform::desktopExecValue(QString::fromUtf8(path)), QString::fromUtf8(exec)) << path;
}

} // namespace
