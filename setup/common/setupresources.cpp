/*
 * Registers the setup_common resources in a global function, because Q_INIT_RESOURCE cannot be
 * used inside a namespace.
 */
#include "setupresources.h"

#include <QtGlobal>

void initSetupCommonResources()
{
    Q_INIT_RESOURCE(setup_common);
}
