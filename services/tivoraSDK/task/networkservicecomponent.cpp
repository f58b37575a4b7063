#include "task/networkservicecomponent.h"

#include "log/logtext.h"
#include "network/requestsigner.h"
#include "sdklog.h"
#include "tivorainfrastructure.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QSslSocket>
#include <QtDebug>

namespace tivoraSDK {

namespace {

// An address for the log: its server and the length of its path, which may name a message's file.
QString addressOf(const QUrl &url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment) +
           QLatin1Char(' ') + LogText::ofPath(url.path());
}

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// The text of a failure that is not the network's: the target file cannot be written.
const char *const kFileError = "FileOpenError";

bool isSuccessStatus(const QNetworkReply &reply)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status <= 299;
}

} // namespace

NetworkServiceComponent::NetworkServiceComponent(QObject *parent)
    : QObject(parent)
{
    connect(&m_manager, &QNetworkAccessManager::sslErrors, this, &NetworkServiceComponent::sslErrors);
}

NetworkServiceComponent::~NetworkServiceComponent() = default;

int NetworkServiceComponent::httpGetFile(QString url, QString filePath)
{
    m_failed = false;
    m_errorText.clear();
    m_filePath = filePath;
    m_url = QUrl(url, QUrl::TolerantMode);
    // A download stopped before it began leaves whatever is at the target as it is.
    if (m_stopped) {
        end();
        return 0;
    }

    if (QFileInfo::exists(filePath) && !QFile::remove(filePath)) {
        fail(tr(kFileError), QStringLiteral("the existing file %1 cannot be removed").arg(LogText::ofPath(filePath)));
        end();
        return 1;
    }
    if (!isWebUrl(m_url)) {
        fail(tr("other error"), QStringLiteral("not an http or https URL"));
        end();
        return 0;
    }
    using tivora::downloads::DownloadFile;
    const tivora::downloads::Limit limit = m_limit.value_or(tivora::downloads::limitOf(
        tivora::downloads::Kind::File, -1, TivoraInfrastructure::instance()->getServerConfig().downloadCeilings));
    if (limit.refused()) {
        fail(tr(DownloadFile::failureName(DownloadFile::Failure::TooLong)), QString::fromStdString(limit.refusal));
        end();
        return 0;
    }
    m_file = std::make_unique<DownloadFile>(QFile::encodeName(filePath).toStdString(), limit.maxBytes);
    if (!m_file->open()) {
        failWithFile();
        end();
        return 0;
    }
    for (int redirects = 0;; ++redirects) {
        m_redirect.clear();
        _httpGetFile(m_url);
        if (m_stopped || m_failed || !m_redirect.isValid())
            break;
        if (redirects == MaxRedirects) {
            fail(tr("other error"), QStringLiteral("more than %1 redirections").arg(MaxRedirects));
            break;
        }
        if (!isWebUrl(m_redirect)) {
            fail(tr("other error"),
                 QStringLiteral("redirected to %1, which is not http or https").arg(addressOf(m_redirect)));
            break;
        }
        m_url = m_redirect;
    }
    end();
    return 0;
}

void NetworkServiceComponent::_httpGetFile(const QUrl &url)
{
    QNetworkRequest request(url);
    // Redirections are followed here, one by one, so each can be checked.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(StallTimeoutMs);
    m_reply.reset(m_manager.get(request));
    qDebug() << "start get sslLibraryBuildVersionString:" << QSslSocket::sslLibraryBuildVersionString();

    QNetworkReply *reply = m_reply.get();
    connect(reply, &QNetworkReply::readyRead, this, &NetworkServiceComponent::readyRead);
    connect(reply, &QNetworkReply::finished, this, &NetworkServiceComponent::finished);
    connect(reply, &QNetworkReply::downloadProgress, this, &NetworkServiceComponent::replyProgress);
    connect(reply, &QNetworkReply::errorOccurred, this, &NetworkServiceComponent::error);

    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    m_reply.reset();
}

void NetworkServiceComponent::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    // Ends the reply at once (finished() quits the wait), without reporting its cancellation as a failure.
    if (m_reply && !m_reply->isFinished())
        m_reply->abort();
}

void NetworkServiceComponent::readyRead()
{
    if (!m_reply || m_stopped)
        return;
    const QByteArray bytes = m_reply->readAll();
    // Only the body of a 2xx answer is the file; a redirection's or an error page's body is not.
    if (bytes.isEmpty() || m_failed || m_reply->error() != QNetworkReply::NoError || !isSuccessStatus(*m_reply))
        return;
    if (!m_file->write(bytes.constData(), static_cast<std::size_t>(bytes.size())))
        failWithFile();
}

void NetworkServiceComponent::replyProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (m_failed || m_stopped || !m_reply || !isSuccessStatus(*m_reply))
        return;
    // An answer that announces more than the bound ends before its body is read.
    if (!m_file->accepts(bytesTotal)) {
        failWithFile();
        return;
    }
    if (m_progressSteps.due(bytesReceived, bytesTotal, bytesTotal > 0 && bytesReceived >= bytesTotal))
        emit downloadProgress(bytesReceived, bytesTotal);
}

void NetworkServiceComponent::failWithFile()
{
    fail(tr(tivora::downloads::DownloadFile::failureName(m_file->failure())), QString::fromStdString(m_file->reason()));
    if (m_reply && !m_reply->isFinished())
        m_reply->abort();
}

void NetworkServiceComponent::error(QNetworkReply::NetworkError err)
{
    if (err == QNetworkReply::NoError || !m_reply || m_stopped)
        return;
    fail(tr(TivoraRequestSigner::replyErrorName(int(err))),
         QStringLiteral("%1 (code %2)")
             .arg(m_reply->errorString().replace(m_reply->url().toString(), addressOf(m_reply->url())))
             .arg(static_cast<int>(err)));
}

void NetworkServiceComponent::finished()
{
    if (!m_reply)
        return;
    const QVariant target = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    qDebug() << "NetworkServiceComponent::finished:" << m_reply->error();
    if (m_failed || m_stopped)
        return;
    if (m_reply->error() != QNetworkReply::NoError) {
        error(m_reply->error());
        return;
    }
    readyRead(); // whatever arrived with the end
    if (target.isValid()) {
        m_redirect = m_url.resolved(target.toUrl());
        qDebug() << "redirectedUrl:" << addressOf(m_redirect);
        return;
    }
    if (!isSuccessStatus(*m_reply))
        fail(
            tr("other error"),
            QStringLiteral("HTTP status %1").arg(m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()));
}

void NetworkServiceComponent::sslErrors(QNetworkReply *reply, const QList<QSslError> &errors)
{
    Q_UNUSED(reply)
    // Not ignored: a certificate that cannot be trusted ends the download with SslHandshakeFailedError.
    QStringList texts;
    for (const QSslError &sslError : errors)
        texts << sslError.errorString();
    qWarning().noquote() << "NetworkServiceComponent::sslErrors " << texts.join(QStringLiteral("; "));
}

void NetworkServiceComponent::fail(const QString &text, const QString &cause)
{
    if (m_failed)
        return;
    m_failed = true;
    m_errorText = text;
    TVSDKLOG_ERROR(QStringLiteral("tivorasdk"),
                   QStringLiteral("NetworkServiceComponent: the download of %1 into %2 failed: %3: %4")
                       .arg(addressOf(m_url), LogText::ofPath(m_filePath), text, cause));
}

void NetworkServiceComponent::end()
{
    if (m_stopped && !m_failed) {
        // What arrived is no file: the temporary one goes, the target is not written.
        if (m_file)
            m_file->discard();
        TVSDKLOG_INFO(QStringLiteral("tivorasdk"),
                      QStringLiteral("NetworkServiceComponent: the download of %1 into %2 stopped")
                          .arg(addressOf(m_url), LogText::ofPath(m_filePath)));
        emit signal_finished();
        return;
    }
    // An empty body leaves no file; a failure leaves none either, and neither does the temporary one.
    if (m_failed || !m_file || m_file->written() == 0) {
        if (m_file)
            m_file->discard();
    } else if (!m_file->commit()) {
        failWithFile();
    }
    if (m_failed)
        emit signal_error(m_errorText);
    else
        emit signal_success();
    emit signal_finished();
}

} // namespace tivoraSDK
