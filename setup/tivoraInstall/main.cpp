/*
 * Starts the installer and returns the event loop's exit code. The resources are registered before
 * the icon and the dialog, which load images from them, and the dialog is destroyed before the
 * application object.
 */
#include "installdlg.h"
#include "installresources.h"

#include <QApplication>
#include <QFont>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brevanto"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("brevanto.com"));
    QCoreApplication::setApplicationName(QStringLiteral("TiVora IM Install Client"));
    initInstallerResources();
    QApplication::setFont(QFont(QStringLiteral("Microsoft YaHei")));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/setup_icon.ico")));

    InstallDlg dialog;
    dialog.show();
    return app.exec();
}
