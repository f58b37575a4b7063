#pragma once

// The proof that an upgrade package comes from whoever holds the deployment's upgrade key: an Ed25519 signature
// over "<program>\n<versionCode>\n<versionName>\n<SHA-256 of the archive, lower-case hex>", checked against the
// public key the installed program's deployment file names. The program is the file name of the program the package
// upgrades ("tivoraClient", "patronDesk"), so a package made for one program never verifies for the other, even when
// both trust one key.

#include <QByteArray>
#include <QString>

namespace PackageSignature {

constexpr int kPublicKeyBytes = 32;
constexpr int kSignatureBytes = 64;

// The raw key from its Base64 text; empty unless the text is Base64 of exactly 32 bytes.
QByteArray publicKeyFromBase64(const QString &text);
// The raw signature from its Base64 text; empty unless the text is Base64 of exactly 64 bytes.
QByteArray signatureFromBase64(const QString &text);
// The signed text of a package of program.
QByteArray signedText(const QString &program, int versionCode, const QString &versionName, const QByteArray &sha256Hex);
// Whether signature is key's Ed25519 signature of text.
bool verify(const QByteArray &key, const QByteArray &text, const QByteArray &signature);

} // namespace PackageSignature
