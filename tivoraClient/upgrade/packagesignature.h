#pragma once

// The proof that an upgrade package comes from whoever holds the deployment's upgrade key: an Ed25519 signature
// over "<versionCode>\n<versionName>\n<SHA-256 of the archive, lower-case hex>", checked against the public key
// the installed program's deployment file names.

#include <QByteArray>
#include <QString>

namespace PackageSignature {

constexpr int kPublicKeyBytes = 32;
constexpr int kSignatureBytes = 64;

// The raw key from its Base64 text; empty unless the text is Base64 of exactly 32 bytes.
QByteArray publicKeyFromBase64(const QString &text);
// The raw signature from its Base64 text; empty unless the text is Base64 of exactly 64 bytes.
QByteArray signatureFromBase64(const QString &text);
// The signed text of a package.
QByteArray signedText(int versionCode, const QString &versionName, const QByteArray &sha256Hex);
// Whether signature is key's Ed25519 signature of text.
bool verify(const QByteArray &key, const QByteArray &text, const QByteArray &signature);

} // namespace PackageSignature
