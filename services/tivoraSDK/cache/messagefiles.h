#pragma once

// Where a message's file and preview live on disk, and what a stored message's kind is to a model. A path is
// "<folder>/<folder key>/<file name>": the folder is one of the user's per-kind folders, the key the MD5 of the
// conversation id (so every file of a conversation shares one subfolder), and the name comes from the message
// body.

#include <QString>

namespace tivoraSDK::messagefiles {

// The library's message-type number for a stored kind text ("txt" 0 ... "gif" 12), or -1 for a kind it does
// not show.
int messageTypeNumber(const QString &kindText);

// True for the kinds whose file and preview have a place on disk (file, video, small video, image, gif).
bool hasFiles(const QString &kindText);

// 32 lower-case hexadecimal digits of the MD5 of the conversation id's UTF-8 bytes.
QString folderKey(const QString &conversationId);

// Whether a name from a message body or a server can be used as it is as one file name inside a folder (the
// rule shared with the engine, platform/filenames/plainfilename.h): not empty, not "." or "..", at most 255 UTF-8
// bytes, no NUL, control character, path separator or character Windows refuses in names.
bool isPlainFileName(const QString &name);

// The last part of a name taken from a message body, so that it names a file inside its folder: anything up to
// the last "/" or "\" is dropped, and a last part that is not a plain file name (see above: a NUL, a control
// character, "." or "..", ...) becomes empty. Every local name made from a body goes through here.
QString safeFileName(const QString &name);

// "<folder>/<key>/<safe file name>"; "<folder>/<key>/" (a folder, which no download or open takes for the file)
// when the name is not safe.
QString messageFilePath(const QString &folder, const QString &key, const QString &name);

// The icon shown for a file message without preview, by the suffix of its local path (case-sensitive).
QString fileTypeIcon(const QString &localFilePath);

} // namespace tivoraSDK::messagefiles
