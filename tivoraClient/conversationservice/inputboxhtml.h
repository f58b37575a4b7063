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
//   file      image://syncFileSendImage/<token of the input's items>
//   picture   image://asyncFileIconToImage/<token of the input's items>
//   sticker   image://asyncFileIconToImage/isface/?faceId=..&faceName=..&originalUrl=..&thumbUrl=..&thumbMD5=..
//             &originalMD5=..&localThumbUrl=..&localOriginalUrl=..&width=..&height=..&top=..&delFlag=..&type=..
//             (each value percent-encoded, as stickerSource writes it)
//
// A sticker source without the fields ("…/isface/" alone, HTML written by hand) takes them from attributes of
// the element of the same names, each empty or 0 when absent.
//
// A file or picture stands under a token, never under its path: the program puts a picture or file into the input
// itself (one chosen in a file dialog, dropped or pasted from a file manager, a screenshot, a picture pasted from
// the clipboard) and keeps its path in a table of its own under a token of 128 random bits. A send reads only the
// files of that table; an image source that names a path, or a token the table never gave, is left out of it.
// Whatever is pasted or dropped enters as plain text or as files the program inserts itself
// (ConversationService::insertMimeData), so HTML from a web page never stands in the input; the table holds
// should any still reach a send.

#include "models/expressitem.h"

#include <QString>
#include <QStringList>
#include <QVector>

class QDomDocument;
class QDomNode;

namespace InputBoxHtml {

inline const QString kEmojiPrefix = QStringLiteral("image://syncEmojiImage/");
inline const QString kMentionPrefix = QStringLiteral("image://atUserNameToImageProvider/");
inline const QString kMentionSeparator = QStringLiteral("_@_@_");
inline const QString kFilePrefix = QStringLiteral("image://syncFileSendImage/");
inline const QString kPicturePrefix = QStringLiteral("image://asyncFileIconToImage/");
inline const QString kStickerMark = QStringLiteral("isface/");

// The source of an image standing in the input for the file or the picture at path, under a new token of the
// table. The table lives for the process (a draft put back into the input keeps its tokens); any thread may use it.
QString fileSource(const QString &path);
QString pictureSource(const QString &path);
// The path the token stands for; empty for a token the table never gave, or any other text.
QString itemPath(const QString &token);
// What an image provider of the input draws for its id: the path of a token of the table, else the id taken as a
// path. Drawing sends nothing: only the walk of a send decides what leaves.
QString drawnPath(const QString &id);

// One send of an input: a text with its mentions (user ids in order, duplicates kept), a file or picture by
// the path its token stands for, or a sticker.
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

// Reads an input box's HTML as an XML document. "&nbsp;" is read as the character, and every character XML does
// not take (U+FFFE, U+FFFF, control characters but tab and line breaks, a surrogate without its other half) is
// read as U+FFFD, the replacement character, which the text then shows in its place: replaced gets their codes,
// in order. False, with error set to a log text of lengths and positions (never the text), when the HTML is no
// document even so.
bool readDocument(const QString &html, QDomDocument &document, QString *error, QVector<uint> *replaced = nullptr);

// The codes as "U+FFFE U+FFFF …" for the log, the first few of them.
QString codesText(const QVector<uint> &codes);

// The pieces of an input box's HTML (after the 14-pixel spans are taken out), or an empty list with error set
// to the failure's log text ("sendHtmlMessage input error1/2/3:…", with lengths, never the text). replaced: as
// for readDocument; the log gets their codes.
QVector<Piece> walk(const QString &html, QString *error, QVector<uint> *replaced = nullptr);

// Walks one node; returns the text still unsent after it. Pieces are appended to out.
QString loopSendHtmlMessage(const QDomNode &node, QString text, QStringList &mentions, QVector<Piece> &out);

// The source of a sticker image in the editor, and back.
QString stickerSource(const ExpressItem &item);
ExpressItem stickerFromSource(const QString &src);

} // namespace InputBoxHtml
