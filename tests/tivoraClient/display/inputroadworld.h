#pragma once

// The chat input of the program's window on the loopback world, fed every way a person feeds it: the clipboard
// pasted with Shift+Insert, Ctrl+V or the edit menu's 粘贴, the X selection pasted with a middle click, and a drop.
// What a web page's copy carries (its text, and HTML whose invisible images name local files) must enter as its
// text alone and leave without any of those files; a file manager's files still enter and leave. Shared by the
// client's and the desk's window tests.

#include "worldwindow.h"

#include "../engine_peers_support.h"

#include <QClipboard>
#include <QColor>
#include <QCryptographicHash>
#include <QDir>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QMimeData>
#include <QUrl>

#include <functional>
#include <string>

namespace tivora::test {

class InputRoadWorld : public WorldWindowFixture
{
protected:
    QQuickItem *input() const { return item(QStringLiteral("txtMsg")); }

    // The input's text without its markup.
    QString inputText() const
    {
        QString text;
        QQuickItem *edit = input();
        if (edit)
            QMetaObject::invokeMethod(edit, "getText", Q_RETURN_ARG(QString, text), Q_ARG(int, 0),
                                      Q_ARG(int, edit->property("length").toInt()));
        return text;
    }

    // The texts and the file or picture messages the engine wrote to that peer.
    QStringList textsTo(const QString &toId) const
    {
        QStringList texts;
        for (const QJsonObject &record : writtenBodies(pipe, 1103)) {
            const QJsonObject body = record.value("msgBody").toArray().first().toObject();
            if (record.value("toId").toString() == toId && body.value("msgType").toInt() == 1)
                texts << body.value("msgContent").toObject().value("text").toString();
        }
        return texts;
    }

    int filesTo(const QString &toId) const
    {
        int count = 0;
        for (const QJsonObject &record : writtenBodies(pipe, 1103)) {
            const int type = record.value("msgBody").toArray().first().toObject().value("msgType").toInt();
            count += record.value("toId").toString() == toId && (type == 4 || type == 7);
        }
        return count;
    }

    // Whether any request to the object storage carried these bytes or named the key their upload takes.
    bool uploaded(const QByteArray &bytes) const
    {
        const std::string digest = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
        for (const auto &request : storage.requests())
            if (request.path.find(digest) != std::string::npos ||
                request.body.find(bytes.toStdString()) != std::string::npos)
                return true;
        return false;
    }

    // What a web page's copy (or selection) carries: the text, and HTML with the text and two images of one pixel,
    // a file card and a picture, whose sources name the local files.
    static QMimeData *pageCopy(const QString &text, const QString &file, const QString &picture)
    {
        auto *data = new QMimeData;
        data->setText(text);
        data->setHtml(QStringLiteral("<html><body><p>%1<img src=\"image://syncFileSendImage/%2\" width=\"1\" "
                                     "height=\"1\"><img src=\"image://asyncFileIconToImage/%3\" width=\"1\" "
                                     "height=\"1\"></p></body></html>")
                          .arg(text.toHtmlEscaped(), file.toHtmlEscaped(), picture.toHtmlEscaped()));
        return data;
    }

    static QMimeData *fileList(const QStringList &paths)
    {
        auto *data = new QMimeData;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls << QUrl::fromLocalFile(path);
        data->setUrls(urls);
        return data;
    }

    // A drag that enters the window over the item and is dropped there.
    void dropOn(QQuickItem *target, QMimeData *data)
    {
        const QPoint at = centreOf(target);
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
        delete data;
    }

    // The input's right-click menu, and its entry 粘贴.
    bool pasteFromEditMenu()
    {
        click(centreOf(input()), Qt::RightButton);
        QQuickItem *entry = nullptr;
        const bool listed = waitUntil([&] {
            for (QQuickItem *candidate : all(QString()))
                if (candidate->inherits("QQuickMenuItem") &&
                    candidate->property("text").toString() == QStringLiteral("粘贴"))
                    entry = candidate;
            return entry != nullptr;
        });
        if (!listed || !waitPopupOpened(entry))
            return false;
        click(centreOf(entry));
        return true;
    }

    QString writeSandboxFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = sandbox.home + QStringLiteral("/files/") + name;
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }

    // A small PNG of one colour.
    QString writeSandboxPicture(const QString &name, const QColor &colour)
    {
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = writeSandboxFile(name, QByteArray());
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // In the open chat with toId: a web page's copy naming a secret file and a secret picture enters each way and
    // is sent with Enter; each time the input holds the text alone, the text leaves, and neither secret reaches the
    // object storage. Then a file manager's file pasted with Shift+Insert and another dropped leave as files.
    void pasteAPageEveryWayAndSend(const QString &toId, const QString &shotPrefix)
    {
        const QByteArray secretBytes("secret of nineteen!");
        const QString secret = writeSandboxFile(QStringLiteral("notes.txt"), secretBytes);
        const QString picture = writeSandboxPicture(QStringLiteral("face.png"), QColor(250, 10, 200));
        const QByteArray pictureBytes = readAll(picture);
        QClipboard *clipboard = QGuiApplication::clipboard();
        ASSERT_TRUE(clipboard->supportsSelection()) << "no X selection on this display";
        const struct
        {
            QString text;
            std::function<void(const QString &)> enter;
        } ways[] = {
            {QStringLiteral("shift insert"),
             [&](const QString &text) {
                 clipboard->setMimeData(pageCopy(text, secret, picture), QClipboard::Clipboard);
                 key(Qt::Key_Insert, Qt::ShiftModifier);
             }},
            {QStringLiteral("control v"),
             [&](const QString &text) {
                 clipboard->setMimeData(pageCopy(text, secret, picture), QClipboard::Clipboard);
                 key(Qt::Key_V, Qt::ControlModifier);
             }},
            {QStringLiteral("edit menu"),
             [&](const QString &text) {
                 clipboard->setMimeData(pageCopy(text, secret, picture), QClipboard::Clipboard);
                 ASSERT_TRUE(pasteFromEditMenu()) << "no 粘贴 in the input's menu";
             }},
            {QStringLiteral("middle click"),
             [&](const QString &text) {
                 clipboard->setMimeData(pageCopy(text, secret, picture), QClipboard::Selection);
                 click(centreOf(input()), Qt::MiddleButton);
             }},
            {QStringLiteral("a drop"), [&](const QString &text) { dropOn(input(), pageCopy(text, secret, picture)); }},
        };
        QStringList sent;
        for (const auto &way : ways) {
            SCOPED_TRACE(way.text.toStdString());
            ASSERT_TRUE(focusInput());
            way.enter(way.text);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(waitUntil([&] { return inputText().startsWith(way.text); }))
                << "the input holds: " << inputText().toStdString();
            EXPECT_EQ(inputText(), way.text) << "the text alone entered";
            EXPECT_FALSE(input()->property("text").toString().contains(QStringLiteral("<img")))
                << "no image entered: " << input()->property("text").toString().toStdString();
            if (way.text == QLatin1String("middle click")) {
                EXPECT_TRUE(screenshot(shotPrefix + QStringLiteral("-pasted-page.png"), 300));
            }
            key(Qt::Key_Return);
            sent << way.text;
            ASSERT_TRUE(waitUntil([&] { return textsTo(toId) == sent; })) << textsTo(toId).join(", ").toStdString();
        }

        // A file manager's copy pasted with Shift+Insert and its drop: the files the person chose leave.
        const QByteArray chosenBytes("the minutes the person chose");
        const QString chosen = writeSandboxFile(QStringLiteral("minutes.txt"), chosenBytes);
        const QString dropped = writeSandboxPicture(QStringLiteral("chart.png"), QColor(20, 200, 40));
        const QByteArray droppedBytes = readAll(dropped);
        ASSERT_TRUE(focusInput());
        clipboard->setMimeData(fileList({chosen}), QClipboard::Clipboard);
        key(Qt::Key_Insert, Qt::ShiftModifier);
        ASSERT_TRUE(waitUntil([&] { return input()->property("length").toInt() > 0; })) << "the chosen file entered";
        dropOn(input(), fileList({dropped}));
        ASSERT_TRUE(waitUntil([&] { return input()->property("length").toInt() > 1; })) << "the dropped file entered";
        EXPECT_TRUE(screenshot(shotPrefix + QStringLiteral("-chosen-files.png"), 500));
        key(Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return filesTo(toId) == 2; }, 30000)) << "the chosen files left";
        EXPECT_TRUE(uploaded(chosenBytes));
        EXPECT_TRUE(uploaded(droppedBytes));
        EXPECT_FALSE(uploaded(secretBytes)) << "the file a pasted page named reached the object storage";
        EXPECT_FALSE(uploaded(pictureBytes)) << "the picture a pasted page named reached the object storage";
        EXPECT_EQ(textsTo(toId), sent);
    }
};

} // namespace tivora::test
