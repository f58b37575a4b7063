/*
 * Runs the tray icon from init() on, which builds the menu, the icon and a timer and connects
 * their signals to the slots here. Each tick reads the stop flag of AppBackstageEvents, lets
 * flashStep decide and applies the step to the icon and the main window, carrying the blank state
 * on to the next tick. Login sets the tooltip and the window icon, an ordinary logout resets the
 * tooltip. The exit action only marks the request and asks the account service to exit; a logout
 * that arrives afterwards schedules the quit.
 */
#include "shell/appsystemtrayicon.h"

#include "accountserivce/accountserivce.h"
#include "shell/appbackstageevents.h"
#include "shell/shelltimings.h"

#include "accountevents.h"
#include "image/boundedimage.h"
#include "tivorainfrastructure.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>
#include <QtDebug>

namespace {

const char kAppIcon[] = ":/images/app_icon.ico";
const char kAppIconPng[] = ":/images/app_icon.png";
const char kExitIcon[] = ":/images/menu/ico_exit.png";
// The notification message of Qt's own tray icon on the desktop this client first ran on (WM_APP + 101).
constexpr unsigned int kTrayNotifyMessage = 0x8065;

QString productName()
{
    return QStringLiteral("Tivora");
}

} // namespace

class AppSystemTrayIconPrivate
{
public:
    explicit AppSystemTrayIconPrivate(AppSystemTrayIcon *q)
        : q(q)
    {}
    // The icon and the actions are children of the main window, which may be gone already.
    ~AppSystemTrayIconPrivate()
    {
        // A QPointer whose object died with the main window is null, and deleting null does
        // nothing. The menu and the timer have no parent, so they are deleted here; the icon goes
        // before the menu it shows.
        delete trayIcon.data();
        delete menu;
        delete openAction.data();
        delete exitAction.data();
        delete flashTimer;
    }

    AppSystemTrayIcon *q;
    QPointer<MySystemTrayIcon> trayIcon;
    QMenu *menu = nullptr;
    QPointer<QAction> openAction;
    QPointer<QAction> exitAction;
    QTimer *flashTimer = nullptr;
    QPixmap blankImage;
    bool blankShown = false;
};

bool MySystemTrayIcon::event(QEvent *e)
{
    qDebug() << "MySystemTrayIcon::event e->type(): " << e->type();
    switch (e->type()) {
    case QEvent::HoverEnter:
        qDebug() << "MySystemTrayIcon::event QEvent::HoverEnter";
        break;
    case QEvent::HoverLeave:
        qDebug() << "MySystemTrayIcon::event QEvent::HoverLeave";
        break;
    case QEvent::HoverMove:
        qDebug() << "MySystemTrayIcon::event  QEvent::HoverMove";
        break;
    default:
        break;
    }
    return QSystemTrayIcon::event(e);
}

AppSystemTrayIcon::AppSystemTrayIcon(QObject *parent)
    : QObject(parent)
    , d(new AppSystemTrayIconPrivate(this))
{
    // The connection stands from construction, so a login before init() still sets the window
    // icon; slot_login tests for the tray icon itself.
    connect(AccountEvents::instance(), &AccountEvents::login, this, &AppSystemTrayIcon::slot_login);
}

AppSystemTrayIcon::~AppSystemTrayIcon()
{
    // qApp is null once the application object is gone, and then there is no filter to take out.
    if (qApp)
        qApp->removeNativeEventFilter(this);
    delete d;
}

AppSystemTrayIcon *AppSystemTrayIcon::instance()
{
    static AppSystemTrayIcon *self = nullptr;
    if (!self)
        self = new AppSystemTrayIcon;
    return self;
}

QSystemTrayIcon *AppSystemTrayIcon::trayIcon() const
{
    return d->trayIcon;
}

void AppSystemTrayIcon::init(QQuickWindow *mainWindow)
{
    // A second call would overwrite the pointers to the first menu and timer, which nothing else
    // holds, and leave the old timer ticking.
    if (d->trayIcon) {
        qWarning() << "AppSystemTrayIcon::init called twice; the tray icon exists already";
        return;
    }
    qApp->installNativeEventFilter(this);

    QFont font;
    font.setPixelSize(12);

    // The actions' parent is the main window, which deletes them with itself; the menu only lists
    // them.
    d->openAction = new QAction(QStringLiteral(u"打开主面板"), mainWindow);
    d->openAction->setFont(font);
    connect(d->openAction, &QAction::triggered, mainWindow, &QWindow::showNormal);

    d->exitAction = new QAction(QStringLiteral(u"退出"), mainWindow);
    d->exitAction->setFont(font);
    d->exitAction->setIcon(QIcon(QString::fromLatin1(kExitIcon)));
    connect(d->exitAction, &QAction::triggered, this, &AppSystemTrayIcon::slot_exitAction);

    d->menu = new QMenu;
    d->menu->addAction(d->openAction);
    d->menu->addAction(d->exitAction);
    // Frameless and translucent, so that nothing square is painted behind the rounded corners of
    // the style sheet.
    d->menu->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    d->menu->setAttribute(Qt::WA_TranslucentBackground);
    d->menu->setFont(font);
    d->menu->setStyleSheet(QStringLiteral(
        "QMenu {width: 100px; background-color: rgb(255, 255, 255); border: 1px solid rgb(125, 125, 125); "
        "border-radius: 5px;}"
        "QMenu::item {width: 81px; margin: 0px 0px; background-color: transparent; border-radius: 5px; "
        "padding: 10px 5px 10px 12px;}"
        "QMenu::item:selected {background-color: #DDDDDD;}"
        "QMenu::icon {margin: 0px 0px 0px 10px;}"));

    d->trayIcon = new MySystemTrayIcon(mainWindow);
    d->trayIcon->setIcon(QIcon(QString::fromLatin1(kAppIcon)));
    d->trayIcon->setVisible(true);
    d->trayIcon->setContextMenu(d->menu);
    d->trayIcon->setToolTip(productName());
    d->trayIcon->show();

    // A fully transparent picture for the blank half of the blink: the icon keeps its place in the
    // tray and only its picture disappears.
    d->blankImage = QPixmap(32, 32);
    d->blankImage.fill(Qt::transparent);

    m_mainWindow = mainWindow;
    connect(d->trayIcon, &QSystemTrayIcon::activated, this, &AppSystemTrayIcon::slot_systemTrayIconActivated);

    // The timer keeps running whether or not anything flashes; a tick with flashing stopped and
    // the normal icon showing changes nothing.
    d->flashTimer = new QTimer;
    d->flashTimer->setInterval(ShellTimings::instance().trayFlashIntervalMs);
    connect(d->flashTimer, &QTimer::timeout, this, &AppSystemTrayIcon::slot_changeIcon);
    d->flashTimer->start();
}

// Depends on its two arguments alone. While flashing, (false, false) gives the blank icon and
// (false, true) the normal one, so the picture alternates and a full blink takes two ticks, 1000
// ms at the 500 ms period. Once stopped, (true, true) restores the normal icon and the (true,
// false) of the following ticks leaves it alone.
AppSystemTrayIcon::FlashStep AppSystemTrayIcon::flashStep(bool isStopTaskbarFlashing, bool blankShown)
{
    FlashStep step;
    if (!isStopTaskbarFlashing) {
        step.alertTaskbar = true;
        step.icon = blankShown ? FlashStep::NormalIcon : FlashStep::BlankIcon;
        step.blankShown = !blankShown;
        return step;
    }
    // Flashing stopped: never leave the icon blank.
    step.icon = blankShown ? FlashStep::NormalIcon : FlashStep::KeepIcon;
    step.blankShown = false;
    return step;
}

void AppSystemTrayIcon::slot_changeIcon()
{
    const FlashStep step = flashStep(AppBackstageEvents::instance()->isStopTaskbarFlashing(), d->blankShown);
    if (step.alertTaskbar && m_mainWindow)
        m_mainWindow->alert(ShellTimings::instance().taskbarAlertMs);
    if (d->trayIcon) {
        if (step.icon == FlashStep::NormalIcon)
            d->trayIcon->setIcon(QIcon(QString::fromLatin1(kAppIcon)));
        else if (step.icon == FlashStep::BlankIcon)
            d->trayIcon->setIcon(QIcon(d->blankImage));
    }
    d->blankShown = step.blankShown;
}

void AppSystemTrayIcon::slot_systemTrayIconActivated(QSystemTrayIcon::ActivationReason activationReason)
{
    qDebug() << "AppSystemTrayIcon::slot_systemTrayIconActivated activationReason:" << activationReason;
    if (!m_mainWindow)
        return;
    // Other reasons, such as the click for the context menu, leave the window alone.
    if (activationReason == QSystemTrayIcon::DoubleClick || activationReason == QSystemTrayIcon::Trigger) {
        m_mainWindow->requestActivate();
        m_mainWindow->show();
    }
}

void AppSystemTrayIcon::slot_login()
{
    qDebug() << "AppSystemTrayIcon::slot_login currentThread:" << QThread::currentThread();
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    qDebug() << "AppSystemTrayIcon::slot_loginSuccessed userInfo:" << account.userName;
    if (d->trayIcon)
        d->trayIcon->setToolTip(productName() + QLatin1Char('\n') + account.userName);
    QString headPath = account.headDir + QLatin1Char('/') + account.userPhoto;
    qDebug() << "AppSystemTrayIcon::slot_loginSuccessed headPath:" << headPath;
    // A missing photo, or a path that names a folder (an empty userPhoto leaves just the folder
    // and a slash), falls back to the program's own icon.
    if (!QFileInfo(headPath).isFile())
        headPath = QString::fromLatin1(kAppIconPng);
    if (headPath == QLatin1String(kAppIconPng)) {
        QApplication::setWindowIcon(QIcon(headPath));
        return;
    }
    // The head photo came from the server: decoded within the bound, an undecodable one gives an empty icon.
    const BoundedImage::Result head = BoundedImage::readFile(headPath);
    if (!head.isDecoded())
        qWarning() << "AppSystemTrayIcon::slot_login head photo not shown:" << headPath << head.errorString;
    QApplication::setWindowIcon(head.isDecoded() ? QIcon(QPixmap::fromImage(head.image)) : QIcon());
}

void AppSystemTrayIcon::slot_logout()
{
    qDebug() << "AppSystemTrayIcon::slot_logout threadId:" << QThread::currentThreadId();
    // Set only by slot_exitAction, so an ordinary logout skips this and goes on to take the user's
    // name off the tooltip.
    if (m_isExitRequested) {
        // The exit did not end the process: quit once the logout has had its second.
        QTimer::singleShot(ShellTimings::instance().quitAfterExitRequestMs, qApp, &QCoreApplication::quit);
        return;
    }
    if (d->trayIcon)
        d->trayIcon->setToolTip(productName());
}

void AppSystemTrayIcon::slot_closingMsgBox()
{
    qDebug() << "AppSystemTrayIcon::slot_closingMsgBox";
    m_isMsgBoxShown = false;
}

void AppSystemTrayIcon::slot_exitAction()
{
    qDebug() << "AppSystemTrayIcon::slot_exitAction: ending the client and the processes it started";
    // Set before the call, so that a logout raised during exitProcess() already finds the flag.
    m_isExitRequested = true;
    AccountSerivce::instance()->exitProcess();
}

bool AppSystemTrayIcon::nativeEventFilter(const QByteArray &eventType, void *message, long *result)
{
    Q_UNUSED(result)
    // Only the desktop this client first ran on delivers these; other desktops never match.
    if (message && (eventType == "windows_generic_MSG" || eventType == "windows_dispatcher_MSG")) {
        // Mirrors only the first two members of the desktop's message record, window handle and
        // message number; the filter reads no further.
        struct NativeMessage
        {
            void *window;
            unsigned int message;
        };
        const auto *nativeMessage = static_cast<const NativeMessage *>(message);
        if (nativeMessage->message == kTrayNotifyMessage) {
            qDebug() << "AppSystemTrayIcon::nativeEventFilter pMsg->message:" << nativeMessage->message;
            qDebug() << "AppSystemTrayIcon::nativeEventFilter WM_TRAYNOTIFY:" << kTrayNotifyMessage;
        }
    }
    // False lets every message go on to its normal handling; the filter only logs.
    return false;
}

AppTrayIconMessageBox::AppTrayIconMessageBox(QWindow *parent)
    : QQuickView(parent)
    , m_timer(new QTimer(this))
{}

AppTrayIconMessageBox::~AppTrayIconMessageBox()
{
    qDebug() << "AppTrayIconMessageBox::~AppTrayIconMessageBox()";
}
