#pragma once

// The QML image providers that start-up hands to the QML engine (which owns them), and the painted image item
// beside them.

#include "imageproviders/asyncfileicontoimageprovider.h"
#include "imageproviders/atusernametoimageprovider.h"
#include "imageproviders/cardimageproviders.h"
#include "imageproviders/emojiimageprovider.h"
#include "imageproviders/fileimageproviders.h"
#include "imageproviders/networkpictureprovider.h"
