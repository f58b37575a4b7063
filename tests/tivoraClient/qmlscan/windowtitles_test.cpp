// Every window of the client carries a title of its own: the window manager, the task bar and the window switcher
// show it. A window without one is shown under the application's name, and a widget dialog keeps the form
// editor's "Dialog". The scan reads the sources: the QML files whose root is a Window, and the widget forms.

#include "program_paths.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QString clientRoot()
{
    return QString::fromStdString(tivora::test::besideProgram(TIVORA_SOURCE_DIR)) + QStringLiteral("/tivoraClient");
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(WindowTitles, EveryWindowOfTheClientHasATitleOfItsOwn)
{
    // The root object starts at the first line without indentation that opens a block; its own properties are
    // indented by four spaces.
    static const QRegularExpression windowRoot(QStringLiteral("^(Window|ApplicationWindow)\\s*\\{"),
                                               QRegularExpression::MultilineOption);
    static const QRegularExpression rootTitle(QStringLiteral("^    title:\\s*\\S"),
                                              QRegularExpression::MultilineOption);
    QStringList untitled;
    int windows = 0;
    QDirIterator qml(clientRoot(), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (qml.hasNext()) {
        const QString path = qml.next();
        const QString source = readText(path);
        if (!windowRoot.match(source).hasMatch())
            continue;
        ++windows;
        if (!rootTitle.match(source).hasMatch())
            untitled << path.mid(clientRoot().size() + 1);
    }
    EXPECT_GT(windows, 10) << "the scan found too few windows to be reading the client's sources";
    EXPECT_TRUE(untitled.isEmpty()) << "windows without a title: " << untitled.join(QStringLiteral(", ")).toStdString();

    static const QRegularExpression formTitle(
        QStringLiteral("<property name=\"windowTitle\">\\s*<string>([^<]*)</string>"));
    QStringList placeholders;
    QDirIterator forms(clientRoot(), {QStringLiteral("*.ui")}, QDir::Files, QDirIterator::Subdirectories);
    while (forms.hasNext()) {
        const QString path = forms.next();
        const QString title = formTitle.match(readText(path)).captured(1);
        if (title == QLatin1String("Dialog") || title == QLatin1String("MainWindow"))
            placeholders << path.mid(clientRoot().size() + 1);
    }
    EXPECT_TRUE(placeholders.isEmpty()) << "forms titled as the form editor made them: "
                                        << placeholders.join(QStringLiteral(", ")).toStdString();
}
