/*
 * Checks request signing in two ways. The typed suite runs its shared cases with TivoraNetwork as
 * the type under test, while the plain tests call TivoraRequestSigner directly, with no network
 * involved, and compare against fixed values.
 */
#include "network/requestsigner.h"
#include "network/tivoranetwork.h"
#include "signedhttp_cases.h"

#include <QNetworkRequest>

namespace tivora::test {

INSTANTIATE_TYPED_TEST_SUITE_P(Infrastructure, SignedHttpTest, ::testing::Types<TivoraNetwork>);

// The expected digests are literals, so this check doesn't depend on the peer's own signature
// calculation. The second time stamp is the largest unsigned 32-bit value.
TEST(RequestSigner, SignatureIsLowerCaseHexMd5OfTimeStampAndSecret)
{
    const struct
    {
        QByteArray timeStamp;
        QByteArray expected;
    } cases[] = {
        {"1700000000", "f1726cce99b3f316f7debdae21218def"},
        {"4294967295", "e47497593d9d0852d104a783d4960362"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TivoraRequestSigner::signatureFor(c.timeStamp, QStringLiteral("k3Tq9Zr7Wm2Lp4Xa")), c.expected);
}

TEST(RequestSigner, HeadersAreSetInOrder)
{
    QNetworkRequest request;
    TivoraRequestSigner::apply(request, SignedRequestHeaders{"t", "1", "s", "3.0"});
    EXPECT_EQ(request.header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("application/json"));
    // Comparing whole lists pins the number, order and spelling of the headers, so an additional
    // header fails too.
    const QList<QByteArray> expected{"Content-Type", "token", "timeStamp", "signature", "version"};
    EXPECT_EQ(request.rawHeaderList(), expected);
}

TEST(RequestSigner, ReplyErrorNames)
{
    const struct
    {
        int error;
        const char *name;
    } cases[] = {
        {1, "ConnectionRefusedError"},
        {2, "RemoteHostClosedError"},
        {3, "HostNotFoundError"},
        {4, "TimeoutError"},
        {5, "other error"},
        {6, "SslHandshakeFailedError"},
        {7, "other error"},
        {101, "ProxyConnectionRefusedError"},
        {201, "ContentAccessDenied"},
        {203, "other error"},
        {401, "InternalServerError"},
        {499, "UnknownServerError"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(TivoraRequestSigner::replyErrorName(c.error), c.name) << c.error;
    // Zero gives a null pointer, unlike unlisted codes such as 5 or 203, which give "other error".
    EXPECT_EQ(TivoraRequestSigner::replyErrorName(0), nullptr);
}

} // namespace tivora::test
