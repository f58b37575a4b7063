#pragma once

// Brings the logged-in user's database to the current schema version in one transaction, carrying the
// previous client generation's messages and media over on the first run.

#include <map>
#include <string>

namespace Brevanto::IM {

class database;

// Schema version of a database that has every column the engine uses.
extern const char *const kCurrentDbVersion;

class Upgradeservice
{
public:
    // Reads the stored version (see getDbVersion).
    Upgradeservice();

    // Reads "db_version" of im_config; the version stays empty when the file or the row is missing.
    // Throws database_error when the file cannot be opened or read with the passphrase.
    void getDbVersion();
    const std::string &dbVersion() const { return m_dbVersion; }

    // True when the stored version sorts before the current one (byte-wise, the empty text included).
    bool needUpgrade() const;

    // Runs every step the stored version calls for, in one transaction; the outcome of the last step that
    // ran decides between commit and rollback. Opening, keying and beginning throw database_error.
    void doUpgrade();

    // The steps, each on the upgrade's connection inside its transaction; true on success.
    bool moveDataFromV2(database &db);
    bool repairConverSation(database &db);
    bool AlterMsgTable(database &db);
    bool updateMsgContentFiled(database &db);
    bool AlterGroupTable(database &db);
    bool alterUserTable(database &db, const std::string &column, const std::string &version);

    // Engine message type of a previous-generation type name; 0 when the name is unknown.
    static int messageTypeOfOldType(const std::string &oldType);

    // Conversions of previous-generation message bodies to engine bodies ({"msgType", "msgContent"} as
    // compact JSON). Each gives the empty text when its input is not valid JSON or cannot be read.
    static std::string buildTextMessge(const std::string &msgBody);
    static std::string buildImageMessage(const std::string &msgBody, const std::string &localPath);
    static std::string buildGifToImgMessage(const std::string &msgBody, const std::string &localPath);
    static std::string buildFileMessage(const std::string &msgBody, const std::string &localPath);
    static std::string buildVoiceMessage(const std::string &msgBody);
    static std::string buildVideoMessage(const std::string &msgBody, const std::string &localPath);
    static std::string buildSmallVideoMessage(const std::string &msgBody, const std::string &localPath);
    static std::string buildCmdToTipsMessage(const std::string &msgContent);
    static std::string buildRetractToTipsMessage(const std::string &msgContent);
    static std::string buildAddGroupNoticeToTipsMessage(const std::string &msgContent);
    static std::string buildJoinGroupCardBodyToCustomMessage(const std::string &msgContent);
    static std::string buildUserCardToCustomeMessage(const std::string &msgBody);
    static std::string buildForeignDynToCustomMessage(const std::string &msgBody);

    // The engine body of one old message, chosen by its type name; the empty text for other types.
    static std::string convertOldMessageBody(const std::string &oldType, const std::string &msgBody,
                                             const std::string &msgContent, const std::string &localPath);

private:
    bool writeDbVersion(database &db, const char *version);
    void copyOldMediaFiles(const std::string &oldMediaFolder, const std::string &newMediaFolder,
                           const std::map<std::string, std::string> &renamed);

    std::string m_dbVersion;
};

// The user's Documents folder: XDG_DOCUMENTS_DIR of the XDG user-dirs file, or $HOME/Documents.
std::string userDocumentsFolder();

// Whether the path, once "." and ".." are resolved, lies below the folder (lexically; links are not followed).
bool isPathInsideFolder(const std::string &path, const std::string &folder);

} // namespace Brevanto::IM
