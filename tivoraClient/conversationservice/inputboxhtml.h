#pragma once

// The chat input box's HTML: what Qt's rich-text document (the engine of the QML TextEdit of the chat page)
// exports, walked into the pieces one send produces, in document order.
//
// The input-box conventions. The editor keeps an image's "src" verbatim (spaces, "#", "%", "?" and non-ASCII
// characters come back unchanged, "&" as "&amp;") and its "width" and "height", but drops every other
// attribute; a bold or italic run comes back as a "span" with a style, a non-breaking space as the character
// itself. So everything an image stands for travels inside its source:
//
//   emoji     image://syncEmojiImage/<code>
//   mention   image://atUserNameToImageProvider/<user name>_@_@_<user id>      (id "-1": everybody)
//   file      image://syncFileSendImage/<local path, as it stands>
//   picture   image://asyncFileIconToImage/<local path, as it stands>
//   sticker   image://asyncFileIconToImage/isface/?faceId=..&faceName=..&originalUrl=..&thumbUrl=..&thumbMD5=..
//             &originalMD5=..&localThumbUrl=..&localOriginalUrl=..&width=..&height=..&top=..&delFlag=..&type=..
//             (each value percent-encoded, as stickerSource writes it)
//
// A sticker source without the fields ("…/isface/" alone, HTML written by hand) takes them from attributes of
// the element of the same names, each empty or 0 when absent.

#include "models/expressitem.h"

#include <QString>
#include <QStringList>
#include <QVector>

class QDomNode;

namespace InputBoxHtml {

inline const QString kEmojiPrefix = QStringLiteral("image://syncEmojiImage/");
inline const QString kMentionPrefix = QStringLiteral("image://atUserNameToImageProvider/");
inline const QString kMentionSeparator = QStringLiteral("_@_@_");
inline const QString kFilePrefix = QStringLiteral("image://syncFileSendImage/");
inline const QString kPicturePrefix = QStringLiteral("image://asyncFileIconToImage/");
inline const QString kStickerMark = QStringLiteral("isface/");

// One send of an input: a text with its mentions (user ids in order, duplicates kept), a file or picture by
// path, or a sticker.
struct Piece
{
    enum Kind
    {
        Text,
        File,
        Picture,
        Sticker,
    };
    Kind kind = Text;
    QString text;
    QStringList mentions;
    QString path;
    ExpressItem sticker;
};

// The pieces of an input box's HTML (after the 14-pixel spans are taken out), or an empty list with error set
// to the failure's log text ("sendHtmlMessage input error1/2/3:…").
QVector<Piece> walk(const QString &html, QString *error);

// Walks one node; returns the text still unsent after it. Pieces are appended to out.
QString loopSendHtmlMessage(const QDomNode &node, QString text, QStringList &mentions, QVector<Piece> &out);

// The source of a sticker image in the editor, and back.
QString stickerSource(const ExpressItem &item);
ExpressItem stickerFromSource(const QString &src);

} // namespace InputBoxHtml
