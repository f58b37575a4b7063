#include "screenshotport.h"

#include <QStandardPaths>

namespace tivora::platform {

QString screenshotPortFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/tivoraBrowser");
}

QString screenshotPortFile()
{
    return screenshotPortFolder() + QStringLiteral("/importantFile.data");
}

quint16 parseScreenshotPort(const QString &text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok, 10);
    return ok && port >= 1 && port <= 65535 ? quint16(port) : 0;
}

} // namespace tivora::platform
