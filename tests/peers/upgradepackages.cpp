/*
 * Builds signed upgrade packages for tests: it hashes an archive, signs a short text made of the
 * program, the version and that hash with an Ed25519 key, and stores the archive in an
 * ObjectStoragePeer. serveSignedPackage ties these steps together and returns the completed
 * version entry. The key from testUpgradePublicKey verifies signatures made with the built-in
 * seed.
 */
#include "upgradepackages.h"

#include "objectstoragepeer.h"
#include "setupnames.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

namespace tivora::peers {

namespace {

// The private seed of the tests' upgrade key; only test packages are signed with it.
const unsigned char kTestSeed[32] = {0x74, 0x69, 0x76, 0x6f, 0x72, 0x61, 0x2d, 0x74, 0x65, 0x73, 0x74,
                                     0x2d, 0x75, 0x70, 0x67, 0x72, 0x61, 0x64, 0x65, 0x2d, 0x6b, 0x65,
                                     0x79, 0x2d, 0x30, 0x31, 0x9a, 0x3c, 0x55, 0x21, 0x07, 0xe4};

using KeyPointer = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// An empty seed picks the built-in one. Any other has to be 32 bytes, the size of an Ed25519
// private key; otherwise OpenSSL returns null, which the callers test before use.
KeyPointer keyOf(const std::string &seed)
{
    const unsigned char *bytes = seed.empty() ? kTestSeed : reinterpret_cast<const unsigned char *>(seed.data());
    const size_t size = seed.empty() ? sizeof kTestSeed : seed.size();
    return KeyPointer(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes, size), &EVP_PKEY_free);
}

std::string base64(const unsigned char *bytes, size_t size)
{
    // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds a
    // terminating NUL: 32 bytes need 4 * 11 + 1 = 45, of which the 44 it reports are kept.
    std::string encoded(4 * ((size + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(&encoded[0]), bytes, static_cast<int>(size));
    encoded.resize(static_cast<size_t>(written));
    return encoded;
}

std::string hexDigest(const EVP_MD *md, const std::string &data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, md, nullptr);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

} // namespace

const char *const kClientPackageProgram = tivora::setup::kClientProgram;
const char *const kDeskPackageProgram = tivora::setup::kDeskProgram;

std::string testUpgradePublicKey()
{
    const KeyPointer key = keyOf({});
    unsigned char raw[32];
    size_t size = sizeof raw;
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), raw, &size) != 1)
        return {};
    return base64(raw, size);
}

std::string signUpgradePackage(const std::string &program, int versionCode, const std::string &versionName,
                               const std::string &archive, const std::string &otherSignerSeed)
{
    // Four lines with no newline after the last. A verifier has to build the same text byte for
    // byte, and the archive enters it only as its SHA-256 in 64 lowercase hex digits.
    const std::string text =
        program + "\n" + std::to_string(versionCode) + "\n" + versionName + "\n" + hexDigest(EVP_sha256(), archive);
    const KeyPointer key = keyOf(otherSignerSeed);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char signature[64];
    size_t size = sizeof signature;
    // Ed25519 hashes internally and signs in one call, so no digest is named and the whole text
    // goes to EVP_DigestSign. A failed step gives an empty string.
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature, &size, reinterpret_cast<const unsigned char *>(text.data()),
                       text.size()) != 1)
        return {};
    return base64(signature, size);
}

Json::Value serveSignedPackage(ObjectStoragePeer &storage, const std::string &bucket, Json::Value entry,
                               const std::string &archive, const std::string &program)
{
    // The entry has to carry versionName and versionCode already: the first also names the stored
    // object, so 1.2 becomes 1.2.zip, and both are signed. entry is a copy, so the caller's value
    // stays as it was.
    const std::string name = entry["versionName"].asString();
    storage.putObject(bucket, name + ".zip", archive);
    entry["fulldownpathurl"] = storage.baseUrl() + "/" + bucket + "/" + name + ".zip";
    entry["fileMd5"] = hexDigest(EVP_md5(), archive);
    entry["fileSize"] = static_cast<Json::Int64>(archive.size());
    entry["fileSignature"] = signUpgradePackage(program, entry["versionCode"].asInt(), name, archive);
    return entry;
}

} // namespace tivora::peers
