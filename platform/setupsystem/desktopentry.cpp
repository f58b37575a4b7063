/*
 * Builds the text of an application launcher and puts it on disk, or takes it away again. A
 * program path passes through two layers of escaping, first the quoting of the Exec value and then
 * the string escapes, while the name gets only the second. The text is committed whole before the
 * execute bit is added.
 */
#include "desktopentry.h"

#include "userfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace tivora::platform {

namespace {

// Characters that make an Exec argument need quotes.
bool isReserved(QChar c)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

// Escapes of a string value: backslash, newline, tab and carriage return.
QString escapeStringValue(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

} // namespace

QString desktopExecValue(const QString &programPath)
{
    QString argument = programPath;
    // "%" is not a reserved character, so /opt/50%/run becomes /opt/50%%/run and stays unquoted.
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));
    if (std::any_of(argument.cbegin(), argument.cend(), isReserved)) {
        QString quoted = QStringLiteral("\"");
        // These four take a backslash inside the quotes, and escapeStringValue then doubles it:
        // /opt/a$b stands in the file as "/opt/a\\$b", quotes included.
        for (const QChar c : argument) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        quoted += QLatin1Char('"');
        argument = quoted;
    }
    return escapeStringValue(argument);
}

bool writeDesktopEntry(const QString &filePath, const QString &name, const QString &programPath)
{
    if (!QDir().mkpath(QFileInfo(filePath).absolutePath()))
        return false;
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // One arg call fills both markers in a single pass, so a "%2" inside the name stays plain
    // text.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Version=1.0\n"
                                         "Name=%1\n"
                                         "Exec=%2\n"
                                         "Terminal=false\n")
                              .arg(escapeStringValue(name), desktopExecValue(programPath));
    // QSaveFile remembers a failed write and makes commit() fail, so the result is not read here.
    file.write(entry.toUtf8());
    if (!file.commit())
        return false;
    // Desktops launch only entries that are marked executable.
    return QFile::setPermissions(filePath, QFile::permissions(filePath) | QFileDevice::ExeOwner);
}

bool removeDesktopEntry(const QString &filePath)
{
    const QFileInfo info(filePath);
    // exists() follows a link and is false when the target is missing; isSymLink() keeps such a
    // link from counting as already gone.
    if (!info.exists() && !info.isSymLink())
        return true;
    return QFile::remove(filePath);
}

QString autostartEntryPath(const QString &name)
{
    return autostartFolder() + QLatin1Char('/') + name + QStringLiteral(".desktop");
}

} // namespace tivora::platform
