#pragma once

// The QML modules of the client: TivoraUIEvents (state and event singletons, the theme), TivoraService
// (services, models, enumerations), TivoraControl, QRCodeView, ScreenshotItem and ScreenWhiteboard, all at
// version 1.0, and the value types that cross queued connections. The program and the tests register
// through these same functions.

#include <QStringList>

class QQmlEngine;

namespace ClientQml {

// Makes the compiled QML tree (qrc:/WinWindow.qml, qrc:/pages/..., ...) available. Before registerTypes().
// Its images (qrc:/images/...) are registered when the program loads.
void initQmlResources();

// Every registration, in its fixed order; once per process, before any QML engine exists. Singletons handed
// to QML stay owned by the program: no engine deletes them.
void registerTypes();

// The ten image providers (patronDesk: eight, without "faceCardImage" and "linkCardImage"), in their fixed
// order; the engine owns them.
void addImageProviders(QQmlEngine *engine);
// The providers' ids, in the order addImageProviders adds them (the engine keeps no order of its own).
QStringList imageProviderIds();

// The engine's network access: files and resources only. Whatever QML would fetch from a server by itself (an
// Image given a web address, a picture named in rich text, a script's request) is refused with access denied;
// pictures of the servers come through the network picture provider. Before the first load.
void setNetworkAccess(QQmlEngine *engine);

} // namespace ClientQml
