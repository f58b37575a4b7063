// The SQLite access layer on real encrypted files.

#include "bimsdk/cache/database.h"
#include "bimsdk/cache/pagekey.h"
#include "bimsdk/cache/sqlitelibrary.h"
#include "bimsdk/cache/sqlitepool.h"

#include "tempdir.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <stdexcept>

using namespace Brevanto::IM;
using tivora::test::TempDir;

namespace {

// Exercises the database, query, command and transaction classes on files in temporary
// directories, then the page-key derivation that keys those files. The fixture opens, keys and
// fills a new database for each test, in that order, and the tests read back through the same
// classes or through a second connection. The later tests compare the engine's keying with two
// references: the crypto library's PBKDF2 and a raw connection that lets SQLCipher derive the key
// itself. Files are closed before another connection or a plain stream reads them.
std::string fileHeader(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string header(16, '\0');
    in.read(&header[0], 16);
    return header;
}

// Counts the rows the query yields and does not read their values, so a "select count(*)" gives 1
// whatever the total is. A statement that cannot be prepared or stepped leaves as a
// database_error.
int countRows(database &db, const std::string &sql)
{
    int n = 0;
    query q(db, sql);
    for (auto it = q.begin(); it != q.end(); ++it)
        ++n;
    return n;
}

class DatabaseLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = (dir / "layer.db").string();
        db = std::make_unique<database>(path, "", kOpenReadWriteCreate);
        // The key must be set before the first statement, because SQLCipher needs it to read or
        // write the first page. The create table below then writes an encrypted file.
        db->key(kDefaultDatabasePassphrase);
        ASSERT_EQ(0, db->execute("create table t (id integer primary key, name text, n bigint);"));
    }

    // Members are destroyed in reverse order, so the connection closes before the directory object
    // ends.
    TempDir dir;
    std::string path;
    std::unique_ptr<database> db;
};

} // namespace

TEST_F(DatabaseLayerTest, KeyedFileIsEncryptedAndReadableOnlyWithTheKey)
{
    ASSERT_EQ(0, db->execute("insert into t (name) values ('secret-row');"));
    // Closes the connection, so that the header is read from a finished file.
    db.reset();
    // The explicit length keeps the trailing NUL: an unencrypted SQLite file starts with exactly
    // these 16 bytes.
    EXPECT_NE(std::string("SQLite format 3\0", 16), fileHeader(path));

    database reopened(path, "", kOpenReadWrite);
    reopened.key(kDefaultDatabasePassphrase);
    EXPECT_EQ(1, countRows(reopened, "select name from t where name = 'secret-row';"));

    // SQLCipher takes any key at keying time; the wrong one shows at the first statement.
    // Unkeyed, the file reads as no database at all.
    for (const char *wrong : {"wqpa908173", static_cast<const char *>(nullptr)}) {
        database other(path, "", kOpenReadWrite);
        if (wrong)
            other.key(wrong);
        // The same refusal shows in two ways: a query throws, while execute returns a nonzero
        // code.
        EXPECT_THROW(countRows(other, "select count(*) from t;"), database_error);
        EXPECT_NE(0, other.execute("select 1 from t;"));
    }
}

TEST(DatabaseLayerOpenTest, OpeningAMissingFileWithoutCreateThrows)
{
    TempDir dir;
    for (int flags : {kOpenReadOnly, kOpenReadWrite}) {
        // A try block instead of EXPECT_THROW, because the message is checked too.
        try {
            database db((dir / "missing.db").string(), "", flags);
            FAIL() << "opened with flags " << flags;
        } catch (const database_error &e) {
            EXPECT_STREQ("can't connect database", e.what());
        }
    }
    // An empty file name opens nothing and keeps no pool name.
    database none("", "sdk_user");
    EXPECT_FALSE(none.connected());
    EXPECT_EQ("", none.poolName());
}

TEST_F(DatabaseLayerTest, BindsAndReadsEveryKindOfValue)
{
    command insert(*db, "insert into t (id, name, n) values (?, ?, ?);");
    ASSERT_EQ(0, insert.bind(1, 1));
    ASSERT_EQ(0, insert.bind(2, std::string("it's")));
    // This is 2^53 + 1, which a double cannot hold. A value passed through floating point would
    // come back as 9007199254740992.
    ASSERT_EQ(0, insert.bind(3, 9007199254740993LL));
    ASSERT_EQ(0, insert.execute());
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the reset
    // has to come before the second row's values.
    ASSERT_EQ(0, insert.reset());
    ASSERT_EQ(0, insert.bind(1, 2));
    ASSERT_EQ(0, insert.bind(2, static_cast<const char *>(nullptr))); // NULL
    ASSERT_EQ(0, insert.bind(3, -1L));
    ASSERT_EQ(0, insert.execute());
    ASSERT_EQ(0, insert.finish());

    query q(*db, "select id, name, n from t order by id;");
    ASSERT_EQ(3, q.column_count());
    // Columns count from 0, while the bind positions above count from 1.
    EXPECT_STREQ("name", q.column_name(1));
    auto it = q.begin();
    // An ASSERT, so that the iterator is not dereferenced when there is no row.
    ASSERT_NE(q.end(), it);
    EXPECT_EQ(1, (*it).get<int>(0));
    EXPECT_EQ("it's", (*it).get<std::string>(1));
    EXPECT_EQ(9007199254740993LL, (*it).get<long long>(2));
    ++it;
    ASSERT_NE(q.end(), it);
    EXPECT_EQ("", (*it).get<std::string>(1)); // NULL text reads as empty
    EXPECT_EQ(-1L, (*it).get<long>(2));
    ++it;
    EXPECT_EQ(q.end(), it);
}

TEST_F(DatabaseLayerTest, ResultCodesOfCommandsAndEmptyQueries)
{
    command yieldsRow(*db, "select 1;");
    EXPECT_EQ(100, yieldsRow.execute()); // a row is not completion

    query empty(*db, "select id from t;");
    int bodyRuns = 0;
    for (auto it = empty.begin(); it != empty.end(); ++it)
        ++bodyRuns;
    EXPECT_EQ(0, bodyRuns);

    // The statement is prepared in the constructor, so a missing table or a syntax error throws
    // before anything runs.
    EXPECT_THROW(query missing(*db, "select * from no_such_table;"), database_error);
    try {
        command bad(*db, "selec 1;");
        FAIL();
    } catch (const database_error &e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("syntax error"));
    }
    // execute never throws; it reports the code.
    EXPECT_NE(0, db->execute("insert into no_such_table values (1);"));

    ASSERT_EQ(0, db->execute("insert into t (id) values (1);"));
    // This prepares without error, since the duplicate id is found only when the insert runs. The
    // failure therefore arrives as a result code and not as an exception.
    command duplicate(*db, "insert into t (id) values (1);");
    EXPECT_EQ(19, duplicate.execute()); // constraint
}

TEST_F(DatabaseLayerTest, TransactionsCommitRollBackAndDetach)
{
    // Left by an exception: rolled back.
    try {
        // The object is destroyed while the exception unwinds, without a commit, and the row is
        // gone by the time the count below runs.
        transaction tx(*db);
        ASSERT_EQ(0, db->execute("insert into t (id) values (1);"));
        throw std::runtime_error("boom");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(0, countRows(*db, "select id from t;"));

    // commitOnDestroy commits when the object ends.
    {
        transaction tx(*db, true);
        ASSERT_EQ(0, db->execute("insert into t (id) values (2);"));
    }
    EXPECT_EQ(1, countRows(*db, "select id from t where id = 2;"));

    // After commit the destructor executes nothing: a transaction opened by hand afterwards survives it.
    {
        transaction tx(*db);
        ASSERT_EQ(0, db->execute("insert into t (id) values (3);"));
        ASSERT_EQ(0, tx.commit());
        ASSERT_EQ(0, db->execute("BEGIN"));
        ASSERT_EQ(0, db->execute("insert into t (id) values (4);"));
    }
    // COMMIT fails in SQLite when no transaction is open, so success here shows that the
    // destructor left the one begun by hand alone.
    ASSERT_EQ(0, db->execute("COMMIT"));
    EXPECT_EQ(2, countRows(*db, "select id from t where id in (3, 4);"));

    // rollback detaches too.
    {
        // Opened with commitOnDestroy set, to show that an explicit rollback wins over it: row 5
        // must not appear.
        transaction tx(*db, true);
        ASSERT_EQ(0, db->execute("insert into t (id) values (5);"));
        ASSERT_EQ(0, tx.rollback());
    }
    EXPECT_EQ(0, countRows(*db, "select id from t where id = 5;"));

    // A nested BEGIN fails and throws.
    ASSERT_EQ(0, db->execute("BEGIN"));
    // SQLite does not allow BEGIN inside an open transaction, so the constructor's own BEGIN
    // fails.
    EXPECT_THROW(transaction nested(*db), database_error);
    ASSERT_EQ(0, db->execute("ROLLBACK"));
    // Works only because the transaction opened by hand has just been rolled back.
    transaction reserved(*db, false, true);
    EXPECT_EQ(0, reserved.commit());
}

TEST(EscapeSqlQuotesTest, DoublesEachQuoteOnce)
{
    // Escaping twice is not the same as escaping once: text that already holds two quotes comes
    // out with four.
    const std::pair<std::string, std::string> cases[] = {
        {"no quotes", "no quotes"}, {"it's", "it''s"}, {"''", "''''"}, {"'", "''"}, {"", ""}, {"a'b'c", "a''b''c"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(out, escapeSqlQuotes(in)) << in;
}

// ---- keying with the page key the engine derives, against SQLCipher's own derivation ----

namespace {

// Copies the first bytes of the text, as many as the salt holds. The text must be at least that
// long, or the copy reads past its end.
PageKeySalt pageKeySaltOf(const std::string &text)
{
    PageKeySalt salt{};
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(salt.size()), salt.begin());
    return salt;
}

// SQLCipher keeps a file's salt in its first 16 bytes, where a plain file has its format string.
// The buffer is sized beforehand, so a shorter file would give a salt padded with NULs.
PageKeySalt pageKeySaltOfFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string header(kPageKeySaltSize, '\0');
    in.read(&header[0], static_cast<std::streamsize>(header.size()));
    return pageKeySaltOf(header);
}

// Replaces any earlier content, and the stream closes on return, so the file holds exactly these
// bytes when a connection opens it.
void writePageKeyFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A connection keyed through SQLCipher's own derivation of the passphrase.
struct CipherOwnConnection
{
    explicit CipherOwnConnection(const std::string &path, const std::string &passphrase)
    {
        const SqliteApi *sqlite = sqliteApi();
        // EXPECT and not ASSERT, because an ASSERT returns from the function and cannot be used in
        // a constructor.
        EXPECT_EQ(SQLITE_OK,
                  sqlite->open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
        EXPECT_EQ(SQLITE_OK, sqlite->key(handle, passphrase.data(), static_cast<int>(passphrase.size())));
    }
    ~CipherOwnConnection() { sqliteApi()->close(handle); }
    // The result code and message of a statement.
    std::pair<int, std::string> run(const char *sql) const
    {
        const int rc = sqliteApi()->exec(handle, sql, nullptr, nullptr, nullptr);
        // The message belongs to the latest call on the handle, so it is copied straight after the
        // failing statement.
        return {rc, rc == SQLITE_OK ? std::string() : std::string(sqliteApi()->errmsg(handle))};
    }
    sqlite3 *handle = nullptr;
};

// Returns the same pair as CipherOwnConnection::run, so that the two keyings can be compared
// directly.
std::pair<int, std::string> runKeyedByEngine(const std::string &path, const std::string &passphrase, const char *sql)
{
    database db(path, "", kOpenReadWriteCreate);
    db.key(passphrase);
    const int rc = db.execute(sql);
    return {rc, rc == SQLITE_OK ? std::string() : db.errorMessage()};
}

} // namespace

TEST(PageKeyTest, DerivationIsTheCryptoLibrarysPbkdf2HmacSha1)
{
    // Passphrases shorter than, exactly and longer than the hash's block (the last is hashed first), and bytes
    // beyond ASCII; rounds 1, 2 and the production count.
    const std::string salt = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\xff";
    // HMAC-SHA1 works on blocks of 64 bytes. A passphrase of 64 is used as it is, while one of 65
    // is first hashed down to 20, so these two cases sit on either side of the switch.
    const struct
    {
        std::string passphrase;
        int rounds;
    } cases[] = {
        {"", 1},
        {"wqpa908172", 1},
        {"wqpa908172", 2},
        {std::string(64, 'k'), 3},
        {std::string(65, 'k'), 3},
        {std::string(200, '\xe4'), 2},
        {"wqpa908172", kPageKeyRounds},
    };
    for (const auto &c : cases) {
        unsigned char expected[kPageKeySize];
        ASSERT_EQ(1, PKCS5_PBKDF2_HMAC(c.passphrase.data(), static_cast<int>(c.passphrase.size()),
                                       reinterpret_cast<const unsigned char *>(salt.data()),
                                       static_cast<int>(salt.size()), c.rounds, EVP_sha1(), sizeof expected, expected));
        const PageKey key = derivePageKey(c.passphrase, pageKeySaltOf(salt), c.rounds);
        // Built with explicit lengths, since a derived key may contain a NUL byte.
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(expected), sizeof expected),
                  std::string(reinterpret_cast<const char *>(key.data()), key.size()))
            << c.passphrase.size() << " bytes, " << c.rounds << " rounds";
    }
}

TEST(PageKeyTest, RawKeyTextIsTheKeyAndTheSaltInHex)
{
    const PageKeySalt salt = pageKeySaltOf("0123456789abcdef");
    RawPageKeyText text{};
    rawPageKeyText("wqpa908172", salt, text);
    const std::string raw(text.data());
    // 99 is 2 for the opening x', 64 hex digits for the 32-byte key, 32 for the 16-byte salt and 1
    // for the closing quote.
    ASSERT_EQ(99u, raw.size());
    EXPECT_TRUE(isRawPageKeyText(raw));
    EXPECT_EQ("x'", raw.substr(0, 2));
    // The salt starts at 66, after the prefix and the 64 key digits. Its first character '0' is
    // byte 0x30, and the last, 'f', is 0x66.
    EXPECT_EQ("30313233343536373839616263646566'", raw.substr(66));
    // Asked again (now remembered), the same text.
    RawPageKeyText again{};
    rawPageKeyText("wqpa908172", salt, again);
    EXPECT_EQ(raw, std::string(again.data()));

    // The capital X and a key without a salt are accepted too. The rejected ones below include 64
    // characters that are not hex digits and a key of only 62 digits.
    EXPECT_TRUE(isRawPageKeyText("X'" + std::string(64, 'A') + "'"));
    for (const std::string &passphrase : {std::string("wqpa908172"), std::string("x'") + std::string(64, 'g') + "'",
                                          std::string("x'") + std::string(62, 'a') + "'", std::string()})
        EXPECT_FALSE(isRawPageKeyText(passphrase)) << passphrase;
}

TEST(PageKeyTest, FilesOpenWithThePassphraseEitherWayAndWhatIsNoFileOfThePassphraseIsRefusedAlike)
{
    TempDir dir;
    const std::string passphrase = kDefaultDatabasePassphrase;

    // Written through SQLCipher's own derivation, read through the engine's.
    const std::string theirs = (dir / "theirs.db").string();
    {
        // The block ends the connection before the engine opens the file.
        CipherOwnConnection writer(theirs, passphrase);
        ASSERT_EQ(SQLITE_OK,
                  writer.run("PRAGMA journal_mode=WAL; create table t (x); insert into t values (42);").first);
    }
    {
        database db(theirs, "", kOpenReadWrite);
        db.key(passphrase);
        EXPECT_EQ(1, countRows(db, "select x from t where x = 42;"));
    }

    // Written through the engine's (a new file: its salt is made here and lands in the file), read through theirs.
    const std::string ours = (dir / "ours.db").string();
    {
        database db(ours, "", kOpenReadWriteCreate);
        db.key(passphrase);
        ASSERT_EQ(SQLITE_OK, db.execute("PRAGMA journal_mode=WAL; create table t (x); insert into t values (7);"));
    }
    // The file does not begin with the plain header, and the two files differ in salt although
    // they share a passphrase, so their page keys are derived separately.
    EXPECT_NE(pageKeySaltOf(std::string("SQLite format 3\0", 16)), pageKeySaltOfFile(ours));
    EXPECT_NE(pageKeySaltOfFile(theirs), pageKeySaltOfFile(ours));
    EXPECT_EQ(std::make_pair(SQLITE_OK, std::string()),
              CipherOwnConnection(ours, passphrase).run("select count(*) from t where x = 7;"));

    // What either keying refuses, the other refuses with the same code and message: a wrong passphrase, a plain
    // database, a file of noise, a file too short for a header; an empty file is a new database to both.
    const std::string plain = (dir / "plain.db").string();
    {
        // Left unkeyed on purpose, which makes it a valid database that a keyed connection must
        // refuse.
        database db(plain, "", kOpenReadWriteCreate);
        ASSERT_EQ(SQLITE_OK, db.execute("create table t (x);"));
    }
    const std::string noise = (dir / "noise.db").string();
    std::string noiseBytes(8192, '\0');
    // A fixed pattern and not random data, so each run sees the same file: the first bytes are 7,
    // 138 and 18.
    for (std::size_t i = 0; i < noiseBytes.size(); ++i)
        noiseBytes[i] = static_cast<char>((i * 131 + 7) % 251);
    writePageKeyFile(noise, noiseBytes);
    const std::string shortFile = (dir / "short.db").string();
    writePageKeyFile(shortFile, "SQLite");
    const std::string empty = (dir / "empty.db").string();
    writePageKeyFile(empty, "");
    const struct
    {
        std::string path;
        std::string passphrase;
        int rc;
    } cases[] = {
        {ours, "wqpa908173", SQLITE_NOTADB}, {theirs, "wqpa908173", SQLITE_NOTADB},  {plain, passphrase, SQLITE_NOTADB},
        {noise, passphrase, SQLITE_NOTADB},  {shortFile, passphrase, SQLITE_NOTADB}, {empty, passphrase, SQLITE_OK},
    };
    for (const auto &c : cases) {
        // The temporary connection closes at the end of this statement, before the engine opens
        // the same file. Its code is checked against the table first, so the two keyings cannot
        // pass by agreeing on an unexpected result.
        const auto own = CipherOwnConnection(c.path, c.passphrase).run("select count(*) from sqlite_master;");
        EXPECT_EQ(c.rc, own.first) << c.path;
        EXPECT_EQ(own, runKeyedByEngine(c.path, c.passphrase, "select count(*) from sqlite_master;")) << c.path;
    }

    // In memory there is no file salt: SQLCipher's own derivation keys it.
    EXPECT_EQ(std::make_pair(SQLITE_OK, std::string()),
              runKeyedByEngine(":memory:", passphrase, "create table t (x); insert into t values (1);"));
}
