#pragma once

// The upgrade packages the peers serve, signed with the upgrade key of the tests: Ed25519 over
// "<program>\n<versionCode>\n<versionName>\n<SHA-256 of the archive, lower-case hex>", given in the version reply as
// "fileSignature". The program is the file name of the program the package upgrades, as the setup programs name it
// (setupnames.h: "tivoraClient", "patronDesk"). A deployment file that trusts these packages names the key's public
// half as upgradePublicKey.

#include <json/value.h>

#include <string>

namespace tivora::peers {

class ObjectStoragePeer;

// Base64 of the raw 32-byte public half of the tests' upgrade key.
std::string testUpgradePublicKey();

// The client's program name, which packages are signed for unless a test names another.
extern const char *const kClientPackageProgram;
// The desk's.
extern const char *const kDeskPackageProgram;

// Base64 of the signature of the package of program by the tests' key, or by the key of another signer when a
// 32-byte seed is given.
std::string signUpgradePackage(const std::string &program, int versionCode, const std::string &versionName,
                               const std::string &archive, const std::string &otherSignerSeed = {});

// Puts archive into the object-storage peer as <bucket>/<versionName>.zip and returns the version entry with its
// download URL, MD5, size and the tests' signature for program filled in from the entry's versionCode and
// versionName.
Json::Value serveSignedPackage(ObjectStoragePeer &storage, const std::string &bucket, Json::Value entry,
                               const std::string &archive, const std::string &program = kClientPackageProgram);

} // namespace tivora::peers
