/*
 * Registers the compiled-in Qt resources; Q_INIT_RESOURCE has to be used outside any namespace.
 */
#include "installresources.h"

#include "setupresources.h"

#include <QtGlobal>

void initInstallerResources()
{
    initSetupCommonResources();
    Q_INIT_RESOURCE(tivoraInstall);
}
