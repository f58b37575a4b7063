#pragma once

// Where the screenshot program leaves the number of the port it listens on and the token of this run, for the
// client's bridge to read, and the handshake with which each end of a connection proves that it knows the token
// before any request or reply passes.
//
// The port file (owner-only, in an owner-only folder) holds the port in decimal on its first line and the token
// (64 hex digits) on its second. On a connection:
//   program: "tivoraBrowser <program nonce>\n"
//   client:  "<client nonce> <client proof>\n"   the program closes the connection unless the proof is right
//   program: "<program proof>\n"                  the client closes the connection unless the proof is right
// A nonce is 32 random hex digits; a proof is HMAC-SHA256(token, "<side> <program nonce> <client nonce>") in hex,
// with the side "client" or "program". Neither end sends the token itself, so a process that listens on a
// program's old port or connects to it learns nothing that proves anything later.

#include <QByteArray>
#include <QString>

namespace tivora::platform {

// The data location + "/tivoraBrowser": beside the client's organisation folder.
QString screenshotPortFolder();
// The port folder + "/importantFile.data".
QString screenshotPortFile();
// The port in the text (decimal, surrounding white space ignored); 0 for any other text or a number outside
// 1–65535.
quint16 parseScreenshotPort(const QString &text);

struct ScreenshotEndpoint
{
    quint16 port = 0; // 0 when the file names none
    QByteArray token; // empty when the file names none
};
// The port (first line) and the token (second line) of the port file's content.
ScreenshotEndpoint parseScreenshotPortFile(const QByteArray &content);
// A fresh token of 32 random bytes in hex.
QByteArray newScreenshotToken();

// One end of the handshake on one connection. Feed it what the connection brings; it says what to send and when
// the other end has proven the token. Lines longer than the handshake needs are refused.
class ScreenshotHandshake
{
public:
    enum class Side
    {
        Program,
        Client,
    };
    enum class State
    {
        Waiting,  // more bytes are needed
        Accepted, // the other end proved the token; what follows in the buffer is ordinary traffic
        Refused,  // the other end did not: close the connection
    };

    ScreenshotHandshake(Side side, QByteArray token);

    // What the program sends first, on accepting the connection (empty for the client).
    QByteArray greeting();
    // Takes the handshake's lines from the front of buffer and appends what to send to out.
    State feed(QByteArray &buffer, QByteArray &out);
    State state() const { return m_state; }

private:
    QByteArray proof(const char *side) const;
    State refuse();

    Side m_side;
    QByteArray m_token;
    QByteArray m_programNonce;
    QByteArray m_clientNonce;
    State m_state = State::Waiting;
};

} // namespace tivora::platform
