// Operations on the files of messages: save under a name the user picks, open, describe.

#include "conversationservice/conversationservice.h"
#include "conversationservice/conversationtexts.h"
#include "conversationservice/savedialog.h"
#include "log/logtext.h"
#include "log/tivoralog.h"
#include "model/messagemodel.h"
#include "utils/fileurls.h"
#include "utils/fileutil.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>
#include <QtDebug>

namespace {

const char kAllFilesFilter[] = "*.*";

void fileLog(const char *function, int type, const QString &text)
{
    TivoraLog::instance()->log(__FILE__, function, __LINE__, type, QStringLiteral("-"), QStringLiteral("-"),
                               QStringLiteral(TIVORA_LOG_CLIENT_VERSION), QStringLiteral("appid_1000"), text);
}

// A local path from a path or a file URL.
QString localPathOf(const QString &pathOrUrl)
{
    if (pathOrUrl.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return QUrl(pathOrUrl).toLocalFile();
    return pathOrUrl;
}

// Copies source to the path the user picks; empty when cancelled.
QString askAndCopy(const QString &source, const QString &filter, bool *copied)
{
    const QString target = SaveDialog::askPath(QFileInfo(source).fileName(), filter);
    if (target.isEmpty())
        return QString();
    if (QFileInfo::exists(target))
        QFile::remove(target);
    *copied = QFile::copy(source, target);
    qDebug() << "ConversationService: saved" << LogText::ofPath(source) << "as" << LogText::ofPath(target) << *copied;
    if (!*copied)
        fileLog("saveAsFile", TivoraLog::Error, QStringLiteral("%1 could not be copied to %2").arg(source, target));
    return target;
}

// The file manager shows the file selected; without one on the session bus its folder opens.
void revealFile(const QString &path)
{
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        FileUrls::openOnDesktop(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), ConversationService::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher *w) {
        if (w->isError()) {
            qDebug() << "openFile: no file manager:" << w->error().message();
            FileUrls::openOnDesktop(folder);
        }
        w->deleteLater();
    });
}

} // namespace

// The save dialog, opened in the folder of the last save of this run, else the desktop, else the home folder, as
// the file dialogs of the chat start there (a folder that does not exist would leave the dialog in the program's
// working folder), proposing name as the chat shows it (its direction and control characters written out, so the
// real extension is the one seen); the folder of the path picked is kept for the next save. Empty when cancelled.
QString SaveDialog::askPath(const QString &name, const QString &filter)
{
    static QString lastSaveFolder;
    QString folder = lastSaveFolder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QString target =
        QFileDialog::getSaveFileName(nullptr, ConversationTexts::saveAsCaption(),
                                     QStringLiteral("%1/%2").arg(folder, FileUrls::shownName(name)), filter);
    if (!target.isEmpty())
        lastSaveFolder = QFileInfo(target).absolutePath();
    return target;
}

void ConversationService::saveAsFile(QString itemKey, QString localId)
{
    if (localId.isEmpty())
        return;
    MessageModel *message = findMessage(itemKey, [&](MessageModel *m) { return m->getLocalMsgId() == localId; });
    if (!message)
        return;
    const QString localFilePath = message->getLocalFilePath();
    const int kind = message->getMsgType();
    // The file is fetched first (a file on disk is reported at once); its state follows the download.
    receiveAgainDownloadFile(itemKey, localId, kind);

    QString filter;
    if (kind == MsgTypeClass::IMAGE)
        filter = ConversationTexts::pictureFilter();
    else if (kind == MsgTypeClass::VOICE)
        filter = ConversationTexts::audioFilter();
    else if (kind == MsgTypeClass::VIDEO)
        filter = ConversationTexts::videoFilter();
    else if (kind == MsgTypeClass::FILES)
        filter = ConversationTexts::fileFilter();
    else
        return;
    filter = filter.arg(QFileInfo(localFilePath).suffix());

    QString source = localFilePath;
    if (!QFileInfo::exists(source))
        source = message->getLocalMd5FilePath();
    if (source.isEmpty() || !QFileInfo::exists(source)) {
        // Not on this computer yet: the save is asked for once the download has brought it.
        qDebug() << "ConversationService::saveAsFile: waiting for the download of" << localId;
        m_pendingSaveAs.insert(itemKey + QLatin1Char('\n') + localId);
        return;
    }
    m_pendingSaveAs.remove(itemKey + QLatin1Char('\n') + localId);
    qDebug() << "ConversationService::saveAsFile: asking where to save" << LogText::ofPath(source);
    bool copied = false;
    if (!askAndCopy(source, filter, &copied).isEmpty())
        emit sigSaveFile(copied);
}

void ConversationService::retrySaveAs(const QString &itemKey, const QString &localId)
{
    MessageModel *message = findMessage(itemKey, [&](MessageModel *m) { return m->getLocalMsgId() == localId; });
    if (!message) {
        m_pendingSaveAs.remove(itemKey + QLatin1Char('\n') + localId);
        return;
    }
    if (QFileInfo::exists(message->getLocalFilePath()) || QFileInfo::exists(message->getLocalMd5FilePath()))
        saveAsFile(itemKey, localId);
}

bool ConversationService::saveHistoryAsFile(QString filePath)
{
    if (!QFileInfo::exists(filePath)) {
        qDebug() << "ConversationService::saveHistoryAsFile not exists localFilePath:" << LogText::ofPath(filePath);
        return false;
    }
    bool copied = false;
    if (askAndCopy(filePath, QString::fromLatin1(kAllFilesFilter), &copied).isEmpty())
        return false;
    emit sigSaveFile(copied);
    return copied;
}

QString ConversationService::clipSaveDialog()
{
    return SaveDialog::askPath(QString::number(QDateTime::currentSecsSinceEpoch()),
                               ConversationTexts::screenshotFilter());
}

QJsonObject ConversationService::getFileInfo(QString fileUrl)
{
    if (fileUrl.isEmpty())
        return QJsonObject{{QStringLiteral("code"), -1}};
    const QFileInfo info(localPathOf(fileUrl));
    return QJsonObject{{QStringLiteral("code"), 0},
                       {QStringLiteral("fileName"), info.fileName()},
                       {QStringLiteral("fileSize"), FileUtil::instance()->formatFileSize(info.size())},
                       {QStringLiteral("filePath"), info.absoluteFilePath()},
                       {QStringLiteral("fileType"), info.suffix()}};
}

QString ConversationService::formatFileSize(qlonglong filesize)
{
    qDebug() << "ConversationService::formatFileSize" << filesize;
    return FileUtil::instance()->formatFileSize(filesize);
}

void ConversationService::openFile(QString fileUrl, QString itemKey, QString localMsgId, int msgType)
{
    qDebug() << "ConversationService::openFile" << LogText::ofPath(fileUrl) << itemKey << localMsgId << msgType;
    QString path = localPathOf(fileUrl);
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        MessageModel *message = findMessage(itemKey, [&](MessageModel *m) { return m->getLocalMsgId() == localMsgId; });
        if (message && message->getIsSelfMsg()) {
            message->setMsgState(MsgStateClass::FileExistent);
            emit sigFileExist(localMsgId);
            return;
        }
        if (!message)
            return;
        path = message->getLocalMd5FilePath();
        message->setMsgState(MsgStateClass::DownloadThumbnailSuccess);
        emit sigUpdateMessageStatus(message->getConversationId(), localMsgId, MsgStateClass::DownloadThumbnailSuccess);
        if (path.isEmpty() || !QFileInfo::exists(path))
            return;
    }
    // Only the local file itself is opened, never an address taken from the message.
    const QString type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent).name();
    if (type.contains(QLatin1String("image"))) {
        if (!type.contains(QLatin1String("image/gif")) && msgType != MsgTypeClass::FACE)
            emit sigShowImage(path, itemKey, localMsgId, msgType);
        return;
    }
    const QString suffix = QFileInfo(path).suffix();
    const bool document = suffix.contains(QLatin1String("xls")) || suffix.contains(QLatin1String("doc")) ||
                          suffix.contains(QLatin1String("ppt")) || suffix.contains(QLatin1String("txt")) ||
                          suffix.contains(QLatin1String("pdf"));
    if (type.contains(QLatin1String("video")) || type.contains(QLatin1String("audio")) || document) {
        FileUrls::openOnDesktop(QUrl::fromLocalFile(path));
        return;
    }
    revealFile(path);
}
