/*
 * Requests a login code and polls its state over the web API, keeping the identifier to poll in
 * m_qrCode. requestNewQRCode() fills that field from the server's payload and setQRCode() from
 * outside; loginQRCode() sends it and turns the answer into signals. A confirmed state goes
 * through confirm(), which stores the account before it announces the login. Timers can fire while
 * a request waits for its answer, so m_requestingCode and m_polling each keep a second request of
 * the same kind from starting.
 */
#include "qrcodelogin/qrcodeloginservice.h"

#include "accountserivce/logintimings.h"
#include "accountserivce/loginweb.h"

#include "network/requestsigner.h"
#include "tivorainfrastructure.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QScopedValueRollback>
#include <QUuid>
#include <QtDebug>

namespace {

const int kCodeExpired = 82209;

// A body that is not a JSON object gives an empty object, so later lookups yield empty strings and
// zeros instead of failing.
QJsonObject replyObject(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

} // namespace

QRCodeLoginService::QRCodeLoginService(QObject *parent)
    : QObject(parent)
    , m_networkManager(new QNetworkAccessManager(this))
{}

QRCodeLoginService::~QRCodeLoginService()
{
    qDebug() << "~QRCodeLoginService is destroy!";
}

QRCodeLoginService *QRCodeLoginService::instance()
{
    static QRCodeLoginService *self = nullptr;
    if (!self)
        self = new QRCodeLoginService;
    return self;
}

bool QRCodeLoginService::requestNewQRCode()
{
    if (m_requestingCode) {
        qDebug() << "QRCodeLoginService::requestNewQRCode: a request already waits for its code";
        return true;
    }
    // Puts the flag back to false on each return path, the failing ones included, so a failed
    // request does not block the next.
    const QScopedValueRollback<bool> requesting(m_requestingCode, true);
    qDebug().noquote() << "QRCodeLoginService::requestNewQRCode"
                       << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    const ServerConfig server = TivoraInfrastructure::instance()->getServerConfig();
    const AppConfig app = TivoraInfrastructure::instance()->getAppConfig();
    const QString url = LoginWeb::apiUrl("/user/getLoginQrCode");
    // A fresh identifier for each request, 32 hex digits without braces or dashes; the header and
    // the body must carry the same one.
    const QString imei = QUuid::createUuid().toString(QUuid::Id128);
    // Seconds since the epoch. The signature is computed from this very value, so the header and
    // the signature must share it and not read the clock twice.
    const QByteArray timeStamp = QByteArray::number(QDateTime::currentSecsSinceEpoch());

    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("timeStamp", timeStamp);
    request.setRawHeader("imei", imei.toUtf8());
    request.setRawHeader("signature", TivoraRequestSigner::signatureFor(timeStamp, server.appSecret));
    request.setRawHeader("version", app.version.toUtf8());
    qDebug().noquote() << "QRCodeLoginService::requestNewQRCode" << url << "imei" << imei;

    QJsonObject body;
    body.insert(QStringLiteral("imei"), imei);
    body.insert(QStringLiteral("clientType"), app.clientType);
    const QByteArray reply =
        LoginWeb::post(m_networkManager, request, body, LoginTimings::instance()->webRequestTimeoutMs);
    // An empty reply counts as no answer and is reported as unreachable; an answer without a code
    // is told apart below.
    if (reply.isEmpty()) {
        qWarning() << "QRCodeLoginService::requestNewQRCode: no answer from" << url;
        emit qrCodeRequestFailed(true);
        return false;
    }
    const QString payload =
        replyObject(reply).value(QStringLiteral("data")).toObject().value(QStringLiteral("qrcode")).toString();
    if (payload.isEmpty()) {
        qWarning() << "QRCodeLoginService::requestNewQRCode: the answer holds no code";
        emit qrCodeRequestFailed(false);
        return false;
    }
    // Keeps what follows the last slash: "a/b/xyz" gives "xyz". Without a slash lastIndexOf() is
    // -1, so mid(0) keeps the whole payload. The identifier is set before the signal, so a slot
    // that polls at once asks for the new code.
    m_qrCode = payload.mid(payload.lastIndexOf(QLatin1Char('/')) + 1);
    qDebug().noquote() << "QRCodeLoginService: new code, identifier" << LoginWeb::shortened(m_qrCode);
    // Receivers get the whole payload to draw, not just the identifier that is polled.
    emit responseQRCode(payload);
    return true;
}

bool QRCodeLoginService::loginQRCode()
{
    // The guard in pollLoginState() is released by the time qrCodePolled goes out, so a slot may
    // start the next poll directly.
    const bool answered = pollLoginState();
    emit qrCodePolled(answered);
    return answered;
}

bool QRCodeLoginService::pollLoginState()
{
    if (m_polling) {
        qDebug() << "QRCodeLoginService::loginQRCode: a poll already waits for its answer";
        return true;
    }
    // Held until the method returns, which covers the signals below and the request for a
    // replacement code: a poll started from any of them sends nothing.
    const QScopedValueRollback<bool> polling(m_polling, true);
    // A copy, because m_qrCode may be replaced during the wait; the answer must be matched to the
    // identifier that was sent.
    const QString qrCode = m_qrCode;
    const QString url = LoginWeb::apiUrl("/user/getQrCodeLoginStatus");
    qDebug().noquote() << "QRCodeLoginService::loginQRCode" << url << LoginWeb::shortened(qrCode);
    QJsonObject body;
    body.insert(QStringLiteral("qrCodeGuid"), qrCode);
    const QByteArray reply =
        LoginWeb::post(m_networkManager, QNetworkRequest(QUrl(url)), body, LoginTimings::instance()->qrStatusTimeoutMs);
    if (reply.isEmpty())
        return false;
    const QJsonObject object = replyObject(reply);
    const QJsonObject data = object.value(QStringLiteral("data")).toObject();
    // A missing code reads as 0 and passes as success; the missing status then also reads as 0 and
    // emits nothing.
    const int code = object.value(QStringLiteral("code")).toInt();
    if (code != 0) {
        qWarning().noquote() << "QRCodeLoginService::loginQRCode: refused, code" << code
                             << object.value(QStringLiteral("error")).toString();
        // An expired identifier is replaced before the cancel is announced, so responseQRCode for
        // a new code comes ahead of responseQRCancel. Other refusals leave m_qrCode as it is.
        if (code == kCodeExpired)
            requestNewQRCode();
        emit responseQRCancel();
        return true;
    }
    switch (data.value(QStringLiteral("status")).toInt()) {
    case 1:
        emit responseQRScan(data);
        break;
    case 2:
        // Each identifier is confirmed once. It is entered in the set before confirm() runs, so a
        // slot that leads back here with the same identifier finds it.
        if (m_confirmed.contains(qrCode)) {
            qDebug() << "QRCodeLoginService::loginQRCode: this confirmation was announced already";
            break;
        }
        m_confirmed.insert(qrCode);
        confirm(data);
        break;
    default:
        break;
    }
    return true;
}

// Updates the current account from the confirmed login data. For the same user it starts from the
// stored account, so fields not assigned here keep their values.
void QRCodeLoginService::confirm(const QJsonObject &data)
{
    TivoraInfrastructure *infrastructure = TivoraInfrastructure::instance();
    Account account = infrastructure->getCurrentAccount();
    const QString userId = data.value(QStringLiteral("userId")).toString();
    // Another user than the current account's starts from nothing: no field of the previous user is kept.
    if (userId != account.userId)
        account = Account();
    account.userId = userId;
    account.userName = data.value(QStringLiteral("userName")).toString();
    account.userPhoto = data.value(QStringLiteral("userPhoto")).toString();
    account.token = data.value(QStringLiteral("userSig")).toString();
    account.userSex = data.value(QStringLiteral("userSex")).toInt(0);
    account.userIdMd5 = LoginWeb::userIdMd5(userId);
    // Stored before the signal, so that its receivers already read the confirmed account.
    infrastructure->setCurrentAccount(account);
    qDebug().noquote() << "QRCodeLoginService: login confirmed for" << userId << "userSig"
                       << LoginWeb::shortened(account.token);
    emit response_QRConfirm();
}

void QRCodeLoginService::setQRCode(QString qrCode)
{
    m_qrCode = qrCode;
}

void QRCodeLoginService::slot_http_error(QNetworkReply::NetworkError error)
{
    qWarning() << "QRCodeLoginService::slot_http_error" << error;
}

void QRCodeLoginService::slot_responseQRScan(QJsonObject jsonObject)
{
    emit responseQRScan(jsonObject);
}

void QRCodeLoginService::slot_responseQRCodeExpired(QJsonObject jsonObject)
{
    emit responseQRCodeExpired(jsonObject.value(QStringLiteral("qrcode")).toString());
}

void QRCodeLoginService::slot_responseNewQRCode(QJsonObject jsonObject)
{
    emit responseQRCode(jsonObject.value(QStringLiteral("qrcode")).toString());
}
