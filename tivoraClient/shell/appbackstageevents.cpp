/*
 * Holds window and network state shared across the client and tells listeners about it through
 * signals. Online reports come from the host lookup or from other callers of setIsOnline, which
 * drives the online flag, the reconnecting indicator and the banner together. Load progress enters
 * through a signal queued to the object's own slot, and the first value above 99 after a login
 * ends the initialisation. The drawer, window and dialog methods only pass requests on as signals.
 */
#include "shell/appbackstageevents.h"

#include "tivorainfrastructure.h"

#include <QCoreApplication>
#include <QSettings>
#include <QUrl>
#include <QtDebug>

namespace {

// Offline reports in a row after which the reconnecting indicator is given up.
constexpr int kReportsBeforeGivingUp = 5;

} // namespace

AppBackstageEvents::AppBackstageEvents(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<QHostInfo>("QHostInfo");
    // The signal is connected to the object's own slot so that an emission from an engine thread
    // is handled on this object's thread. An emission from the same thread is also deferred to the
    // event loop.
    connect(this, &AppBackstageEvents::initProgressBarValue, this, &AppBackstageEvents::slot_initProgressBarValue,
            Qt::QueuedConnection);
}

AppBackstageEvents *AppBackstageEvents::instance()
{
    static AppBackstageEvents *self = nullptr;
    if (!self)
        self = new AppBackstageEvents;
    return self;
}

void AppBackstageEvents::startNetworkProbe()
{
    // The deployment's web API host, without the port the file may give with it.
    const QString apiHost = TivoraInfrastructure::instance()->getServerConfig().apiHost;
    // A host lookup takes a bare name. With the scheme in front, QUrl can split the text:
    // "myhost:8080" becomes "myhost".
    const QString host = QUrl(QStringLiteral("http://") + apiHost).host();
    qDebug() << "AppBackstageEvents::startNetworkProbe host:" << host;
    QHostInfo::lookupHost(host, this, SLOT(lookedUpHost(QHostInfo)));
}

void AppBackstageEvents::lookedUpHost(QHostInfo host)
{
    qDebug() << "AppBackstageEvents::lookedUpHost";
    if (host.error() != QHostInfo::NoError) {
        qWarning() << "AppBackstageEvents::lookedUpHost Lookup failed:" << host.errorString();
        setIsOnline(false);
        return;
    }
    setIsOnline(true);
}

void AppBackstageEvents::setIsOnline(bool isOnline)
{
    qDebug() << "AppBackstageEvents::setIsOnline isOnline:" << isOnline << m_isOnline;
    ++m_reportCounter;
    // Four offline reports in a row only raise the counter; the fifth turns the indicator off and
    // starts the count again at 0. One online report does the same at once, so reports before and
    // after it are never added up.
    if (m_reportCounter >= kReportsBeforeGivingUp || isOnline) {
        m_reportCounter = 0;
        m_reConnection = false;
        emit isReConnetionChanged();
    }
    if (isOnline != m_isOnline) {
        m_isOnline = isOnline;
        emit isOnlineChanged();
        // Losing the connection opens the banner again: it stays closed from the last online report (or its ×)
        // only until the connection goes, else the pages would look online until a send fails.
        if (!isOnline)
            setIsClose(false);
    }
    // Outside the change test on purpose: a repeated online report also closes a banner that was
    // opened in between.
    if (isOnline)
        setIsClose(true);
}

void AppBackstageEvents::setIsStopTaskbarFlashing(bool isStopTaskbarFlashing)
{
    if (isStopTaskbarFlashing == m_isStopTaskbarFlashing)
        return;
    m_isStopTaskbarFlashing = isStopTaskbarFlashing;
    emit isStopTaskbarFlashingChanged(isStopTaskbarFlashing);
}

void AppBackstageEvents::setIsActiveOfMainWindow(bool isActiveOfMainWindow)
{
    if (isActiveOfMainWindow == m_isActiveOfMainWindow)
        return;
    m_isActiveOfMainWindow = isActiveOfMainWindow;
    emit isActiveOfMainWindowChanged(isActiveOfMainWindow);
}

void AppBackstageEvents::setReConnection(bool reConnection)
{
    m_reConnection = reConnection;
}

void AppBackstageEvents::updateConnetionStatus(bool connetionStatus)
{
    qDebug() << "AppBackstageEvents::updateConnetionStatus:" << m_reConnection << connetionStatus;
    m_reConnection = connetionStatus;
    // Emitted even when the value is unchanged, unlike the setters that return early on an equal
    // value.
    emit isReConnetionChanged();
}

void AppBackstageEvents::setIsClose(bool isClose)
{
    if (isClose == m_isClose)
        return;
    m_isClose = isClose;
    emit isCloseChanged();
}

void AppBackstageEvents::slot_initProgressBarValue(int value, QString text)
{
    qDebug() << "AppBackstageEvents::slot_dataInitProgressBarValue value:" << value;
#ifdef TIVORA_PATRONDESK
    // Stored before the progress signal, so a listener that reads currentProgressBarValue gets the
    // new value.
    m_currentProgressBarValue = value;
#endif
    emit dataInitProgressBarValue(value, text);
    if (value > 99) {
        qDebug() << "AppBackstageEvents::slot_dataInitProgressBarValue getIsAutoReconnected():" << m_isAutoReconnected;
        // Only the first completion after a login ends the initialisation screen; later ones (after an
        // automatic reconnect) only move the progress.
        if (!m_isAutoReconnected) {
            // Set before dataInitOver, so its handlers already see getIsInitLoaded return true.
            // endLogin clears both flags, which lets the next login's first completion come
            // through here again.
            m_isInitLoaded = true;
            emit dataInitOver();
            m_isAutoReconnected = true;
        }
    }
}

QString AppBackstageEvents::questionnaireFilePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Questionnaire.ini");
}

void AppBackstageEvents::setQuestionnaireStatus()
{
    QSettings settings(questionnaireFilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("read"), true);
    // Writes the file now; without it the write would come later and status() could not report its
    // failure.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qWarning() << "AppBackstageEvents::setQuestionnaireStatus could not write" << questionnaireFilePath();
}

bool AppBackstageEvents::getQuestionnaireStatus()
{
    const QString path = questionnaireFilePath();
    qDebug() << "AppBackstageEvents::getQuestionnaireStatus:" << path;
    const QSettings settings(path, QSettings::IniFormat);
    // A missing file or key yields an invalid value, which reads as false: not read yet.
    const bool read = settings.value(QStringLiteral("read")).toBool();
    qDebug() << "AppBackstageEvents::getQuestionnaireStatus:qvar:" << read;
    return read;
}

// Like the methods below it, this keeps no record of the request: one made while nothing is
// connected to the signal is lost.
void AppBackstageEvents::openDrawer(QString url, QVariant args)
{
    emit signal_openDrawer(url, args);
}

void AppBackstageEvents::closeDrawer()
{
    qDebug() << "AppBackstageEvents::closeDrawer";
    emit signal_closeDrawer();
}

void AppBackstageEvents::minMainWindow()
{
    qDebug() << "AppBackstageEvents::minMainWindow";
    emit signal_minMainWindow();
}

void AppBackstageEvents::maxMainWindow()
{
    qDebug() << "AppBackstageEvents::maxMainWindow";
    emit signal_maxMainWindow();
}

void AppBackstageEvents::openMainWindowDialog(QString url, QVariant args, int width, int height)
{
    emit signal_openDialog(url, args, width, height);
}

void AppBackstageEvents::closeMainWindowDialog()
{
    emit signal_closeDialog();
}
