/*
 * Runs the main page together with two helper windows, a drawer and a dialog, which are created
 * once and reused for each page. Requests arrive as AppBackstageEvents signals; the slots size and
 * place the helper from the QML view's screen position, load the page and then show it. Nothing
 * here moves the drawer along with the window, so mouse moves and resizes close it instead.
 */
#include "frames/mainwindow.h"

#include "frames/shadowdialogwidget.h"
#include "frames/shadowdrawerwidget.h"
#include "shell/appbackstageevents.h"
#include "shell/appcommon.h"

#include <QCoreApplication>
#include <QQuickWidget>
#include <QtDebug>

// The drawer and the dialog get this window's parent, not the window itself, so they are not its
// children and the destructor has to consider them.
MainWindow::MainWindow(QQmlEngine *engine, QWidget *parent)
    : FramelessWindow(engine, parent)
    , m_drawer(new ShadowDrawerWidget(engine, parent))
    , m_dialog(new ShadowDialogWidget(engine, parent))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MainWindow"));
    resize(240, 320);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setWindowTitle(QCoreApplication::translate("MainWindow", "Form"));

    const double rate = AppCommon::instance()->getDpiRate();
    resize(static_cast<int>(954 * rate), static_cast<int>(694 * rate));
    setMinimumWidth(static_cast<int>(850 * rate));
    setMinimumHeight(static_cast<int>(546 * rate));
    setQmlSource(QStringLiteral("qrc:/pages/MainPage.qml"), 14, true);
    setResizeable(true);

    AppBackstageEvents *events = AppBackstageEvents::instance();
    connect(events, &AppBackstageEvents::signal_openDrawer, this, &MainWindow::slot_openDrawer);
    connect(events, &AppBackstageEvents::signal_closeDrawer, this, &MainWindow::slot_closeDrawer);
    connect(events, &AppBackstageEvents::signal_maxMainWindow, this, &MainWindow::slot_maxMainWindow);
    connect(events, &AppBackstageEvents::signal_openDialog, this, &MainWindow::slot_openDialog);
    connect(events, &AppBackstageEvents::signal_closeDialog, this, &MainWindow::slot_closeDialog);
}

// The drawer and the dialog are top-level windows of their own unless the window had a parent.
MainWindow::~MainWindow()
{
    if (!m_drawer->parent())
        delete m_drawer;
    if (!m_dialog->parent())
        delete m_dialog;
}

void MainWindow::slot_openDrawer(QString url, QVariant args)
{
    qDebug() << "MainWindow::slot_openDrawer url:" << url << ",args:" << args.toString();
    // With the drawer open, the request only closes it: url and args are dropped, and a second
    // request is needed to show them.
    if (m_drawer->isVisible()) {
        m_drawer->close();
        return;
    }
    const double rate = AppCommon::instance()->getDpiRate();
    // The drawer overhangs the view by 14 pixels above and below: a view 600 high at y 200 gives a
    // drawer 628 high starting at y 186.
    m_drawer->resize(static_cast<int>(280 * rate), quickWidgetHeight() + 28);
    const QPoint origin = quickWidgetGlobalOrigin();
    m_drawer->move(origin.x() + quickWidgetWidth() - 2, origin.y() - 14);
    m_drawer->setQuickWidgetUrl(url, args);
    m_drawer->quickWidget()->resize(m_drawer->size());
    m_drawer->show();
}

void MainWindow::slot_closeDrawer()
{
    qDebug() << "MainWindow::slot_closeDrawer";
    if (m_drawer->isVisible())
        m_drawer->close();
}

void MainWindow::slot_minMainWindow()
{
    showMinimized();
}

void MainWindow::slot_maxMainWindow()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void MainWindow::slot_openDialog(QString url, QVariant args, int width, int height)
{
    if (m_dialog->isVisible())
        m_dialog->close();
    // The painted shadow takes 10 pixels on each side, so a request for 400 x 300 makes a 420 x
    // 320 dialog whose white body is 400 x 300.
    m_dialog->resize(width + 20, height + 20);
    const QPoint origin = quickWidgetGlobalOrigin();
    qDebug() << "MainWindow::slot_openDialog origin:" << origin;
    qDebug() << "MainWindow::slot_openDialog window size:" << this->width() << this->height();
    qDebug() << "MainWindow::slot_openDialog drawer size:" << m_drawer->width() << m_drawer->height();
    qDebug() << "MainWindow::slot_openDialog dialog size:" << m_dialog->width() << m_dialog->height();
    qDebug() << "MainWindow::slot_openDialog drawer visible:" << m_drawer->isVisible();
    const int drawerWidth = m_drawer->isVisible() ? m_drawer->width() : 0;
    // With the origin at x 100, a width of 954, a drawer of 280 and a dialog of 420, x is 100 +
    // 814 / 2 = 507; with the drawer closed it is 367.
    const int x = origin.x() + (this->width() + drawerWidth - m_dialog->width()) / 2;
    const int y = origin.y() + (this->height() - m_dialog->height()) / 2;
    m_dialog->move(x, y);
    m_dialog->setQuickWidgetUrl(url, args);
    // Blocks until the dialog closes, while its own event loop keeps delivering signals, which
    // lets slot_closeDialog() end it.
    m_dialog->exec();
}

void MainWindow::slot_closeDialog()
{
    if (m_dialog->isVisible())
        m_dialog->close();
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    FramelessWindow::mouseMoveEvent(event);
    slot_closeDrawer();
}

// Maximising and restoring change the size too, so they also close the drawer.
void MainWindow::resizeEvent(QResizeEvent *event)
{
    FramelessWindow::resizeEvent(event);
    slot_closeDrawer();
}
