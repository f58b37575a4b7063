/*
 * Turns a text into UTF-8 bytes and hands them to the qrencode library, holding at most one
 * resulting code at a time.
 */
#include "platform/qrencode/libqrencode.h"

#include <QtDebug>

#include <cerrno>
#include <cstring>

LibQREncode::LibQREncode(QObject *parent)
    : QObject(parent)
{}

LibQREncode::~LibQREncode()
{
    release();
}

QRcode *LibQREncode::encodeString(const QString &text)
{
    release();
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty()) {
        qWarning() << "LibQREncode::encodeString: nothing to encode";
        return nullptr;
    }
    errno = 0;
    m_code =
        QRcode_encodeData(bytes.size(), reinterpret_cast<const unsigned char *>(bytes.constData()), 0, QR_ECLEVEL_M);
    if (!m_code)
        qWarning() << "LibQREncode::encodeString: the encoder refused a text of" << bytes.size()
                   << "bytes:" << std::strerror(errno);
    return m_code;
}

void LibQREncode::release()
{
    // The pointer is cleared because encodeString() can return right after this call; the
    // destructor would otherwise free the same code twice.
    if (m_code) {
        QRcode_free(m_code);
        m_code = nullptr;
    }
}
