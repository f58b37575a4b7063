// What the program's logs and its standard output and error keep of a start and a conversation, in its own window
// on the loopback world: the login (the own profile with its mobile number, the friends, the groups and the notice
// of one), a text typed and sent with Enter (回声 answers quoting it), a file and a picture chosen in the toolbar's
// dialogs and sent, and a file received. The log files the program wrote and everything it printed from its start
// name the messages and records by their ids, never the words, the mobile numbers or the names of the files.

#include "worldwindow.h"

#include "../engine_peers_support.h"

#include "filedialog_answer.h"
#include "pushbodies.h"
#include "tivorainfrastructure.h"

#include <QApplication>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QJsonArray>
#include <QQuickItem>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

using tivora::test::waitUntil;

namespace {

// Standard output or error written into a file while the object lives.
class StreamCapture
{
public:
    StreamCapture(int fd, const QString &file)
        : m_fd(fd)
        , m_file(file)
    {
        flushAll();
        m_saved = ::dup(fd);
        const int target = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(target, fd);
        ::close(target);
    }
    ~StreamCapture() { release(); }
    StreamCapture(const StreamCapture &) = delete;
    StreamCapture &operator=(const StreamCapture &) = delete;

    // Ends the capture; returns what was written.
    QByteArray release()
    {
        if (m_saved >= 0) {
            flushAll();
            ::dup2(m_saved, m_fd);
            ::close(m_saved);
            m_saved = -1;
        }
        QFile file(m_file);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    static void flushAll()
    {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(stdout);
        std::fflush(stderr);
    }

    int m_fd;
    QString m_file;
    int m_saved = -1;
};

class WorldLogs : public tivora::test::WorldWindowFixture
{
protected:
    // Everything the program prints from its start.
    void beforeStart() override
    {
        out = std::make_unique<StreamCapture>(STDOUT_FILENO, sandbox.home + QStringLiteral("/stdout.txt"));
        err = std::make_unique<StreamCapture>(STDERR_FILENO, sandbox.home + QStringLiteral("/stderr.txt"));
    }

    std::unique_ptr<StreamCapture> out;
    std::unique_ptr<StreamCapture> err;

    // The contents of the messages shown in the open chat.
    QStringList shownContents() const
    {
        QStringList contents;
        for (QQuickItem *bubble : all(QStringLiteral("messageBubble")))
            contents << bubble->parentItem()->property("msgContent").toString();
        return contents;
    }

    bool showsContaining(const QString &text) const
    {
        for (const QString &content : shownContents())
            if (content.contains(text))
                return true;
        return false;
    }

    // Whether the open chat shows the message, fetched (a received file is shown once its download ended).
    bool showsFetched(const QString &msgId) const
    {
        for (QQuickItem *bubble : all(QStringLiteral("messageBubble"))) {
            QQuickItem *frame = bubble->parentItem();
            if (frame->property("msgId").toString() == msgId && frame->property("processValues").toInt() == 100)
                return true;
        }
        return false;
    }

    // The message records written to the pipeline of one type.
    int written(int msgType) const
    {
        int count = 0;
        for (const QJsonObject &record : tivora::test::writtenBodies(pipe, 1103))
            count += record.value("msgBody").toArray().first().toObject().value("msgType").toInt() == msgType;
        return count;
    }

    // Chooses the path in the dialog the toolbar button opens, as a person typing it would.
    void chooseInDialog(const QString &button, const QString &path)
    {
        QTimer answer;
        bool answered = false;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QFileDialog *>(widget);
                if (dialog && dialog->isVisible() && !answered) {
                    answered = true;
                    tivora::test::acceptFileDialogWith(dialog, path);
                }
            }
        });
        answer.start(100);
        ASSERT_TRUE(clickShown(button));
        ASSERT_TRUE(waitUntil([&] { return answered; })) << "no file dialog for " << button.toStdString();
    }

    // Every log file below the home folder, read whole.
    QByteArray logFiles() const
    {
        QByteArray all;
        QDirIterator files(sandbox.home, {QStringLiteral("*.log")}, QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }

    // Back in the window after a dialog: a click into the input, to its end, Enter.
    void send()
    {
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QQuickItem *input = item(QStringLiteral("txtMsg"));
        ASSERT_TRUE(input);
        click(input->mapToScene(QPointF(input->width() - 10, input->height() - 10)).toPoint());
        QTest::keyClick(window, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Return);
    }

    // A file chosen in the dialog of a tool button, in the input box once it is drawn there, sent.
    void sendChosen(const QString &tool, const QString &path)
    {
        chooseInDialog(tool, path);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("txtMsg"))->property("length").toInt() > 0; }));
        send();
    }

    // The conversation with 回声: a text, a file and a picture sent, answers and a file received.
    void converse()
    {
        const QString textMarker = QStringLiteral("zqtextmarker");
        const QString filePath = sandbox.home + QStringLiteral("/zq-file-marker.txt");
        const QString picturePath = sandbox.home + QStringLiteral("/zq-picture-marker.png");
        const QString receivedMarker = QStringLiteral("zq-received-marker.txt");
        ASSERT_TRUE(tivora::test::writeFile(filePath, QByteArray(2000, 'f')));
        QImage picture(48, 48, QImage::Format_RGB32);
        picture.fill(QColor(30, 120, 200));
        ASSERT_TRUE(picture.save(picturePath, "PNG"));
        storage.putObject("tivora", "Chat/received-1.txt", std::string(300, 'r'));

        ASSERT_TRUE(openConversation(QStringLiteral("回声")));
        // A text, typed and sent with Enter: 回声 answers quoting it, so the words come back as a received message.
        ASSERT_TRUE(clickShown(QStringLiteral("txtMsg")));
        for (const QChar c : textMarker)
            QTest::keyClick(window, c.toLatin1());
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return showsContaining(QStringLiteral("你说：「%1」").arg(textMarker)); }, 20000))
            << "no answer of 回声 quoting the text";

        // A file from the file button's dialog.
        sendChosen(QStringLiteral("toolFile"), filePath);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(waitUntil([&] { return written(7) == 1; }, 20000)) << "the file was not sent";

        // A picture from the picture button's dialog: 回声 fetches it and answers with its size.
        sendChosen(QStringLiteral("toolImage"), picturePath);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(waitUntil([&] { return written(4) == 1; }, 20000)) << "the picture was not sent";
        ASSERT_TRUE(waitUntil([&] { return showsContaining(QStringLiteral("收到你的图片，")); }, 20000))
            << "no answer of 回声 to the picture";

        // A file received from 回声, fetched into the conversation's folder under its own name.
        tivora::peers::PushedMessage received;
        received.msgId = "zz-in-file";
        received.fromId = world->world().answeringFriendId;
        received.toId = login.account().userId;
        received.msgTime = QDateTime::currentMSecsSinceEpoch();
        received.sequence = 100000;
        received.msgType = 7;
        received.msgContent["fileName"] = receivedMarker.toStdString();
        received.msgContent["fileSize"] = 300;
        received.msgContent["url"] = "Chat/received-1.txt";
        world->queuePush(1103, tivora::peers::newMessagePush(received));
        ASSERT_TRUE(waitUntil([&] { return showsFetched(QStringLiteral("zz-in-file")); }, 20000))
            << "the received file is not shown fetched";
        const QString fetched = TivoraInfrastructure::instance()->getCurrentAccount().fileDir;
        EXPECT_TRUE(waitUntil([&] {
            QDirIterator files(fetched, {receivedMarker}, QDir::Files, QDirIterator::Subdirectories);
            return files.hasNext();
        })) << "the received file is not kept under its name";
        EXPECT_TRUE(screenshot(QStringLiteral("worldlogs-conversation.png")));

        // Everything is written once the received message's id is in the log files.
        EXPECT_TRUE(waitUntil([&] { return logFiles().contains("zz-in-file"); }, 20000))
            << "the log files never named the received file's message";
    }
};

TEST_F(WorldLogs, NoWordMobileNumberOrFileNameReachesTheLogsOrTheOutput)
{
    ASSERT_TRUE(out && err);
    converse();
    const QByteArray standardOutput = out->release();
    const QByteArray standardError = err->release();
    const QByteArray printed = standardOutput + standardError;
    // A failure of the conversation was reported into the capture (test results go to standard output).
    ASSERT_FALSE(HasFailure()) << standardOutput.constData() << "\n---- standard error, last part ----\n"
                               << standardError.right(20000).constData();

    const QByteArray logs = logFiles();
    EXPECT_TRUE(printed.contains("zz-in-file")) << "the output names the messages by their ids";
    EXPECT_TRUE(printed.contains("getUserInfoCallback:")) << "the own profile was fetched while the output was kept";
    // The account's mobile number (its own profile), a friend's (the world gives each user one) and the words of
    // the notice of the account's group.
    const std::string ownMobile = login.account().mobile;
    for (const char *marker : {"zqtextmarker", "zq-file-marker", "zq-picture-marker", "zq-received-marker",
                               ownMobile.c_str(), "13800020011", "周五晚上八点发布新版本"}) {
        EXPECT_FALSE(logs.contains(marker)) << marker << " in a log file";
        const int at = printed.indexOf(marker);
        EXPECT_LT(at, 0) << marker << " in the output:\n" << printed.mid(std::max(0, at - 300), 600).constData();
    }
}

} // namespace
