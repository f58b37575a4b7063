#pragma once

// Emoji codes such as "[微笑]" as small pictures, and the larger previews of the animated stickers ("[se]"), all from
// the program's own resources ("image://syncEmojiImage/<code>").

#include <QMap>
#include <QPixmap>
#include <QQuickImageProvider>

class EmojiImageProvider : public QQuickImageProvider
{
public:
    EmojiImageProvider();
    ~EmojiImageProvider() override;

    // Reports 32 x 32 for every id; a code in neither table gives an opaque white picture of the requested size
    // (32 for a side not requested).
    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override;

    // The emoji codes and their file stems under ":/images/emojis/", in the order of the table.
    static const QList<QPair<QString, QString>> &emojiTable();
    // The sticker names; the n-th (from 1) is ":/images/gif/" + two digits of n + "_" + name + ".png".
    static const QStringList &stickerNames();

private:
    QMap<QString, QPixmap> m_emojis;
    QMap<QString, QPixmap> m_stickers;
};
