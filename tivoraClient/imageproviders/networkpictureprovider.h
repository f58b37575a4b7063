#pragma once

// Pictures of the servers (group and user photos) as "image://networkPicture/<http or https address>": fetched
// away from the GUI thread into a file of the picture folder (one per address, kept for the next time), then
// decoded from it within the bound at the size the page asks for (an Image's sourceSize). A picture that cannot
// be fetched or is refused gives the page's error status, which shows its default picture.

#include <QQuickAsyncImageProvider>
#include <QThreadPool>

class NetworkPictureProvider : public QQuickAsyncImageProvider
{
public:
    NetworkPictureProvider();
    // Waits for the running requests.
    ~NetworkPictureProvider() override;

    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

    // The largest answer fetched.
    static constexpr qint64 kMaxFetchBytes = 20 * 1024 * 1024;
    // The folder the fetched pictures are kept in.
    static QString folder();
    // The page's source for a photo: a web address through this provider, anything else as it is.
    static QString sourceFor(const QString &photo);

private:
    QThreadPool m_pool;
};
