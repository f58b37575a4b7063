#pragma once

// Where the engine keeps a downloaded object (a sticker, a thumbnail, a big image) inside a media folder, by the
// rule it writes them by: the object key's tail after the application id, as a relative path inside the folder.
// Anything that would leave the folder counts as missing.

#include <QString>

namespace MediaPath {

// The part of key after the first occurrence of appId; the whole key when appId is empty or absent.
QString keyTail(const QString &key, const QString &appId);

// folder + "/" + relative when relative names a file by normal components (no ".." or "." component, no
// trailing "/", backslash or control character; empty components, such as the "/" a key's tail starts with,
// are left out as the file system does); empty otherwise.
QString pathInside(const QString &folder, const QString &relative);

// pathInside(folder, keyTail(key, appId)); empty for a key that is an absolute path.
QString pathForKey(const QString &folder, const QString &key, const QString &appId);

// The sticker file of a key in the current account's face folder, or empty.
QString facePath(const QString &key);

} // namespace MediaPath
