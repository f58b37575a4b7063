#pragma once

// The icon and the type name that the desktop shows for a kind of file, found from the file's name (the
// file need not exist), as the shell's file information gives them. The icons need a QApplication.

#include <QIcon>
#include <QString>

namespace tivora::platform {

// Null icon / empty text for an empty path.
QIcon fileTypeIcon(const QString &path);
QString fileTypeName(const QString &path);

QIcon folderIcon();
QString folderTypeName();

} // namespace tivora::platform
