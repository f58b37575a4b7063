/*
 * Decodes a Base64 key and signature, builds the text a signature covers and checks the three
 * together with OpenSSL. A failed decode yields an empty array, which verify turns into false
 * through its size check, so callers can pass decoded results straight on.
 */
#include "upgrade/packagesignature.h"

#include <openssl/evp.h>

#include <memory>

namespace PackageSignature {

namespace {

QByteArray decodedOfSize(const QString &text, int size)
{
    // Trimming lets a trailing newline pass, while the abort option makes a stray character inside
    // the text fail instead of being skipped.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == size ? decoded.decoded : QByteArray();
}

} // namespace

QByteArray publicKeyFromBase64(const QString &text)
{
    return decodedOfSize(text, kPublicKeyBytes);
}

QByteArray signatureFromBase64(const QString &text)
{
    return decodedOfSize(text, kSignatureBytes);
}

QByteArray signedText(const QString &program, int versionCode, const QString &versionName, const QByteArray &sha256Hex)
{
    // Must match what was signed byte for byte: "patronDesk", 12 and "1.2.0" give
    // "patronDesk\n12\n1.2.0\n" and then the hash, with no newline after it.
    return program.toUtf8() + '\n' + QByteArray::number(versionCode) + '\n' + versionName.toUtf8() + '\n' + sha256Hex;
}

bool verify(const QByteArray &key, const QByteArray &text, const QByteArray &signature)
{
    if (key.size() != kPublicKeyBytes || signature.size() != kSignatureBytes)
        return false;
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                                    static_cast<size_t>(key.size())),
        &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!publicKey || !context)
        return false;
    // Ed25519 hashes the message itself, so the digest stays null and the whole text goes through
    // one EVP_DigestVerify call instead of updates.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1)
        return false;
    // Only 1 means a match; comparing with it keeps negative error codes from counting as true.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char *>(text.constData()),
                            static_cast<size_t>(text.size())) == 1;
}

} // namespace PackageSignature
