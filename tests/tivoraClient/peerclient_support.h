#pragma once

// Shared pieces of the client suites that talk to the loopback peers: pointing the client's configuration and
// the engine at the web API peer, and the update packages the upgrade tests serve.

#include "engine_peers_support.h"

#include "bimsdk/bimmanager.h"
#include "tivorainfrastructure.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <archive.h>
#include <archive_entry.h>
#include <json/value.h>
#include <json/writer.h>

#include <string>
#include <utility>
#include <vector>

namespace tivora::test {

// Writes <home>/server.ini naming the web API at host ("127.0.0.1:<port>"), with the further lines of the group
// when given, and has the client read it.
inline bool pointClientAt(const QString &home, const QString &host, const QString &moreLines = QString())
{
    const QString serverIni = home + QStringLiteral("/server.ini");
    QFile ini(serverIni);
    const QByteArray text = QStringLiteral("[Server]\napiHost=%1\n%2").arg(host, moreLines).toUtf8();
    if (!ini.open(QIODevice::WriteOnly) || ini.write(text) < 0)
        return false;
    ini.close();
    qputenv("TIVORA_SERVER_CONFIG", serverIni.toUtf8());
    TivoraInfrastructure::instance()->initGlobalConfig();
    return true;
}

// Starts the engine against the web API peer, which the process's EngineDeployment started; 0 on success.
inline int initEngineAt(const tivora::peers::WebApiPeer &web)
{
    Brevanto::IM::BIMManager engine;
    return initEngineAgainst(engine, web);
}

struct ArchiveEntry
{
    ArchiveEntry(std::string path, std::string data = {}, int mode = 0644, std::string symlink = {},
                 std::string hardlink = {}, unsigned type = 0)
        : path(std::move(path))
        , data(std::move(data))
        , mode(mode)
        , symlink(std::move(symlink))
        , hardlink(std::move(hardlink))
        , type(type)
    {}

    std::string path; // a folder when it ends in "/" (give it a mode such as 0755)
    std::string data;
    int mode;
    std::string symlink;  // a link to this target instead of a file
    std::string hardlink; // a hard link to this entry instead of a file
    unsigned type;        // another kind of entry (AE_IFIFO, AE_IFCHR, ...) instead of a file
};

// An archive of the entries in the format (zip unless told), written by libarchive as given (no name is cleaned).
inline std::string archiveOf(const std::vector<ArchiveEntry> &entries, int format = ARCHIVE_FORMAT_ZIP)
{
    size_t room = 1 << 20;
    for (const ArchiveEntry &item : entries)
        room += item.data.size() + 1024;
    std::vector<char> buffer(room);
    size_t used = 0;
    archive *writer = archive_write_new();
    archive_write_set_format(writer, format);
    archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
    for (const ArchiveEntry &item : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.c_str());
        if (!item.hardlink.empty()) {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_hardlink(entry, item.hardlink.c_str());
        } else if (item.type != 0) {
            archive_entry_set_filetype(entry, item.type);
            archive_entry_set_perm(entry, item.mode);
        } else if (!item.symlink.empty()) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.symlink.c_str());
            archive_entry_set_perm(entry, 0777);
        } else if (!item.path.empty() && item.path.back() == '/') {
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, item.mode);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, item.mode);
            archive_entry_set_size(entry, static_cast<la_int64_t>(item.data.size()));
        }
        archive_write_header(writer, entry);
        if (!item.data.empty())
            archive_write_data(writer, item.data.data(), item.data.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    return std::string(buffer.data(), used);
}

inline std::string zipOf(const std::vector<ArchiveEntry> &entries)
{
    return archiveOf(entries);
}

// The updater a test package brings: it writes its arguments, one a line, to $HOME/updater-args.txt.
constexpr const char *kRecordingUpdater = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$HOME/updater-args.tmp\"\n"
                                          "mv \"$HOME/updater-args.tmp\" \"$HOME/updater-args.txt\"\n";

// A package of version name: the folder name/ with an executable client and the recording updater.
inline std::string packageZip(const std::string &name)
{
    return zipOf({{name + "/", "", 0755, ""},
                  {name + "/tivoraClient", "#!/bin/sh\n", 0755, ""},
                  {name + "/tivoraUpdate", kRecordingUpdater, 0755, ""},
                  {name + "/lib/data.txt", "data", 0644, ""}});
}

inline std::string md5Of(const std::string &data)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(data), QCryptographicHash::Md5).toHex().toStdString();
}

inline std::string compactJson(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// A version entry of the version list, for a package at url with the given digest and size.
inline Json::Value versionEntry(int code, const std::string &name, bool forced = false, const std::string &url = {},
                                const std::string &md5 = {}, long long size = 0)
{
    Json::Value entry(Json::objectValue);
    entry["versionCode"] = code;
    entry["versionName"] = name;
    entry["versionInfo"] = "notes of " + name;
    entry["forcedUpdate"] = forced;
    entry["fulldownpathurl"] = url;
    entry["fileMd5"] = md5;
    entry["fileSize"] = static_cast<Json::Int64>(size);
    return entry;
}

} // namespace tivora::test
