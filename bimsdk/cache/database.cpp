#include "bimsdk/cache/database.h"

#include "bimsdk/cache/pagekey.h"
#include "bimsdk/cache/sqlitelibrary.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Brevanto::IM {

namespace {

const char *const kCannotConnect = "can't connect database";

const SqliteApi &api()
{
    const SqliteApi *loaded = sqliteApi();
    if (!loaded)
        throw database_error(kCannotConnect);
    return *loaded;
}

// Entry points for paths that must not throw; null when the library is not there (no handle can exist then).
const SqliteApi *apiOrNull()
{
    return sqliteApi();
}

// Narrows an existing regular file (never a link) to its owner. By its path only: closing a descriptor of a file
// drops every lock this process holds on it, and other connections of this process may hold SQLite's.
void narrowToOwner(const std::string &path)
{
    struct stat status = {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 077) != 0)
        ::chmod(path.c_str(), status.st_mode & 0700);
}

// The database and its journals hold the user's messages: they are the user's alone. A database about to be
// created is made 0600 before SQLite opens it (its journals take the database's mode); existing ones are narrowed.
void keepPrivate(const std::string &fileName, int flags)
{
    if (fileName == ":memory:" || fileName.rfind("file:", 0) == 0)
        return;
    struct stat status = {};
    if ((flags & kOpenCreate) && ::lstat(fileName.c_str(), &status) != 0 && errno == ENOENT) {
        // A file that did not exist is open nowhere in this process.
        const int fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        narrowToOwner(fileName + suffix);
}

// The salt the file's pages are keyed with, read as SQLCipher reads it when the connection is keyed: the file's
// first 16 bytes, through the connection's own descriptor (a descriptor of our own would drop this process's
// locks on the file when closed). A file too short to hold one (new or empty) gets a fresh random salt, which
// SQLCipher writes with the first page. False when the connection has no file (in memory).
bool fileSalt(const SqliteApi &sqlite, sqlite3 *handle, PageKeySalt &salt)
{
    sqlite3_file *file = nullptr;
    if (sqlite.file_control(handle, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return false;
    const int rc = file->pMethods->xRead(file, salt.data(), static_cast<int>(salt.size()), 0);
    if (rc == SQLITE_OK)
        return true;
    if (rc != SQLITE_IOERR_SHORT_READ)
        return false;
    return RAND_bytes(salt.data(), static_cast<int>(salt.size())) == 1;
}

std::uint64_t nextConnectionSerial()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

} // namespace

database_error::database_error(const char *message)
    : std::runtime_error(message ? message : "")
{}

database_error::database_error(const std::string &message)
    : std::runtime_error(message)
{}

database_error::database_error(const database &db)
    : std::runtime_error(db.errorMessage())
{}

// ---- page keys ----

namespace {

// SHA-1 on fixed-size state, so that a round of the key derivation is two block compressions and nothing else
// (the crypto library's contexts are allocated per use).
struct PageKeySha1
{
    static constexpr std::size_t kBlock = 64;
    static constexpr std::size_t kDigest = 20;

    std::uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    unsigned char pending[kBlock] = {};
    std::size_t pendingSize = 0;
    std::uint64_t total = 0;

    static std::uint32_t rotl(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

    static void compress(std::uint32_t state[5], const unsigned char *block)
    {
        std::uint32_t w[80];
        for (int i = 0; i < 16; ++i)
            w[i] = std::uint32_t(block[4 * i]) << 24 | std::uint32_t(block[4 * i + 1]) << 16 |
                   std::uint32_t(block[4 * i + 2]) << 8 | std::uint32_t(block[4 * i + 3]);
        for (int i = 16; i < 80; ++i)
            w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        const auto step = [&](std::uint32_t f, std::uint32_t k, std::uint32_t word) {
            const std::uint32_t t = rotl(a, 5) + f + e + k + word;
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = t;
        };
        // Four loops of twenty rounds rather than one with a choice per round.
        for (int i = 0; i < 20; ++i)
            step((b & c) | (~b & d), 0x5A827999u, w[i]);
        for (int i = 20; i < 40; ++i)
            step(b ^ c ^ d, 0x6ED9EBA1u, w[i]);
        for (int i = 40; i < 60; ++i)
            step((b & c) | (b & d) | (c & d), 0x8F1BBCDCu, w[i]);
        for (int i = 60; i < 80; ++i)
            step(b ^ c ^ d, 0xCA62C1D6u, w[i]);
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }

    void update(const unsigned char *data, std::size_t size)
    {
        total += size;
        while (size > 0) {
            const std::size_t take = std::min(size, kBlock - pendingSize);
            std::memcpy(pending + pendingSize, data, take);
            pendingSize += take;
            data += take;
            size -= take;
            if (pendingSize == kBlock) {
                compress(h, pending);
                pendingSize = 0;
            }
        }
    }

    void final(unsigned char digest[kDigest])
    {
        const std::uint64_t bits = total * 8;
        const unsigned char one = 0x80, zero = 0;
        update(&one, 1);
        while (pendingSize != kBlock - 8)
            update(&zero, 1);
        unsigned char length[8];
        for (int i = 0; i < 8; ++i)
            length[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
        update(length, 8);
        storeState(h, digest);
    }

    static void storeState(const std::uint32_t state[5], unsigned char *out)
    {
        for (int i = 0; i < 5; ++i) {
            out[4 * i] = static_cast<unsigned char>(state[i] >> 24);
            out[4 * i + 1] = static_cast<unsigned char>(state[i] >> 16);
            out[4 * i + 2] = static_cast<unsigned char>(state[i] >> 8);
            out[4 * i + 3] = static_cast<unsigned char>(state[i]);
        }
    }
};

// HMAC-SHA1 with the key's inner and outer blocks absorbed once. A message of one digest's length (every round
// after the first, and the first too, whose salt and block number are 16 + 4 bytes) is then one compression
// for each side.
struct PageKeyHmac
{
    std::uint32_t inner[5];
    std::uint32_t outer[5];

    explicit PageKeyHmac(const std::string &key)
    {
        unsigned char block[PageKeySha1::kBlock] = {};
        if (key.size() > PageKeySha1::kBlock) {
            PageKeySha1 hash;
            hash.update(reinterpret_cast<const unsigned char *>(key.data()), key.size());
            hash.final(block);
        } else {
            std::memcpy(block, key.data(), key.size());
        }
        unsigned char pad[PageKeySha1::kBlock];
        PageKeySha1 start;
        for (std::size_t i = 0; i < sizeof pad; ++i)
            pad[i] = block[i] ^ 0x36;
        std::memcpy(inner, start.h, sizeof inner);
        PageKeySha1::compress(inner, pad);
        for (std::size_t i = 0; i < sizeof pad; ++i)
            pad[i] = block[i] ^ 0x5c;
        std::memcpy(outer, start.h, sizeof outer);
        PageKeySha1::compress(outer, pad);
        wipeSecret(block, sizeof block);
        wipeSecret(pad, sizeof pad);
    }

    // HMAC of a 20-byte message, in place.
    void digestOfDigest(unsigned char message[PageKeySha1::kDigest]) const
    {
        // One padded block: the message, the end marker, the length of the pad block plus the message in bits.
        unsigned char block[PageKeySha1::kBlock] = {};
        block[PageKeySha1::kDigest] = 0x80;
        const std::uint32_t bits = (PageKeySha1::kBlock + PageKeySha1::kDigest) * 8;
        block[62] = static_cast<unsigned char>(bits >> 8);
        block[63] = static_cast<unsigned char>(bits);
        std::uint32_t state[5];
        std::memcpy(block, message, PageKeySha1::kDigest);
        std::memcpy(state, inner, sizeof state);
        PageKeySha1::compress(state, block);
        PageKeySha1::storeState(state, block);
        std::memcpy(state, outer, sizeof state);
        PageKeySha1::compress(state, block);
        PageKeySha1::storeState(state, message);
    }
};

struct RememberedPageKey
{
    std::string passphrase;
    PageKeySalt salt;
    PageKey key;
};

// Few files are open in a process (the user's database, the one being migrated); the oldest pair gives way.
constexpr std::size_t kRememberedPageKeys = 8;

std::mutex &rememberedPageKeysMutex()
{
    static std::mutex m;
    return m;
}

std::deque<RememberedPageKey> &rememberedPageKeys()
{
    // Never destroyed: a connection may be keyed during static destruction.
    static auto *keys = new std::deque<RememberedPageKey>();
    return *keys;
}

void forget(RememberedPageKey &entry)
{
    wipeSecret(entry.passphrase.data(), entry.passphrase.size());
    wipeSecret(entry.key.data(), entry.key.size());
}

} // namespace

void wipeSecret(void *data, std::size_t size)
{
    if (data && size)
        OPENSSL_cleanse(data, size);
}

PageKey derivePageKey(const std::string &passphrase, const PageKeySalt &salt, int rounds)
{
    static_assert(kPageKeySaltSize + 4 == PageKeySha1::kDigest, "the first round's message is one digest long");
    const PageKeyHmac hmac(passphrase);
    PageKey key{};
    for (std::size_t offset = 0, blockNumber = 1; offset < key.size(); offset += PageKeySha1::kDigest, ++blockNumber) {
        unsigned char u[PageKeySha1::kDigest];
        std::memcpy(u, salt.data(), salt.size());
        for (int i = 0; i < 4; ++i)
            u[salt.size() + i] = static_cast<unsigned char>(blockNumber >> (24 - 8 * i));
        hmac.digestOfDigest(u);
        unsigned char t[PageKeySha1::kDigest];
        std::memcpy(t, u, sizeof t);
        for (int round = 1; round < rounds; ++round) {
            hmac.digestOfDigest(u);
            for (std::size_t i = 0; i < sizeof t; ++i)
                t[i] ^= u[i];
        }
        std::memcpy(key.data() + offset, t, std::min(sizeof t, key.size() - offset));
        wipeSecret(u, sizeof u);
        wipeSecret(t, sizeof t);
    }
    return key;
}

void rawPageKeyText(const std::string &passphrase, const PageKeySalt &salt, RawPageKeyText &text)
{
    const auto remembered = [&](PageKey &key) {
        for (const RememberedPageKey &entry : rememberedPageKeys()) {
            if (entry.salt == salt && entry.passphrase == passphrase) {
                key = entry.key;
                return true;
            }
        }
        return false;
    };
    PageKey key{};
    bool known = false;
    {
        std::lock_guard<std::mutex> lock(rememberedPageKeysMutex());
        known = remembered(key);
    }
    if (!known) {
        // Outside the lock: another file's keying does not wait for this derivation.
        key = derivePageKey(passphrase, salt);
        std::lock_guard<std::mutex> lock(rememberedPageKeysMutex());
        PageKey meanwhile{};
        auto &keys = rememberedPageKeys();
        if (!remembered(meanwhile))
            keys.push_back(RememberedPageKey{passphrase, salt, key});
        wipeSecret(meanwhile.data(), meanwhile.size());
        if (keys.size() > kRememberedPageKeys) {
            forget(keys.front());
            keys.pop_front();
        }
    }
    static const char hex[] = "0123456789abcdef";
    std::size_t at = 0;
    text[at++] = 'x';
    text[at++] = '\'';
    const auto put = [&](const unsigned char *bytes, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            text[at++] = hex[bytes[i] >> 4];
            text[at++] = hex[bytes[i] & 0x0F];
        }
    };
    put(key.data(), key.size());
    put(salt.data(), salt.size());
    text[at++] = '\'';
    text[at] = '\0';
    wipeSecret(key.data(), key.size());
}

bool isRawPageKeyText(const std::string &text)
{
    const std::size_t digits = text.size() - 3;
    if (text.size() < 3 || (digits != 2 * kPageKeySize && digits != 2 * (kPageKeySize + kPageKeySaltSize)))
        return false;
    if ((text[0] != 'x' && text[0] != 'X') || text[1] != '\'')
        return false;
    for (std::size_t i = 2; i < 2 + digits; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// ---- database ----

database::database(const std::string &fileName, const std::string &poolName, int flags, const char *vfs)
{
    if (fileName.empty())
        return;
    const SqliteApi &sqlite = api();
    keepPrivate(fileName, flags);
    sqlite3 *handle = nullptr;
    if (sqlite.open_v2(fileName.c_str(), &handle, flags, vfs) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails; release it.
        if (handle)
            sqlite.close(handle);
        throw database_error(kCannotConnect);
    }
    m_handle = handle;
    m_poolName = poolName;
    m_serial = nextConnectionSerial();
    sqlite.update_hook(m_handle, &database::onRowWritten, this);
}

database::~database()
{
    if (m_handle)
        disconnect();
}

void database::key(const char *passphrase)
{
    key(std::string(passphrase ? passphrase : ""));
}

void database::key(const std::string &passphrase)
{
    if (!m_handle)
        throw database_error(kCannotConnect);
    const SqliteApi &sqlite = api();
    PageKeySalt salt{};
    int rc = SQLITE_OK;
    if (!passphrase.empty() && !isRawPageKeyText(passphrase) && fileSalt(sqlite, m_handle, salt)) {
        RawPageKeyText text{};
        rawPageKeyText(passphrase, salt, text);
        rc = sqlite.key(m_handle, text.data(), static_cast<int>(kRawPageKeyTextSize));
        wipeSecret(text.data(), text.size());
    } else {
        // No file of its own (in memory), no passphrase, or a raw key already: SQLCipher's own path.
        rc = sqlite.key(m_handle, passphrase.data(), static_cast<int>(passphrase.size()));
    }
    if (rc != SQLITE_OK)
        throw database_error(*this);
}

int database::execute(const char *sql)
{
    const SqliteApi *sqlite = apiOrNull();
    if (!m_handle || !sqlite || !sql)
        return SQLITE_MISUSE;
    const int rc = sqlite->exec(m_handle, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        noteFailure(rc);
    return rc;
}

void database::noteFailure(int rc) noexcept
{
    if (m_failure || rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE)
        return;
    const SqliteApi *sqlite = apiOrNull();
    int code = rc;
    try {
        if (m_handle && sqlite) {
            // The extended code says more (which I/O failed) when it belongs to the same result.
            const int extended = sqlite->extended_errcode(m_handle);
            if ((extended & 0xff) == (rc & 0xff))
                code = extended;
            const char *text = sqlite->errmsg(m_handle);
            m_failure.text = text ? text : "";
        }
    } catch (...) {
        m_failure.text.clear();
    }
    m_failure.code = code;
}

DatabaseFailure database::takeFailure()
{
    DatabaseFailure failure = std::move(m_failure);
    m_failure = DatabaseFailure();
    return failure;
}

int database::disconnect()
{
    const SqliteApi *sqlite = apiOrNull();
    if (!m_handle || !sqlite)
        return SQLITE_OK;
    finalizeKept();
    const int rc = sqlite->close(m_handle);
    if (rc == SQLITE_OK)
        m_handle = nullptr;
    return rc;
}

std::uint64_t database::writesTo(const char *table) const
{
    for (const auto &entry : m_writes) {
        if (entry.first == table)
            return entry.second;
    }
    return 0;
}

long long database::totalChanges() const
{
    const SqliteApi *sqlite = apiOrNull();
    return m_handle && sqlite ? sqlite->total_changes(m_handle) : -1;
}

void database::onRowWritten(void *self, int, const char *, const char *table, long long)
{
    // Called by SQLite inside the step that writes the row: only our own counters are touched here.
    auto &writes = static_cast<database *>(self)->m_writes;
    for (auto &entry : writes) {
        if (entry.first == table) {
            ++entry.second;
            return;
        }
    }
    writes.emplace_back(table, 1);
}

int database::variableLimit() const
{
    const SqliteApi *sqlite = apiOrNull();
    return m_handle && sqlite ? sqlite->limit(m_handle, SQLITE_LIMIT_VARIABLE_NUMBER, -1) : 0;
}

long long database::dataVersion()
{
    const SqliteApi *sqlite = apiOrNull();
    if (!m_handle || !sqlite)
        return -1;
    sqlite3_stmt *stmt = nullptr;
    try {
        stmt = takeStatement("PRAGMA data_version;");
    } catch (const database_error &) {
        return -1;
    }
    const long long version = sqlite->step(stmt) == SQLITE_ROW ? sqlite->column_int64(stmt, 0) : -1;
    giveBack(stmt);
    return version;
}

sqlite3_stmt *database::takeStatement(const char *sql)
{
    const size_t length = std::strlen(sql);
    for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
        if (it->sql.size() == length && std::memcmp(it->sql.data(), sql, length) == 0) {
            sqlite3_stmt *stmt = it->stmt;
            m_kept.erase(std::next(it).base());
            return stmt;
        }
    }
    const SqliteApi &sqlite = api();
    sqlite3_stmt *stmt = nullptr;
    if (const int rc = sqlite.prepare_v2(m_handle, sql, static_cast<int>(length), &stmt, nullptr); rc != SQLITE_OK) {
        if (stmt)
            sqlite.finalize(stmt);
        noteFailure(rc);
        throw database_error(*this);
    }
    return stmt;
}

int database::giveBack(sqlite3_stmt *stmt)
{
    const SqliteApi *sqlite = apiOrNull();
    const int rc = sqlite->reset(stmt);
    sqlite->clear_bindings(stmt);
    const char *text = sqlite->sql(stmt);
    if (!m_handle || !text) {
        sqlite->finalize(stmt);
        return rc;
    }
    for (const KeptStatement &kept : m_kept) {
        if (kept.sql == text) {
            // Two statement objects of the same text were alive at once; one prepared statement is enough.
            sqlite->finalize(stmt);
            return rc;
        }
    }
    if (m_kept.size() >= kKeptStatements) {
        sqlite->finalize(m_kept.front().stmt);
        m_kept.erase(m_kept.begin());
    }
    m_kept.push_back({text, stmt});
    return rc;
}

int database::runKept(const char *sql) noexcept
{
    const SqliteApi *sqlite = apiOrNull();
    if (!m_handle || !sqlite)
        return SQLITE_MISUSE;
    sqlite3_stmt *stmt = nullptr;
    try {
        stmt = takeStatement(sql);
    } catch (const std::exception &) {
        return SQLITE_ERROR;
    }
    const int rc = sqlite->step(stmt);
    noteFailure(rc);
    giveBack(stmt);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

void database::finalizeKept()
{
    const SqliteApi *sqlite = apiOrNull();
    for (const KeptStatement &kept : m_kept)
        sqlite->finalize(kept.stmt);
    m_kept.clear();
}

std::string database::errorMessage() const
{
    const SqliteApi *sqlite = apiOrNull();
    if (!m_handle || !sqlite)
        return kCannotConnect;
    const char *text = sqlite->errmsg(m_handle);
    return text ? text : "";
}

// ---- statement ----

statement::statement(database &db, const char *sql)
    : m_db(db)
{
    if (!sql)
        return;
    if (!db.handle())
        throw database_error(kCannotConnect);
    m_stmt = db.takeStatement(sql);
}

statement::~statement()
{
    finish();
}

int statement::bind(int index, const std::string &value)
{
    if (!m_stmt)
        return SQLITE_MISUSE;
    return apiOrNull()->bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

int statement::bind(int index, const char *value)
{
    if (!m_stmt)
        return SQLITE_MISUSE;
    return apiOrNull()->bind_text(m_stmt, index, value, -1, SQLITE_TRANSIENT);
}

int statement::bind(int index, int value)
{
    if (!m_stmt)
        return SQLITE_MISUSE;
    return apiOrNull()->bind_int(m_stmt, index, value);
}

int statement::bind(int index, long value)
{
    return bind(index, static_cast<long long>(value));
}

int statement::bind(int index, long long value)
{
    if (!m_stmt)
        return SQLITE_MISUSE;
    return apiOrNull()->bind_int64(m_stmt, index, static_cast<sqlite3_int64>(value));
}

int statement::reset()
{
    if (!m_stmt)
        return SQLITE_MISUSE;
    return apiOrNull()->reset(m_stmt);
}

int statement::finish()
{
    if (!m_stmt)
        return SQLITE_OK;
    sqlite3_stmt *stmt = m_stmt;
    m_stmt = nullptr;
    return m_db.giveBack(stmt);
}

// ---- command ----

int command::execute()
{
    if (!m_stmt)
        return SQLITE_MISUSE;
    const SqliteApi *sqlite = apiOrNull();
    const int rc = sqlite->step(m_stmt);
    m_db.noteFailure(rc);
    if (rc == SQLITE_ERROR) {
        // A kept statement whose text no longer prepares (a table dropped since) fails here rather than where it
        // was made: it throws as a fresh statement of that text would have.
        sqlite3_stmt *fresh = nullptr;
        const int prepared = sqlite->prepare_v2(m_db.handle(), sqlite->sql(m_stmt), -1, &fresh, nullptr);
        if (fresh)
            sqlite->finalize(fresh);
        if (prepared != SQLITE_OK)
            throw database_error(m_db);
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// ---- query ----

int query::step()
{
    if (!m_stmt)
        throw database_error(kCannotConnect);
    const int rc = apiOrNull()->step(m_stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        m_db.noteFailure(rc);
        throw database_error(m_db);
    }
    return rc;
}

query::iterator query::begin()
{
    return iterator(this, step());
}

query::iterator query::end()
{
    return iterator(this, SQLITE_DONE);
}

query::iterator &query::iterator::operator++()
{
    m_rc = m_query->step();
    return *this;
}

query::rows query::iterator::operator*() const
{
    return rows(m_query->m_stmt);
}

int query::column_count() const
{
    return m_stmt ? apiOrNull()->column_count(m_stmt) : 0;
}

const char *query::column_name(int index) const
{
    return m_stmt ? apiOrNull()->column_name(m_stmt, index) : nullptr;
}

template<> int query::rows::get<int>(int column) const
{
    return apiOrNull()->column_int(m_stmt, column);
}

template<> long long query::rows::get<long long>(int column) const
{
    return static_cast<long long>(apiOrNull()->column_int64(m_stmt, column));
}

template<> long query::rows::get<long>(int column) const
{
    return static_cast<long>(get<long long>(column));
}

template<> std::string query::rows::get<std::string>(int column) const
{
    const SqliteApi *sqlite = apiOrNull();
    const unsigned char *text = sqlite->column_text(m_stmt, column);
    if (!text)
        return std::string();
    return std::string(reinterpret_cast<const char *>(text), static_cast<size_t>(sqlite->column_bytes(m_stmt, column)));
}

// ---- transaction ----

transaction::transaction(database &db, bool commitOnDestroy, bool reserve)
    : m_db(&db)
    , m_commitOnDestroy(commitOnDestroy)
{
    if (db.runKept(reserve ? "BEGIN IMMEDIATE;" : "BEGIN;") != SQLITE_OK)
        throw database_error(db);
}

transaction::~transaction()
{
    if (!m_db)
        return;
    database *db = m_db;
    m_db = nullptr;
    db->runKept(m_commitOnDestroy ? "COMMIT;" : "ROLLBACK;");
}

int transaction::commit()
{
    database *db = m_db;
    m_db = nullptr;
    return db ? db->runKept("COMMIT;") : SQLITE_MISUSE;
}

int transaction::rollback()
{
    database *db = m_db;
    m_db = nullptr;
    return db ? db->runKept("ROLLBACK;") : SQLITE_MISUSE;
}

// ---- helpers ----

std::string escapeSqlQuotes(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out;
}

} // namespace Brevanto::IM
