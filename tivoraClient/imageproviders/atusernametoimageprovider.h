#pragma once

// The mention chip of the chat input box: "@" and a group member's name, drawn in blue on a transparent picture
// ("image://atUserNameToImageProvider/<name>_@_@_<user id>").

#include <QQuickImageProvider>

class AtUserNameToImageProvider : public QQuickImageProvider
{
public:
    AtUserNameToImageProvider();
    ~AtUserNameToImageProvider() override;

    // The chip for the name before the first "_@_@_" (the whole id without one); reports no size and ignores the
    // requested one.
    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override;
};
