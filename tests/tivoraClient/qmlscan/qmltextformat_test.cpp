// Every QML text element of both programs that shows a string it was given (a name, a remark, a signature, a
// notice, an order field, an error a server sent) shows it as plain text. A Text, Label or ToolTip without a
// textFormat takes a string that looks like markup for styled text, and loads the pictures an <img> in it names
// without any of the program's bounds. The scan below reads the QML sources; what shows markup on purpose (made by
// the program itself from escaped text) is listed with its reason.

#include "program_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace {

struct Finding
{
    QString file; // relative to the scanned root's parent
    int line = 0;
    QString element;
    QString text; // the text's binding, or what is assigned to it
    QString format;
};

// The source with comments blanked out (line breaks kept, so that offsets keep their lines) and, in `structure`,
// string contents blanked too, so that braces and keywords inside strings are not taken for code.
void blankComments(const QString &source, QString *code, QString *structure)
{
    *code = source;
    *structure = source;
    const int n = source.size();
    int i = 0;
    auto blank = [&](int from, int to, bool inCode) {
        for (int k = from; k < to && k < n; ++k) {
            if (source.at(k) == QLatin1Char('\n'))
                continue;
            (*structure)[k] = QLatin1Char(' ');
            if (inCode)
                (*code)[k] = QLatin1Char(' ');
        }
    };
    while (i < n) {
        const QChar c = source.at(i);
        if (c == QLatin1Char('/') && i + 1 < n && source.at(i + 1) == QLatin1Char('/')) {
            int end = source.indexOf(QLatin1Char('\n'), i);
            end = end < 0 ? n : end;
            blank(i, end, true);
            i = end;
        } else if (c == QLatin1Char('/') && i + 1 < n && source.at(i + 1) == QLatin1Char('*')) {
            int end = source.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? n : end + 2;
            blank(i, end, true);
            i = end;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
            int j = i + 1;
            while (j < n && source.at(j) != c) {
                if (source.at(j) == QLatin1Char('\\'))
                    ++j;
                ++j;
            }
            blank(i + 1, j, false);
            i = j + 1;
        } else {
            ++i;
        }
    }
}

// Whether the line break at `at` continues an expression: the line ends with an operator, or the next one starts
// with one ("? a" / ": b" of a condition, "+ more").
bool continuesExpression(const QString &structure, int at)
{
    static const QString operators = QStringLiteral("?:+-*/&|=,.<>!");
    int before = at - 1;
    while (before >= 0 && structure.at(before).isSpace() && structure.at(before) != QLatin1Char('\n'))
        --before;
    int after = at + 1;
    while (after < structure.size() && structure.at(after).isSpace())
        ++after;
    return (before >= 0 && operators.contains(structure.at(before))) ||
           (after < structure.size() && operators.contains(structure.at(after)));
}

// The statements at the top level of the block that opens just before `from`: [begin, end) offsets.
QList<QPair<int, int>> topStatements(const QString &structure, int from)
{
    QList<QPair<int, int>> statements;
    int depth = 1;
    int start = from;
    for (int i = from; i < structure.size(); ++i) {
        const QChar c = structure.at(i);
        if (c == QLatin1Char('{') || c == QLatin1Char('[') || c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char('}') || c == QLatin1Char(']') || c == QLatin1Char(')')) {
            if (--depth == 0) {
                statements.append({start, i});
                return statements;
            }
        } else if (depth == 1 &&
                   (c == QLatin1Char(';') || (c == QLatin1Char('\n') && !continuesExpression(structure, i)))) {
            statements.append({start, i});
            start = i + 1;
        }
    }
    return statements;
}

// A text that is the same whatever the program was given: a string literal, or one through qsTr.
bool isConstant(const QString &expression)
{
    static const QRegularExpression literal(
        QStringLiteral("^(qsTr\\(\\s*)?(\"([^\"\\\\]|\\\\.)*\"|'([^'\\\\]|\\\\.)*')\\s*\\)?$"));
    return literal.match(expression.trimmed()).hasMatch();
}

bool isPlain(const QString &format)
{
    static const QRegularExpression plain(QStringLiteral("^(Text|TextEdit)\\.PlainText$"));
    return plain.match(format.trimmed()).hasMatch();
}

int lineOf(const QString &text, int offset)
{
    return text.left(offset).count(QLatin1Char('\n')) + 1;
}

// The text elements of one QML source that show a text the program was given in any format but plain text.
QList<Finding> scanSource(const QString &fileName, const QString &source)
{
    QString code;
    QString structure;
    blankComments(source, &code, &structure);
    QList<Finding> findings;

    static const QRegularExpression element(QStringLiteral("(?<![\\w.])(Text|Label|TextEdit|TextArea|ToolTip)\\s*\\{"));
    static const QRegularExpression property(QStringLiteral("^\\s*(id|text|textFormat|contentItem)\\s*:\\s*(.*)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    for (auto it = element.globalMatch(structure); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString id;
        QString text;
        QString format;
        bool hasText = false;
        bool hasFormat = false;
        bool ownContent = false;
        for (const auto &statement : topStatements(structure, match.capturedEnd())) {
            const QRegularExpressionMatch found =
                property.match(structure.mid(statement.first, statement.second - statement.first));
            if (!found.hasMatch())
                continue;
            const QString name = found.captured(1);
            const QString value =
                code.mid(statement.first + found.capturedStart(2), found.capturedLength(2)).simplified();
            if (name == QLatin1String("id")) {
                id = value;
            } else if (name == QLatin1String("text")) {
                hasText = true;
                text = value;
            } else if (name == QLatin1String("textFormat")) {
                hasFormat = true;
                format = value;
            } else {
                ownContent = true;
            }
        }
        // A tool tip with a content item of its own shows its text through that item, which is scanned itself.
        if (match.captured(1) == QLatin1String("ToolTip") && ownContent)
            continue;
        bool given = hasText && !isConstant(text);
        if (!given && !id.isEmpty()) {
            // Set from a script ("id.text = …") or from outside through an alias ("property alias x: id.text").
            const QRegularExpression assigned(
                QStringLiteral("(?<![\\w.])%1\\.text\\s*=(?!=)\\s*([^\\n;]*)").arg(QRegularExpression::escape(id)));
            for (auto set = assigned.globalMatch(code); set.hasNext() && !given;) {
                const QRegularExpressionMatch assignment = set.next();
                if (!isConstant(assignment.captured(1))) {
                    given = true;
                    text = assignment.captured(1).simplified();
                }
            }
            const QRegularExpression alias(
                QStringLiteral("property\\s+alias\\s+\\w+\\s*:\\s*%1\\.text\\b").arg(QRegularExpression::escape(id)));
            if (!given && alias.match(code).hasMatch()) {
                given = true;
                text = QStringLiteral("(an alias of %1.text)").arg(id);
            }
        }
        if (given && (!hasFormat || !isPlain(format)))
            findings.append({fileName, lineOf(source, match.capturedStart(1)), match.captured(1), text,
                             hasFormat ? format : QStringLiteral("(none)")});
    }

    // The attached tool tip is the style's, which takes markup for styled text.
    static const QRegularExpression attached(QStringLiteral("(?<![\\w.])ToolTip\\.text\\s*:\\s*([^\\n;]*)"));
    for (auto it = attached.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (!isConstant(match.captured(1)))
            findings.append({fileName, lineOf(source, match.capturedStart()), QStringLiteral("ToolTip.text"),
                             match.captured(1).simplified(), QStringLiteral("(the style's)")});
    }
    return findings;
}

// Every .qml file under the folders, named relative to `base`.
QList<Finding> scanTree(const QString &base, const QStringList &folders)
{
    QList<Finding> findings;
    QStringList files;
    for (const QString &folder : folders) {
        QDirIterator it(base + QLatin1Char('/') + folder, {QStringLiteral("*.qml")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
    }
    files.sort();
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read " << path.toStdString();
            continue;
        }
        findings += scanSource(QDir(base).relativeFilePath(path), QString::fromUtf8(file.readAll()));
    }
    return findings;
}

QString describe(const Finding &finding)
{
    return QStringLiteral("%1:%2: %3 shows `%4` with textFormat %5")
        .arg(finding.file)
        .arg(finding.line)
        .arg(finding.element, finding.text, finding.format);
}

struct Allowed
{
    const char *file;
    const char *text; // a part of the text's binding, or (starting with "=") the whole of it
    const char *reason;

    bool matches(const Finding &finding) const
    {
        if (finding.file != QLatin1String(file))
            return false;
        return text[0] == '=' ? finding.text == QLatin1String(text + 1) : finding.text.contains(QLatin1String(text));
    }
};

// Markup the programs make themselves, from text they escape first.
const Allowed kAllowed[] = {
    {"tivoraClient/panels/message/AVChatBody.qml", "icon_hanup_self.svg",
     "the call record's own picture tag and fixed words; nothing of the message goes into it"},
    {"tivoraClient/panels/message/RichMessageText.qml", "MessageText.convertText(",
     "message bodies: convertText escapes the text, then adds the emoji pictures and links it found"},
    {"tivoraClient/panels/message/HistoryBodyFrame.qml", "MessageText.convertText(",
     "rich only for message bodies, converted (and escaped) as the chat converts them; plain otherwise"},
    {"tivoraClient/panels/search/SearchItem.qml", "searchItem.itemReserve",
     "plain for a name; else the search service's text, which it escapes before it marks the matched part"},
    {"tivoraClient/controls/InputboxView.qml", "=text",
     "the message input box: the user's own draft, as the editor wrote it, put back into the editor"},
};

bool isAllowed(const Finding &finding)
{
    return std::any_of(std::begin(kAllowed), std::end(kAllowed),
                       [&finding](const Allowed &entry) { return entry.matches(finding); });
}

QString sourceRoot()
{
    return QString::fromStdString(tivora::test::besideProgram(TIVORA_SOURCE_DIR));
}

TEST(QmlTextFormatTest, BothProgramsShowGivenTextsAsPlainText)
{
    const QList<Finding> findings =
        scanTree(sourceRoot(), {QStringLiteral("tivoraClient"), QStringLiteral("patronDesk")});
    QStringList unexplained;
    for (const Finding &finding : findings)
        if (!isAllowed(finding))
            unexplained.append(describe(finding));
    EXPECT_TRUE(unexplained.isEmpty()) << "text elements that take a given text for markup (add textFormat: "
                                          "Text.PlainText, or list own markup with its reason):\n"
                                       << unexplained.join(QLatin1Char('\n')).toStdString();
    // Each entry of the list still stands for something: a page that no longer makes markup leaves it.
    for (const Allowed &entry : kAllowed) {
        const bool used = std::any_of(findings.begin(), findings.end(),
                                      [&entry](const Finding &finding) { return entry.matches(finding); });
        EXPECT_TRUE(used) << entry.file << " no longer shows " << entry.text << " as markup: drop its entry";
    }
}

struct Planted
{
    const char *name;
    const char *source;
    int line; // 0: nothing to report
};

void PrintTo(const Planted &planted, std::ostream *out)
{
    *out << planted.name;
}

class QmlTextFormatPlantedTest : public ::testing::TestWithParam<Planted>
{};

// Each fault planted in a page is named with its file and line; its sound form is not.
TEST_P(QmlTextFormatPlantedTest, IsNamedWithItsLine)
{
    const Planted &planted = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("pages")));
    QFile file(root.path() + QStringLiteral("/pages/Planted.qml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(planted.source);
    file.close();
    const QList<Finding> findings = scanTree(root.path(), {QStringLiteral("pages")});
    if (planted.line == 0) {
        EXPECT_TRUE(findings.isEmpty()) << describe(findings.value(0)).toStdString();
        return;
    }
    ASSERT_EQ(findings.size(), 1);
    EXPECT_EQ(describe(findings.first()).left(describe(findings.first()).indexOf(QLatin1String(": "))),
              QStringLiteral("pages/Planted.qml:%1").arg(planted.line));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QmlTextFormatPlantedTest,
    ::testing::Values(
        Planted{"ModelNameWithoutFormat",
                "import QtQuick 2.12\nItem {\n    Text {\n        text: model.userName\n"
                "    }\n}\n",
                3},
        Planted{"LabelOfAService", "Item {\n    Label { text: ContactService.nameOf(id); elide: Text.ElideRight }\n}\n",
                2},
        Planted{"RichTextOfAPeer",
                "Item {\n    Text {\n        textFormat: Text.RichText\n"
                "        text: root.userSign\n    }\n}\n",
                2},
        Planted{"ReadOnlyTextArea",
                "Item {\n    TextArea {\n        readOnly: true\n        textFormat: TextEdit.AutoText\n"
                "        text: notice.content\n    }\n}\n",
                2},
        Planted{"SetFromAScript",
                "Item {\n    function show(account) { txtName.text = account.userName }\n"
                "    Text {\n        id: txtName\n        text: qsTr(\"Tivora用户\")\n    }\n}\n",
                3},
        Planted{"ExposedThroughAnAlias", "Item {\n    property alias text: label.text\n    Text { id: label }\n}\n", 3},
        Planted{"AttachedToolTip", "Item {\n    ToolTip.visible: true\n    ToolTip.text: frame.failReason\n}\n", 3},
        Planted{"PlainModelName",
                "Item {\n    Text {\n        textFormat: Text.PlainText\n        text: model.userName\n"
                "    }\n}\n",
                0},
        Planted{"FixedWords",
                "Item {\n    Text { text: qsTr(\"群公告\") }\n    Text { text: \"<b>x</b>\" }\n"
                "    // Text { text: model.userName }\n}\n",
                0},
        Planted{"ToolTipWithPlainContent",
                "Item {\n    ToolTip {\n        id: tip\n        text: frame.failReason\n"
                "        contentItem: Text { text: tip.text; textFormat: Text.PlainText }\n"
                "    }\n}\n",
                0}),
    [](const ::testing::TestParamInfo<Planted> &info) { return std::string(info.param.name); });

// A real page of the client with its plain text taken out is named at the line of its Text.
TEST(QmlTextFormatTest, ARealPageWithoutItsFormatIsNamed)
{
    QFile page(sourceRoot() + QStringLiteral("/tivoraClient/panels/contact/ContactItem.qml"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString source = QString::fromUtf8(page.readAll());
    ASSERT_TRUE(scanSource(QStringLiteral("ContactItem.qml"), source).isEmpty());
    QStringList lines = source.split(QLatin1Char('\n'));
    int removed = -1;
    for (int i = 0; i < lines.size() && removed < 0; ++i)
        if (lines.at(i).trimmed() == QLatin1String("textFormat: Text.PlainText"))
            removed = i;
    ASSERT_GE(removed, 0);
    lines.removeAt(removed);
    const QList<Finding> findings = scanSource(QStringLiteral("ContactItem.qml"), lines.join(QLatin1Char('\n')));
    ASSERT_EQ(findings.size(), 1);
    int textLine = removed; // the element opens above the removed line (0-based index + 1 is its own line)
    while (textLine > 0 && !lines.at(textLine - 1).trimmed().startsWith(QLatin1String("Text {")))
        --textLine;
    EXPECT_EQ(findings.first().line, textLine) << describe(findings.first()).toStdString();
}

} // namespace
