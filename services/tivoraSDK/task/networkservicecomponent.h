#pragma once

// Downloads one URL into one file on the calling thread, reporting progress, success and errors through
// signals: exactly one signal_success or signal_error, then one signal_finished. A download that stop() ends
// reports neither, only signal_finished.
//
// The download follows the suite's rule (platform/downloads): it is bounded by the ceiling of a file of no announced
// size (or the limit setLimit gives it), and the disk must hold its bound and a reserve besides (NoSpaceError, before
// the request). The body goes into a file of mode 0600 beside the target that takes the target's name only when the
// download succeeded, so a failed or stopped download leaves no partial file; an empty body leaves no file at all. An
// answer that announces or brings more than the bound ends with SizeExceededError. Progress is reported once per
// percent. Redirections are followed only to http and https, at most MaxRedirects times, and a redirection's own body
// is never written. Certificates are verified: one that cannot be trusted ends the download. A download that receives
// nothing for StallTimeoutMs ends with an error.

#include "tivorasdk_global.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QUrl>

#include "platform/downloads/downloadfile.h"
#include "platform/downloads/downloadrule.h"

#include <memory>
#include <optional>

namespace tivoraSDK {

class TIVORASDK_EXPORT NetworkServiceComponent : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxRedirects = 5;
    static constexpr int StallTimeoutMs = 60000;

    explicit NetworkServiceComponent(QObject *parent = nullptr);
    ~NetworkServiceComponent() override;

    // What the download may write (see tivora::downloads::limitOf); without one, that of a file of no announced
    // size. Set before httpGetFile().
    void setLimit(const tivora::downloads::Limit &limit) { m_limit = limit; }

    // Returns once the download has ended: 0 when it ran (whatever its outcome), 1 when an existing file at the
    // target path cannot be removed (reported as an error, nothing fetched).
    int httpGetFile(QString url, QString filePath);

signals:
    void signal_error(QString error);
    void signal_success();
    void signal_finished();
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);

public slots:
    void sslErrors(QNetworkReply *reply, const QList<QSslError> &errors);
    // Ends the download: aborts the running request, or keeps one from starting. Called on the object's thread
    // (queued from another one), also before httpGetFile().
    void stop();

private slots:
    void error(QNetworkReply::NetworkError err);
    void finished();
    void readyRead();
    void replyProgress(qint64 bytesReceived, qint64 bytesTotal);

private:
    // One GET of url; returns when its reply has finished.
    void _httpGetFile(const QUrl &url);
    // Keeps the first failure: the text the signal carries, and the cause for the log.
    void fail(const QString &text, const QString &cause);
    // Fails the download with the failure of its file, which is open.
    void failWithFile();
    void end();

    QNetworkAccessManager m_manager;
    std::unique_ptr<QNetworkReply> m_reply;
    QUrl m_url;
    QString m_filePath;
    std::unique_ptr<tivora::downloads::DownloadFile> m_file;
    std::optional<tivora::downloads::Limit> m_limit;
    tivora::downloads::ProgressSteps m_progressSteps;

    QUrl m_redirect; // set by finished() when the reply asks to go elsewhere
    bool m_failed = false;
    bool m_stopped = false;
    QString m_errorText;
};

} // namespace tivoraSDK
