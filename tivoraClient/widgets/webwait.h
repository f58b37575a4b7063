#pragma once

// The dialogs' short web calls: they wait in a local event loop, so painting, input and timers go on meanwhile.

#include <QPixmap>
#include <QSize>
#include <QString>

class QNetworkReply;

// Runs a local event loop until the reply has finished or timeoutMs have passed; false on the time-out, in which
// case the reply is aborted.
bool waitForReply(QNetworkReply *reply, int timeoutMs);

// The picture at url (http, file or qrc) scaled to size, ignoring the aspect ratio, with smooth transformation.
// A fetch that fails or outlasts WidgetTimings::pictureFetchTimeoutMs gives the generic file picture; a reply
// that is not a picture gives a null pixmap.
QPixmap fetchScaledPicture(const QString &url, const QSize &size);

// The picture shown where a fetched one is missing.
inline const char *const kFetchFailedPicture = ":/images/file/ico_file_type_other.svg";
