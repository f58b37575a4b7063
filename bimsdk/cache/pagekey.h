#pragma once

// The page key SQLCipher derives from a passphrase, derived here once per passphrase and file salt.
//
// SQLCipher turns a passphrase into the key of a file's pages with PBKDF2-HMAC-SHA1 over the file's salt (its
// first 16 bytes), 64,000 rounds, 32 bytes. Through the crypto library that costs tens of milliseconds and an
// allocation per round on every open, and the engine opens each user database several times per login. The key
// is derived here without allocating and kept for the life of the process; SQLCipher is handed the raw key with
// its salt, which gives the same pages as the passphrase: files stay readable either way.

#include <array>
#include <cstddef>
#include <string>

namespace Brevanto::IM {

constexpr std::size_t kPageKeySaltSize = 16;
constexpr std::size_t kPageKeySize = 32;
constexpr int kPageKeyRounds = 64000;

using PageKeySalt = std::array<unsigned char, kPageKeySaltSize>;
using PageKey = std::array<unsigned char, kPageKeySize>;

// PBKDF2-HMAC-SHA1 of the passphrase over the salt, as SQLCipher derives a page key.
PageKey derivePageKey(const std::string &passphrase, const PageKeySalt &salt, int rounds = kPageKeyRounds);

// SQLCipher's raw-key form with an explicit salt: x'<64 hex digits of the key><32 of the salt>'.
constexpr std::size_t kRawPageKeyTextSize = 3 + 2 * (kPageKeySize + kPageKeySaltSize);
using RawPageKeyText = std::array<char, kRawPageKeyTextSize + 1>;

// The raw-key text for the passphrase and salt, derived on the first request and remembered (a few pairs per
// process). The caller wipes the text when done with it.
void rawPageKeyText(const std::string &passphrase, const PageKeySalt &salt, RawPageKeyText &text);

// Whether SQLCipher reads the text as a raw key rather than a passphrase (x'…' of 64 or 96 hex digits).
bool isRawPageKeyText(const std::string &text);

// Overwrites memory that held a key or passphrase in a way the compiler does not drop.
void wipeSecret(void *data, std::size_t size);

} // namespace Brevanto::IM
