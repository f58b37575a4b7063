#pragma once

// Downloads one URL into one file on the calling thread, reporting progress, success and errors through
// signals: exactly one signal_success or signal_error, then one signal_finished. A download that stop() ends
// reports neither, only signal_finished.
//
// The body is written to a temporary file beside the target and takes the target's name only when the download
// succeeded, so a failed or stopped download leaves no partial file; an empty body leaves no file at all. Redirections
// are followed only to http and https, at most MaxRedirects times, and a redirection's own body is never written.
// Certificates are verified: one that cannot be trusted ends the download. A download that receives nothing for
// StallTimeoutMs ends with an error.

#include "tivorasdk_global.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QSaveFile>
#include <QSslError>
#include <QString>
#include <QUrl>

#include <memory>

namespace tivoraSDK {

class TIVORASDK_EXPORT NetworkServiceComponent : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxRedirects = 5;
    static constexpr int StallTimeoutMs = 60000;

    explicit NetworkServiceComponent(QObject *parent = nullptr);
    ~NetworkServiceComponent() override;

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

private:
    // One GET of url; returns when its reply has finished.
    void _httpGetFile(const QUrl &url);
    // Keeps the first failure: the text the signal carries, and the cause for the log.
    void fail(const QString &text, const QString &cause);
    void end();

    QNetworkAccessManager m_manager;
    std::unique_ptr<QNetworkReply> m_reply;
    QUrl m_url;
    QSaveFile m_file;

    QUrl m_redirect; // set by finished() when the reply asks to go elsewhere
    qint64 m_written = 0;
    bool m_failed = false;
    bool m_stopped = false;
    QString m_errorText;
};

} // namespace tivoraSDK
