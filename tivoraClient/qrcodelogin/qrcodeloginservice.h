#pragma once

// The QR-code login over the web API: a new login code, and the polling of a login identifier (of the code, or
// handed over by the shortcut login) until the phone has scanned and confirmed it; the confirmation leaves the
// confirmed account as the current one.

#include <QJsonObject>
#include <QNetworkReply>
#include <QObject>
#include <QSet>
#include <QString>

class QNetworkAccessManager;

class QRCodeLoginService : public QObject
{
    Q_OBJECT
public:
    // Created with no parent on the first call, on the GUI thread.
    static QRCodeLoginService *instance();
    ~QRCodeLoginService() override;

    // True when a new code arrived and responseQRCode was emitted, or when a request is already waiting for its
    // code (which it will announce).
    Q_INVOKABLE bool requestNewQRCode();
    // Polls the login state of the identifier; false only when no answer came. A poll asked for while another
    // waits for its answer (a timer firing inside that wait) is not sent again: true, and nothing emitted. Every
    // poll ends with qrCodePolled and its result.
    Q_INVOKABLE bool loginQRCode();
    Q_INVOKABLE void setQRCode(QString qrCode);

signals:
    void responseQRCode(QString qrcode);
    void responseQRScan(QJsonObject jsonObject);
    void response_QRConfirm();
    void responseQRCancel();
    void responseQRCodeExpired(QString qrcode);
    // A poll of loginQRCode ended: answered, or no answer came.
    void qrCodePolled(bool answered);
    // A request of requestNewQRCode ended without a code: unreachable when no answer came at all (the server
    // refused the connection, dropped it or stayed silent), else the answer held no code.
    void qrCodeRequestFailed(bool unreachable);

private slots:
    void slot_http_error(QNetworkReply::NetworkError error);
    void slot_responseQRScan(QJsonObject jsonObject);
    void slot_responseQRCodeExpired(QJsonObject jsonObject);
    void slot_responseNewQRCode(QJsonObject jsonObject);

private:
    explicit QRCodeLoginService(QObject *parent = nullptr);

    void confirm(const QJsonObject &data);
    bool pollLoginState();

    QNetworkAccessManager *m_networkManager;
    QString m_qrCode;
    // Identifiers whose confirmation was announced: a poll nested in another's wait may read status 2 again.
    QSet<QString> m_confirmed;
    bool m_polling = false;
    bool m_requestingCode = false;
};
