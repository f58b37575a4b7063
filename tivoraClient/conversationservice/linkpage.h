#pragma once

// What a fetched web page says of itself for its link card: its title, its description and the address of a
// picture, read from the page's text in time linear in its length (a page is outside input: no page, however
// written, may cost more). Pure functions, for any thread; the conversation service runs them off the GUI thread.

#include <QByteArray>
#include <QString>

namespace LinkPage {

struct Found
{
    int textSize = 0;      // characters of the decoded text, trimmed; 0 for an empty page
    bool hasTitle = false; // "<title>" … "</title>"
    QString title;
    bool hasContent = false; // the description of <meta name="description" content="…">
    QString content;
    int imageAt = -1; // where the picture's "<img" stands; -1 without one
    QString imgPath;  // the picture's address from "http" on; empty without one
};

// The page's body decoded with the codec it declares (its byte-order mark or charset; Latin-1 when it declares
// none), trimmed, then searched. The picture is only searched for with searchImage.
Found analyse(const QByteArray &body, bool searchImage);

// The picture's address of a page's text: what the expression "((<img\b)+(..*.jpg))|((<img\b)+(..*.png))" (with
// "." any character but a line feed) finds first, taken from the first "http" after its "<img" to the end of the
// match; empty when there is no match or no "http" in it. at: the match's start, or -1.
QString imageAddress(const QString &text, int *at = nullptr);

// Walks the page as XML for the debug output (the names of its elements and of its meta tags), at most a few
// thousand tokens of it.
void traceHtml(const QByteArray &page);

} // namespace LinkPage
