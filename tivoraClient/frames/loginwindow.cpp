/*
 * Shows the login page at a size scaled by the DPI rate and closes when AccountEvents signals a
 * login.
 */
#include "frames/loginwindow.h"

#include "shell/appcommon.h"

#include "accountevents.h"

#include <QCoreApplication>
#include <QtDebug>

LoginWindow::LoginWindow(QQmlEngine *engine, QWidget *parent)
    : FramelessWindow(engine, parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("LoginWindow"));
    resize(240, 320);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setWindowTitle(QCoreApplication::translate("LoginWindow", "Form"));
    // close() also deletes the object, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);

    const double rate = AppCommon::instance()->getDpiRate();
    // Replaces the size set above: a rate of 1.5 gives 480 x 636.
    resize(static_cast<int>(320 * rate), static_cast<int>(424 * rate));
    setQmlSource(QStringLiteral("qrc:/pages/LoginPage.qml"), 12, false);
    setResizeable(false);
    connect(AccountEvents::instance(), &AccountEvents::login, this, &LoginWindow::slot_login);
}

LoginWindow::~LoginWindow()
{
    qDebug() << "LoginWindow::~LoginWindow";
}

void LoginWindow::slot_login()
{
    close();
}
