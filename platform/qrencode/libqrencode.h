#pragma once

// Encodes a text as a QR code through the qrencode library. The result belongs to the wrapper: it stays valid
// until the next encodeString() or the wrapper's destruction, which free it.

#include <QObject>
#include <QString>

#include <qrencode.h>

class LibQREncode : public QObject
{
    Q_OBJECT
public:
    explicit LibQREncode(QObject *parent = nullptr);
    ~LibQREncode() override;

    // The code of the UTF-8 text (smallest fitting version, error correction M, 8-bit mode); null when the
    // encoder refuses the text (empty, or too long for any version).
    QRcode *encodeString(const QString &text);

private:
    void release();

    QRcode *m_code = nullptr;
};
