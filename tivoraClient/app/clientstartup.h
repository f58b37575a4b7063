#pragma once

// The start of tivoraClient, step by step, so that the program's main and the tests run the same code.
// Everything here runs on the GUI thread except the two engine callbacks, which the engine calls on its own
// threads.

#include "bimsdk/bimdefine.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <string>

class QApplication;
class QQmlApplicationEngine;

namespace ClientStartup {

// The main window the program loads.
inline const char kMainWindowUrl[] = "qrc:/WinWindow.qml";
// The application id the engine is initialised with.
#ifdef TIVORA_PATRONDESK
inline const char kEngineAppId[] = "10001";
#else
inline const char kEngineAppId[] = "10000";
#endif

// The start up to the event loop: identity, crash dumps, Qt's translations, font, QML registrations, services,
// configuration, application database, engine, QML engine, main window and tray. Returns the QML engine that
// holds the main window, or null when the main window does not load (nothing is shown then, and no tray icon
// is made).
std::unique_ptr<QQmlApplicationEngine> start(QApplication &app,
                                             const QUrl &mainWindowUrl = QUrl(QString::fromLatin1(kMainWindowUrl)));

// The program's font, for every window: the Widgets dialogs and the QML texts without a font of their own.
void setApplicationFont();

// The whole start, then the screenshot program's watch and the event loop. Returns the loop's exit code, or -1
// when the main window does not load.
int run(QApplication &app, const QUrl &mainWindowUrl = QUrl(QString::fromLatin1(kMainWindowUrl)));

// Opens the application database (creating its tables on the first start) and decides the cache folder:
// the stored one, else the database folder, which is then stored. The data path becomes that folder + "/v3".
QString prepareCacheFolder();

// Narrows the program's umask, so that what it makes (its files, Qt's caches) is the user's alone whatever the umask
// it was started with, and removes Qt caches an earlier start left open to others. Programs it starts for the user
// get the user's own umask back (tivora::platform::UserUmaskScope).
void makeFilesPrivate();

// The engine's configuration: a compact JSON object with "sdk_config_file_dir" (the data path), plus the
// deployment's engine keys where the deployment file gives them: "sdk_config_web_api_host" (apiHost),
// "sdk_config_oss_endpoint" (ossEndpoint), "sdk_config_oss_bucket" (ossBucket), "sdk_config_oss_key_id"
// (ossKeyId), "sdk_config_oss_key_secret" (ossKeySecret), "sdk_config_db_passphrase" (dbPassphrase),
// "sdk_config_web_answer_max_bytes" (webAnswerMaxBytes) and the media downloads' ceilings
// ("sdk_config_unannounced_download_max_bytes" (unannouncedDownloadMaxBytes) and each kind's, see
// tivora::downloads::kCeilingSettings), all in the group [Server]. The text holds secrets: it is never logged.
std::string engineConfiguration(const QString &dataPath, const QString &deploymentFile);

// Sets the engine's network-status and log callbacks, then initialises the engine with the configuration of
// the current data path and deployment file; returns the engine's result.
int startEngine();

} // namespace ClientStartup

// The engine's process-wide callbacks. The texts belong to the engine and are copied during the call. An engine
// line is logged at its own level: warnings and errors into the error log, the rest into the debug log.
void networkStatusListenerCallback(Brevanto::IM::BIMNetworkStatus status, int code, const char *error,
                                   const void *userData);
void logCallback(Brevanto::IM::BIMLogLevel level, const char *text, const void *userData);
