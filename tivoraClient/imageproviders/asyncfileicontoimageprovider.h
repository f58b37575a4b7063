#pragma once

// A local file as a picture in the chat input box, decoded away from the GUI thread
// ("image://asyncFileIconToImage/<token>", the token of the input's item, or "…/<path>"): a picture no wider than
// 216 pixels, a video's ready-made thumbnail, or a grey placeholder for a picture that no reader can read.

#include <QImage>
#include <QQuickAsyncImageProvider>
#include <QRunnable>
#include <QThreadPool>

class AsyncFileIconToImageResponse : public QQuickImageResponse, public QRunnable
{
public:
    AsyncFileIconToImageResponse(const QString &id, const QSize &requestedSize);
    ~AsyncFileIconToImageResponse() override;

    // None for an empty result.
    QQuickTextureFactory *textureFactory() const override;
    // Computes the result on a pool thread, then emits finished().
    void run() override;

    // The result; valid once finished() was emitted.
    QImage image() const { return m_image; }

private:
    QString m_id;
    QSize m_requestedSize;
    QImage m_image;
};

class AsyncFileIconToImageProvider : public QQuickAsyncImageProvider
{
public:
    AsyncFileIconToImageProvider();
    // Waits for the running requests.
    ~AsyncFileIconToImageProvider() override;

    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

private:
    QThreadPool m_pool;
};
