#include "conversationservice/linkpage.h"

#include <QRegularExpression>
#include <QStringRef>
#include <QTextCodec>
#include <QXmlStreamReader>
#include <QtDebug>

namespace LinkPage {
namespace {

// How deep, and how far, the trace walk of a page goes.
constexpr int kHtmlWalkDepth = 32;
constexpr int kHtmlWalkTokens = 4096;

// A word character of "\b": ASCII letters, digits and the underscore.
bool isWordCharacter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// The start of the last extension (three letters) that lies wholly in [from, end) and has at least two
// characters between from and itself ("." and ".", each one character: a surrogate pair counts once); -1 without.
int lastExtension(const QString &text, QLatin1String extension, int from, int end)
{
    const int first = from + 2; // the earliest start
    if (end - first < extension.size())
        return -1;
    const int found = QStringRef(&text, first, end - first).lastIndexOf(extension);
    if (found < 0)
        return -1;
    const int at = first + found;
    if (at == first && text.at(from).isHighSurrogate() && text.at(from + 1).isLowSurrogate())
        return -1; // one character only
    return at;
}

bool walkHtml(QXmlStreamReader &reader, int depth, int &tokens)
{
    while (!reader.atEnd()) {
        if (++tokens > kHtmlWalkTokens)
            return false;
        const QXmlStreamReader::TokenType token = reader.readNext();
        qDebug() << "parseHtml,name: " << reader.name();
        if (token == QXmlStreamReader::EndElement)
            return true;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = reader.name();
        if (name == QLatin1String("meta") && reader.attributes().hasAttribute(QStringLiteral("name"))) {
            qDebug() << "parseHtml,reader->attributes(): " << reader.attributes().value(QStringLiteral("name"));
        } else if ((name == QLatin1String("html") || name == QLatin1String("head") || name == QLatin1String("body")) &&
                   depth < kHtmlWalkDepth) {
            if (!walkHtml(reader, depth + 1, tokens))
                return false;
        }
    }
    return true;
}

} // namespace

QString imageAddress(const QString &text, int *at)
{
    if (at)
        *at = -1;
    const int size = text.size();
    static const QLatin1String img("<img");
    int from = 0;
    while (from < size) {
        const int start = text.indexOf(img, from);
        if (start < 0)
            return QString();
        const int after = start + img.size();
        if (after < size && isWordCharacter(text.at(after))) {
            from = start + 1; // "<img" is not a word of its own here
            continue;
        }
        // "." stops at a line feed: the extension stands on the line of "<img". The first "<img" of a line that
        // finds none decides for every later one of the line, which can only find less.
        int lineEnd = text.indexOf(QLatin1Char('\n'), after);
        if (lineEnd < 0)
            lineEnd = size;
        for (const QLatin1String extension : {QLatin1String("jpg"), QLatin1String("png")}) {
            // Greedy: the match ends with the last extension of the line.
            const int last = lastExtension(text, extension, after, lineEnd);
            if (last < 0)
                continue;
            if (at)
                *at = start;
            const int end = last + extension.size();
            // The repeated "<img" hold no "http": the first one after them is the first of the match, if any.
            const int address = text.indexOf(QLatin1String("http"), after);
            if (address < 0 || address + 4 > end)
                return QString();
            return text.mid(address, end - address);
        }
        from = lineEnd;
    }
    return QString();
}

Found analyse(const QByteArray &body, bool searchImage)
{
    Found found;
    QTextCodec *codec = QTextCodec::codecForHtml(body, QTextCodec::codecForName("ISO-8859-1"));
    const QString text = codec->toUnicode(body).trimmed();
    found.textSize = text.size();
    if (text.isEmpty())
        return found;

    const QString titleStart = QStringLiteral("<title>");
    const int start = text.indexOf(titleStart);
    if (start >= 0) {
        const int from = start + titleStart.size();
        const int end = text.indexOf(QStringLiteral("</title>"), from);
        if (end > start) {
            found.title = text.mid(from, end - from);
            found.hasTitle = true;
        }
    }

    const QString descriptionStart = QStringLiteral("<meta name=\"description\" content=\"");
    const int descriptionAt = text.indexOf(descriptionStart);
    if (descriptionAt >= 0) {
        const int from = descriptionAt + descriptionStart.size();
        static const QRegularExpression close(QStringLiteral("\"?/?>"));
        const QRegularExpressionMatch match = close.match(text, from);
        if (match.hasMatch() && match.capturedStart() > from) {
            found.content = text.mid(from, match.capturedStart() - from);
            found.hasContent = true;
        }
    }

    if (searchImage)
        found.imgPath = imageAddress(text, &found.imageAt);
    return found;
}

void traceHtml(const QByteArray &page)
{
    QXmlStreamReader reader(page);
    int tokens = 0;
    if (!walkHtml(reader, 0, tokens))
        qDebug() << "parseHtml: the walk ends after" << kHtmlWalkTokens << "tokens of" << page.size() << "bytes";
}

} // namespace LinkPage
