// The clipboard, the copy and draft texts of the input box, rich-text display of message text, and the picture
// viewer and history search entry points.

#include "conversationservice/conversationservice.h"
#include "conversationservice/conversationtexts.h"
#include "conversationservice/inputboxhtml.h"
#include "tivorainfrastructure.h"
#include "widgets/picturepreviewdialog.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QDomDocument>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QUuid>
#include <QtDebug>

namespace {

constexpr int kPasteUrlLimit = 10;
constexpr int kPasteTextLimit = 2999;

// The text escaped for the input box, at most kPasteTextLimit characters of it: a longer text is cut between two
// of its characters (never inside an escape or a surrogate pair), and cut tells so; kept counts the characters of
// the text that were kept (a line break, which becomes "<br />", or a pair of surrogates count as one).
QString escapedPaste(const QString &text, bool &cut, int &kept)
{
    QString escaped;
    cut = false;
    kept = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        QString piece;
        if (c == QLatin1Char('&'))
            piece = QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            piece = QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            piece = QStringLiteral("&gt;");
        else if (c == QLatin1Char('\n'))
            piece = QStringLiteral("<br />");
        else if (c == QChar::ObjectReplacementCharacter)
            continue; // where the copied document had an image: no text
        else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            piece = text.mid(i++, 2);
        else
            piece = c;
        if (escaped.size() + piece.size() > kPasteTextLimit) {
            cut = true;
            break;
        }
        escaped += piece;
        ++kept;
    }
    return escaped;
}

// The clipboard's picture as a JPEG over white in the account's temporary folder, one folder per conversation;
// empty when the picture is not valid or cannot be written.
QString savePastedPicture(const QString &itemKey, const QVariant &imageData)
{
    const QImage source = qvariant_cast<QImage>(imageData);
    if (source.isNull())
        return QString();
    QImage picture(source.size(), QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QPainter(&picture).drawImage(0, 0, source);
    const QString folder = QStringLiteral("%1/%2").arg(
        TivoraInfrastructure::instance()->getCurrentAccount().tempDir,
        QString::fromLatin1(QCryptographicHash::hash(itemKey.toUtf8(), QCryptographicHash::Md5).toHex()));
    TivoraInfrastructure::makeDataFolder(folder);
    const QString path = QStringLiteral("%1/%2.jpg").arg(folder, QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!picture.save(path, "JPG", 100)) {
        qWarning() << "pasteToInputMessage: the picture could not be written to" << path;
        return QString();
    }
    return path;
}

// Every child of a paragraph (or of an element inside one), as copy or draft text.
void copyInline(const QDomNode &parent, bool draft, QString &text)
{
    for (QDomNode child = parent.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isText()) {
            text.append(child.nodeValue());
            continue;
        }
        if (!child.isElement())
            continue;
        const QString name = child.nodeName();
        if (name == QLatin1String("br")) {
            text.append(QLatin1Char('\n'));
        } else if (name == QLatin1String("img")) {
            const QString src = child.toElement().attribute(QStringLiteral("src"));
            if (src.contains(InputBoxHtml::kEmojiPrefix))
                text.append(QString(src).remove(InputBoxHtml::kEmojiPrefix));
            if (src.contains(InputBoxHtml::kMentionPrefix)) {
                const QString content = QString(src).remove(InputBoxHtml::kMentionPrefix);
                const QString name = content.left(content.indexOf(InputBoxHtml::kMentionSeparator));
                if (!name.isEmpty())
                    text.append(QStringLiteral("@%1 ").arg(name));
            } else if (draft && src.startsWith(InputBoxHtml::kPicturePrefix + InputBoxHtml::kStickerMark)) {
                text.append(QStringLiteral("[图片]"));
            } else {
                // A file or picture the program inserted; any other source names nothing.
                const bool file = src.startsWith(InputBoxHtml::kFilePrefix);
                const QString prefix = file ? InputBoxHtml::kFilePrefix : InputBoxHtml::kPicturePrefix;
                const QString path =
                    src.startsWith(prefix) ? InputBoxHtml::itemPath(src.mid(prefix.size())) : QString();
                if (path.isEmpty())
                    continue;
                const QString label = file ? QStringLiteral("[文件]") : QStringLiteral("[图片]");
                text.append(draft ? label : QStringLiteral("%1_P_%2##P##").arg(label, path));
            }
        } else {
            // Links, spans, bold or italic runs keep their text.
            copyInline(child, draft, text);
        }
    }
}

} // namespace

void ConversationService::insertMimeData(const QString &itemKey, const QMimeData *data)
{
    if (!data)
        return;
    const bool html = data->hasHtml();
    const bool text = data->hasText();
    const bool urls = data->hasUrls();
    const bool image = data->hasImage();
    qDebug() << "insertMimeData" << itemKey << html << text << urls << image;
    auto insertText = [&] {
        bool cut = false;
        int kept = 0;
        emit insertMsgToInput(itemKey, 0, escapedPaste(data->text(), cut, kept));
        if (cut)
            emit insertMsgToInput(itemKey, -1, ConversationTexts::pasteCut(kept));
    };
    auto dropPicture = [&]() -> bool {
        const QString path = savePastedPicture(itemKey, data->imageData());
        if (path.isEmpty())
            return false;
        dropFiles(itemKey, {QUrl::fromLocalFile(path)});
        return true;
    };

    if (html && text && urls) {
        // A web page's copy: its text.
        insertText();
    } else if (text && image && html) {
        if (!dropPicture())
            insertText();
    } else if (urls) {
        // A file manager's copy or drop: its files, shown in the input as they will leave.
        const QList<QUrl> list = data->urls();
        if (list.size() > kPasteUrlLimit)
            emit insertMsgToInput(itemKey, -1, QStringLiteral("单次最多发送10个文件"));
        else if (list.first().isLocalFile())
            dropFiles(itemKey, list);
        else if (text)
            insertText();
    } else if (html && text) {
        insertText();
    } else if (image && dropPicture()) {
        return;
    } else if (text) {
        insertText();
    }
}

void ConversationService::pasteToInputMessage(QString itemKey)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    insertMimeData(itemKey, clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr);
}

void ConversationService::pasteSelectionToInputMessage(QString itemKey)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard && clipboard->supportsSelection())
        insertMimeData(itemKey, clipboard->mimeData(QClipboard::Selection));
}

void ConversationService::dropToInputMessage(QString itemKey, QList<QUrl> urls, QString text)
{
    QMimeData data;
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (!text.isEmpty())
        data.setText(text);
    insertMimeData(itemKey, &data);
}

QString ConversationService::inputFileSource(QString path)
{
    return InputBoxHtml::fileSource(path);
}

QString ConversationService::inputPictureSource(QString path)
{
    return InputBoxHtml::pictureSource(path);
}

QString ConversationService::dataFormatCheck(QString contentMsg)
{
    return inputHtmlCopy(contentMsg, false);
}

QString ConversationService::loopCopyFormatMsg(const QDomNode &node, bool draft)
{
    if (node.nodeName() == QLatin1String("body")) {
        // Every paragraph is kept, joined by one line feed as a send joins them.
        QStringList paragraphs;
        for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
            if (child.isElement())
                paragraphs << loopCopyFormatMsg(child, draft);
        return paragraphs.join(QLatin1Char('\n'));
    }
    QString text;
    copyInline(node, draft, text);
    return text;
}

QString ConversationService::convertRichtext(QString msgText)
{
    msgText.replace(QLatin1String("&"), QLatin1String("&amp;"))
        .replace(QLatin1String("<"), QLatin1String("&lt;"))
        .replace(QLatin1String(">"), QLatin1String("&gt;"))
        .replace(QLatin1String("\n"), QLatin1String("<br />"));
    for (const char *entity : {"nbsp", "ensp", "emsp", "zwj", "zwnj"})
        msgText.replace(QStringLiteral("&amp;%1").arg(QLatin1String(entity)),
                        QStringLiteral("&%1 ").arg(QLatin1String(entity)));
    msgText.replace(QLatin1String("&gt;"), QLatin1String(">")).replace(QLatin1String("&amp;"), QLatin1String("&"));
    return msgText;
}

void ConversationService::getChatSessionInAllPicturePath(QVariantList picPathList, QString imagePath)
{
    QStringList pictures;
    for (const QVariant &entry : qAsConst(picPathList))
        pictures << entry.toMap().value(QStringLiteral("imgUrl")).toString();
    if (!pictures.contains(imagePath))
        pictures = QStringList{imagePath};
    if (!m_picturePreviewDialog) {
        qWarning() << "getChatSessionInAllPicturePath: no picture viewer in this application";
        return;
    }
    m_picturePreviewDialog->close();
    m_picturePreviewDialog->setPictureList(pictures, imagePath);
    m_picturePreviewDialog->showNormal();
    // The viewer takes the keyboard: Escape closes it, the arrow keys step through the pictures.
    m_picturePreviewDialog->raise();
    m_picturePreviewDialog->activateWindow();
}

PicturePreviewDialog *ConversationService::picturePreviewDialog() const
{
    return m_picturePreviewDialog;
}
