#pragma once

// The dialogs' pictures from the web: waited for in a local event loop (TivoraWebAnswer), so painting, input and
// timers go on meanwhile.

#include <QPixmap>
#include <QSize>
#include <QString>

// The picture at url (http, file or qrc) scaled to size, ignoring the aspect ratio, with smooth transformation.
// A fetch that fails or outlasts WidgetTimings::pictureFetchTimeoutMs gives the generic file picture; a reply
// that is not a picture gives a null pixmap.
QPixmap fetchScaledPicture(const QString &url, const QSize &size);

// The picture shown where a fetched one is missing.
inline const char *const kFetchFailedPicture = ":/images/file/ico_file_type_other.svg";
