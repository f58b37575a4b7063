/*
 * Reads and checks the port and token of the port file, and runs either end of a challenge and
 * response over that token. A ScreenshotHandshake leaves Waiting once, for Accepted or Refused,
 * and stays there. On the Program side greeting() must come before feed(), since it makes the
 * nonce the client has to answer; the Client side takes that nonce from the first line it is fed.
 * feed() works on the caller's buffer and leaves an unfinished line in it for the next call.
 */
#include "screenshotport.h"

#include <QCryptographicHash>
#include <QList>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace tivora::platform {

namespace {

const QByteArray kGreetingWord("tivoraBrowser");
constexpr int kNonceHexDigits = 32;
// A SHA-256 result is 32 bytes, so 64 hex digits. The token is as long, so
// parseScreenshotPortFile() checks it with this number too.
constexpr int kProofHexDigits = 64;
// The longest handshake line: the client's nonce, a blank and its proof.
constexpr int kMaxLine = kNonceHexDigits + 1 + kProofHexDigits;

QByteArray randomHex(int bytes)
{
    // The generator fills whole 32-bit words, so bytes must be a multiple of 4: 16 bytes are four
    // words and give 32 digits.
    QByteArray raw(bytes, '\0');
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(raw.data()),
                                         reinterpret_cast<quint32 *>(raw.data() + raw.size()));
    return raw.toHex();
}

bool isHex(const QByteArray &text, int digits)
{
    if (text.size() != digits)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // A differing bit stays set through the later rounds: 'a' against 'c' leaves 0x02, whatever
    // follows.
    unsigned char difference = 0;
    for (int i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

// Takes one line (without its line feed) from the front of buffer; false while none is complete.
bool takeLine(QByteArray &buffer, QByteArray &line)
{
    const int end = buffer.indexOf('\n');
    if (end < 0)
        return false;
    line = buffer.left(end);
    buffer.remove(0, end + 1);
    return true;
}

} // namespace

QString screenshotPortFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/tivoraBrowser");
}

QString screenshotPortFile()
{
    return screenshotPortFolder() + QStringLiteral("/importantFile.data");
}

quint16 parseScreenshotPort(const QString &text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok, 10);
    return ok && port >= 1 && port <= 65535 ? quint16(port) : 0;
}

ScreenshotEndpoint parseScreenshotPortFile(const QByteArray &content)
{
    // value() gives an empty array for a missing line, so "8080\n" yields port 8080 and no token,
    // and an empty file yields neither.
    const QList<QByteArray> lines = content.split('\n');
    ScreenshotEndpoint endpoint;
    endpoint.port = parseScreenshotPort(QString::fromUtf8(lines.value(0)));
    const QByteArray token = lines.value(1).trimmed();
    if (isHex(token, kProofHexDigits))
        endpoint.token = token;
    return endpoint;
}

QByteArray newScreenshotToken()
{
    return randomHex(32);
}

ScreenshotHandshake::ScreenshotHandshake(Side side, QByteArray token)
    : m_side(side)
    , m_token(std::move(token))
{
    // Anyone could compute a proof under an empty token, so such a handshake is over before it
    // starts: greeting() returns nothing and feed() takes nothing.
    if (m_token.isEmpty())
        m_state = State::Refused;
}

QByteArray ScreenshotHandshake::greeting()
{
    if (m_side != Side::Program || m_state != State::Waiting)
        return QByteArray();
    m_programNonce = randomHex(kNonceHexDigits / 2);
    return kGreetingWord + ' ' + m_programNonce + '\n';
}

QByteArray ScreenshotHandshake::proof(const char *side) const
{
    // The side's word makes the two proofs differ, so a client's proof sent back to it does not
    // pass as the program's. Both nonces must be set before this runs.
    return QMessageAuthenticationCode::hash(QByteArray(side) + ' ' + m_programNonce + ' ' + m_clientNonce, m_token,
                                            QCryptographicHash::Sha256)
        .toHex();
}

ScreenshotHandshake::State ScreenshotHandshake::refuse()
{
    m_state = State::Refused;
    return m_state;
}

ScreenshotHandshake::State ScreenshotHandshake::feed(QByteArray &buffer, QByteArray &out)
{
    while (m_state == State::Waiting) {
        QByteArray line;
        // Without a line feed, up to 97 + 13 = 110 bytes may wait; the 111th refuses the
        // connection, which bounds the buffer.
        if (!takeLine(buffer, line))
            return buffer.size() > kMaxLine + kGreetingWord.size() ? refuse() : m_state;
        if (m_side == Side::Program) {
            // The client's nonce and proof.
            const QList<QByteArray> parts = line.split(' ');
            if (m_programNonce.isEmpty() || parts.size() != 2 || !isHex(parts.at(0), kNonceHexDigits))
                return refuse();
            m_clientNonce = parts.at(0);
            if (!sameBytes(parts.at(1), proof("client")))
                return refuse();
            out += proof("program") + '\n';
            m_state = State::Accepted;
        } else if (m_programNonce.isEmpty()) {
            // The program's greeting.
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 2 || parts.at(0) != kGreetingWord || !isHex(parts.at(1), kNonceHexDigits))
                return refuse();
            m_programNonce = parts.at(1);
            m_clientNonce = randomHex(kNonceHexDigits / 2);
            // The state is still Waiting, so the loop goes on; with m_programNonce now set, the
            // next line is taken as the program's proof.
            out += m_clientNonce + ' ' + proof("client") + '\n';
        } else {
            // The program's proof.
            if (!sameBytes(line, proof("program")))
                return refuse();
            m_state = State::Accepted;
        }
    }
    return m_state;
}

} // namespace tivora::platform
