#include "conversationservice/inputboxhtml.h"

#include "conversationservice/conversationsend.h"
#include "log/logtext.h"
#include "log/tivoralog.h"

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QMimeDatabase>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>
#include <QtDebug>

namespace InputBoxHtml {
namespace {

// The pictures and files the program put into an input box: token -> path.
struct InputItems
{
    QMutex mutex;
    QHash<QString, QString> paths;
};

InputItems &inputItems()
{
    static InputItems items;
    return items;
}

// A new token of 32 hexadecimal digits from the system's random source, for path.
QString addItem(const QString &path)
{
    quint32 bits[4];
    QRandomGenerator::system()->fillRange(bits);
    QString token;
    for (quint32 part : bits)
        token += QStringLiteral("%1").arg(part, 8, 16, QLatin1Char('0'));
    InputItems &items = inputItems();
    QMutexLocker locker(&items.mutex);
    items.paths.insert(token, path);
    return token;
}

// What the walk leaves out of a message (an unknown picture source, a node it does not take), for the log as
// for the debug stream.
void walkFault(const char *function, const QString &text)
{
    qDebug().noquote() << text;
    sendingLog(function, TivoraLog::Debug, text);
}

// The path of the file or picture an image source of the input stands for; empty, and the source left out with a
// warning in the log, when the program did not insert it.
QString insertedPath(const QString &src, const QString &prefix)
{
    const QString path = itemPath(src.mid(prefix.size()));
    if (path.isEmpty()) {
        const QString text =
            QStringLiteral("an image source of %1 characters that the program did not insert is left out")
                .arg(src.size());
        qWarning().noquote() << text;
        sendingLog("loopSendHtmlMessage", TivoraLog::Warn, text);
    }
    return path;
}

void flushText(QString &text, QStringList &mentions, QVector<Piece> &out)
{
    // Line breaks alone (the one the input box adds after an inserted picture or file) are no message.
    if (text.trimmed().isEmpty()) {
        text.clear();
        mentions.clear();
        return;
    }
    Piece piece;
    piece.kind = Piece::Text;
    piece.text = text;
    piece.mentions = mentions;
    out.append(piece);
    text.clear();
    mentions.clear();
}

void handleImage(const QDomElement &image, QString &text, QStringList &mentions, QVector<Piece> &out)
{
    const QString src = image.attribute(QStringLiteral("src"));
    if (src.contains(kEmojiPrefix)) {
        text.append(QString(src).remove(kEmojiPrefix));
        return;
    }
    if (src.contains(kMentionPrefix)) {
        const QString content = QString(src).remove(kMentionPrefix);
        const int separator = content.indexOf(kMentionSeparator);
        const QString name = separator < 0 ? content : content.left(separator);
        const QString id = separator < 0 ? content : content.mid(separator + kMentionSeparator.size());
        if (!name.isEmpty()) {
            text.append(QStringLiteral("@%1 ").arg(name));
            mentions.append(id);
        }
        return;
    }
    if (src.startsWith(kFilePrefix)) {
        Piece piece;
        piece.path = insertedPath(src, kFilePrefix);
        if (piece.path.isEmpty())
            return;
        flushText(text, mentions, out);
        const QString type = QMimeDatabase().mimeTypeForFile(piece.path, QMimeDatabase::MatchContent).name();
        const bool isFile = !type.contains(QLatin1String("image/")) && !type.contains(QLatin1String("video/"));
        piece.kind = isFile ? Piece::File : Piece::Picture;
        qDebug() << "send message filePath:AA:" << LogText::ofPath(piece.path);
        out.append(piece);
        return;
    }
    if (src.startsWith(kPicturePrefix)) {
        Piece piece;
        if (src.startsWith(kPicturePrefix + kStickerMark)) {
            flushText(text, mentions, out);
            piece.kind = Piece::Sticker;
            piece.sticker = stickerFromSource(src);
            // A source with its fields is the whole sticker (the editor adds a width and height of its own);
            // one without reads them from the element's attributes.
            if (src.contains(QLatin1Char('?'))) {
                out.append(piece);
                return;
            }
            ExpressItem &item = piece.sticker;
            auto text = [&image](const char *name, QString &field) {
                if (image.hasAttribute(QLatin1String(name)))
                    field = image.attribute(QLatin1String(name));
            };
            auto number = [&image](const char *name, auto &field) {
                if (image.hasAttribute(QLatin1String(name)))
                    field =
                        static_cast<std::decay_t<decltype(field)>>(image.attribute(QLatin1String(name)).toLongLong());
            };
            number("faceId", item.faceId);
            text("faceName", item.faceName);
            text("originalUrl", item.originalUrl);
            text("thumbUrl", item.thumbUrl);
            text("thumbMD5", item.thumbMD5);
            text("originalMD5", item.originalMD5);
            text("localThumbUrl", item.localThumbUrl);
            text("localOriginalUrl", item.localOriginalUrl);
            number("width", item.width);
            number("height", item.height);
            number("top", item.top);
            number("delFlag", item.delFlag);
            number("type", item.type);
        } else {
            piece.kind = Piece::Picture;
            piece.path = insertedPath(src, kPicturePrefix);
            if (piece.path.isEmpty())
                return;
            flushText(text, mentions, out);
            qDebug() << "send message imgPath:" << LogText::ofPath(piece.path);
        }
        out.append(piece);
        return;
    }
    walkFault("loopSendHtmlMessage", QStringLiteral("imgElement error src: %1").arg(LogText::ofPath(src)));
}

// The children of a paragraph, or of any element inside one: text, line breaks and images in order; the text
// of every other element (links, spans, bold or italic runs, …) is kept with the images inside it.
void walkInline(const QDomNode &parent, QString &text, QStringList &mentions, QVector<Piece> &out)
{
    for (QDomNode child = parent.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isText() || child.isCDATASection()) {
            text.append(child.nodeValue());
        } else if (child.isElement()) {
            const QString name = child.nodeName();
            if (name == QLatin1String("img"))
                handleImage(child.toElement(), text, mentions, out);
            else if (name == QLatin1String("br"))
                text.append(QLatin1Char('\n'));
            else
                walkInline(child, text, mentions, out);
        } else {
            walkFault("loopSendHtmlMessage",
                      QStringLiteral("domNode error domNode.nodeName(): %1").arg(child.nodeName()));
        }
    }
}

QString stickerField(const QUrlQuery &query, const char *name)
{
    return query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
}

} // namespace

QString loopSendHtmlMessage(const QDomNode &node, QString text, QStringList &mentions, QVector<Piece> &out)
{
    Q_UNUSED(mentions)
    const QString name = node.nodeName();
    if (name == QLatin1String("body")) {
        QStringList bodyMentions;
        for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
            text = loopSendHtmlMessage(child, text, bodyMentions, out);
        flushText(text, bodyMentions, out);
        return text;
    }
    if (node.isText() || node.isCDATASection()) {
        // Text straight in the body is kept.
        text.append(node.nodeValue());
        return text;
    }
    if (!node.isElement()) {
        walkFault("loopSendHtmlMessage", QStringLiteral("domNode error domNode.nodeName(): %1").arg(name));
        return text;
    }
    if (name != QLatin1String("p"))
        // A block other than a paragraph ("div", a table, …) keeps its text and what was gathered before it.
        walkFault("loopSendHtmlMessage", QStringLiteral("rootNode error rootNode.nodeName():: %1").arg(name));
    if (!text.isEmpty())
        text.append(QLatin1Char('\n'));
    walkInline(node, text, mentions, out);
    return text;
}

namespace {

// Whether XML takes the character of the code (its "Char").
bool isXmlCharacter(uint code)
{
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

} // namespace

bool readDocument(const QString &html, QDomDocument &document, QString *error, QVector<uint> *replaced)
{
    // The editor may write a non-breaking space as an HTML entity, which XML does not define.
    QString xml = html;
    xml.replace(QLatin1String("&nbsp;"), QLatin1String("&#160;"));
    // What XML does not take would make the whole input unreadable: it is read as the replacement character.
    for (int i = 0; i < xml.size(); ++i) {
        const QChar c = xml.at(i);
        const uint code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < xml.size() && xml.at(i + 1).isLowSurrogate()) {
            ++i; // a character beyond the first plane, which XML takes
            continue;
        }
        if (isXmlCharacter(code))
            continue;
        xml[i] = QChar::ReplacementCharacter;
        if (replaced)
            replaced->append(code);
    }
    QString parseError;
    int line = 0;
    int column = 0;
    if (document.setContent(xml, &parseError, &line, &column))
        return true;
    if (error)
        *error = QStringLiteral("%1 at line %2, column %3 of %4 characters")
                     .arg(parseError)
                     .arg(line)
                     .arg(column)
                     .arg(html.size());
    return false;
}

QString codesText(const QVector<uint> &codes)
{
    constexpr int kShown = 8;
    QStringList texts;
    for (int i = 0; i < codes.size() && i < kShown; ++i)
        texts << QStringLiteral("U+%1").arg(codes.at(i), 4, 16, QLatin1Char('0')).toUpper();
    if (codes.size() > kShown)
        texts << QStringLiteral("…");
    return texts.join(QLatin1Char(' '));
}

QVector<Piece> walk(const QString &html, QString *error, QVector<uint> *replaced)
{
    QDomDocument document;
    QString parseError;
    QVector<uint> codes;
    const bool read = readDocument(html, document, &parseError, &codes);
    if (!codes.isEmpty())
        walkFault("sendHtmlMessage", QStringLiteral("%1 characters that cannot be sent are sent as U+FFFD: %2")
                                         .arg(codes.size())
                                         .arg(codesText(codes)));
    if (replaced)
        *replaced = codes;
    if (!read) {
        *error = QStringLiteral("sendHtmlMessage input error1: %1").arg(parseError);
        return {};
    }
    const QDomElement root = document.firstChildElement(QStringLiteral("html"));
    if (root.isNull()) {
        *error = QStringLiteral("sendHtmlMessage input error2: no html element in %1 characters").arg(html.size());
        return {};
    }
    const QDomElement body = root.firstChildElement(QStringLiteral("body"));
    if (body.isNull()) {
        *error = QStringLiteral("sendHtmlMessage input error3: no body element in %1 characters").arg(html.size());
        return {};
    }
    QVector<Piece> pieces;
    QStringList mentions;
    loopSendHtmlMessage(body, QString(), mentions, pieces);
    return pieces;
}

QString fileSource(const QString &path)
{
    return kFilePrefix + addItem(path);
}

QString pictureSource(const QString &path)
{
    return kPicturePrefix + addItem(path);
}

QString itemPath(const QString &token)
{
    InputItems &items = inputItems();
    QMutexLocker locker(&items.mutex);
    return items.paths.value(token);
}

QString drawnPath(const QString &id)
{
    const QString path = itemPath(id);
    return path.isEmpty() ? id : path;
}

QString stickerSource(const ExpressItem &item)
{
    QUrlQuery query;
    auto add = [&query](const char *name, const QString &value) {
        query.addQueryItem(QLatin1String(name), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add("faceId", QString::number(item.faceId));
    add("faceName", item.faceName);
    add("originalUrl", item.originalUrl);
    add("thumbUrl", item.thumbUrl);
    add("thumbMD5", item.thumbMD5);
    add("originalMD5", item.originalMD5);
    add("localThumbUrl", item.localThumbUrl);
    add("localOriginalUrl", item.localOriginalUrl);
    add("width", QString::number(item.width));
    add("height", QString::number(item.height));
    add("top", QString::number(item.top));
    add("delFlag", QString::number(item.delFlag));
    add("type", QString::number(item.type));
    return kPicturePrefix + kStickerMark + QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
}

ExpressItem stickerFromSource(const QString &src)
{
    const int mark = src.indexOf(QLatin1Char('?'), src.indexOf(kStickerMark));
    const QUrlQuery query(mark < 0 ? QString() : src.mid(mark + 1));
    ExpressItem item;
    item.faceId = stickerField(query, "faceId").toInt();
    item.faceName = stickerField(query, "faceName");
    item.originalUrl = stickerField(query, "originalUrl");
    item.thumbUrl = stickerField(query, "thumbUrl");
    item.thumbMD5 = stickerField(query, "thumbMD5");
    item.originalMD5 = stickerField(query, "originalMD5");
    item.localThumbUrl = stickerField(query, "localThumbUrl");
    item.localOriginalUrl = stickerField(query, "localOriginalUrl");
    item.width = stickerField(query, "width").toInt();
    item.height = stickerField(query, "height").toInt();
    item.top = stickerField(query, "top").toLongLong();
    item.delFlag = stickerField(query, "delFlag").toInt();
    item.type = stickerField(query, "type").toInt();
    return item;
}

} // namespace InputBoxHtml
