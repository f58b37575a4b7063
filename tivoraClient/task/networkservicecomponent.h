#pragma once

// Downloads one URL into one file on the calling thread, reporting progress, success and errors through
// signals: exactly one signal_success or signal_error, then one signal_finished. A download that stop() ends
// reports neither, only signal_finished.
//
// The body is written to a temporary file beside the target and takes the target's name only when the
// download succeeded, so a failed or stopped download leaves no partial file under that name. Redirections
// are followed only to http and https, at most MaxRedirects times; a redirection's own body is never written.
// TLS certificate errors end the download. A download bounded by setMaxBytes ends with SizeExceededError as soon as
// the answer announces or brings more bytes than that, before any byte past the bound is written, and reports its
// progress against the bound.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QSaveFile>
#include <QSslError>
#include <QString>
#include <QUrl>

#include <memory>

class NetworkServiceComponent : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxRedirects = 5;
    // A download that receives nothing for this long ends with an error instead of waiting forever.
    static constexpr int StallTimeoutMs = 60000;

    explicit NetworkServiceComponent(QObject *parent = nullptr);
    ~NetworkServiceComponent() override;

    // The most bytes the file may have (the size its sender declared); 0 or less: no bound. Set before
    // httpGetFile().
    void setMaxBytes(qint64 maxBytes) { m_maxBytes = maxBytes; }

    // Returns once the download has ended: 0 when it ran (whatever its outcome), 1 when an existing file at
    // the target path cannot be removed (reported as an error, nothing fetched).
    int httpGetFile(QString url, QString filePath, QString taskName);

signals:
    void signal_error(QString error);
    void signal_success(QString taskName);
    void signal_finished();
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);

public slots:
    void sslErrors(QNetworkReply *reply, const QList<QSslError> &errors);
    // Ends the download: aborts the running request, or keeps one from starting. Called on the object's thread
    // (queued from another one), also before httpGetFile().
    void stop();

private slots:
    void error(QNetworkReply::NetworkError code);
    void finished();
    void readyRead();
    void replyProgress(qint64 bytesReceived, qint64 bytesTotal);

private:
    // One GET of url; returns when its reply has finished.
    void _httpGetFile(const QUrl &url);
    // Keeps the first failure of the download: the text the signal carries and the cause for the log.
    void fail(const QString &text, const QString &cause);
    // Whether the answer may still be the file: false (after failing the download) once it passes the bound.
    bool withinBound(qint64 bytes);
    void end();

    QNetworkAccessManager m_manager;
    std::unique_ptr<QNetworkReply> m_reply;
    QUrl m_url;
    QSaveFile m_file;
    QString m_taskName;
    qint64 m_maxBytes = 0;

    QUrl m_redirect; // set by finished() when the reply asks to go elsewhere
    bool m_failed = false;
    bool m_stopped = false;
    QString m_errorText;
};
