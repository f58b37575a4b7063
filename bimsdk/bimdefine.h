#pragma once

// Enumerations and callback shapes of the engine's exported interface.
// Every text argument is UTF-8, owned by the engine and valid only during the call; the user-data
// word is handed back exactly as it was given to the setter.

#include <cstdint>

namespace Brevanto {
namespace IM {

enum BIMLogLevel
{
    kBIMLogOff = 0,
    kBIMLogDebug = 1,
    kBIMLogInfo = 2,
    kBIMLogWarn = 3,
    kBIMLogError = 4,
    kBIMLogAll = 5,
};

enum BIMNetworkStatus
{
    kBIMNetworkDisconnected = 1,
    kBIMNetworkConnected = 2,
};

enum BIMLoginStatus
{
    kBIMLoginStatusConnected = 1,
    kBIMLoginStatusConnecting = 2,
    kBIMLoginStatusNotConnected = 3,
    kBIMLoginStatusConnectFailed = 4,
};

enum BIMLoadingStatus
{
    kBIMLoadingUpgrading = 0,
    kBIMLoadingStep1 = 1,
    kBIMLoadingStep2 = 2,
    kBIMLoadingStep3 = 3,
    kBIMLoadingStep4 = 4,
    kBIMLoadingDone = 5,
};

// What a login reports through its completion besides the web login's success (0).
enum BIMLoginFailure
{
    kBIMLoginNoRootFolder = 1002,     // "sdk root dir is empty": init configured no data folder
    kBIMLoginLocalStoreFailed = 1003, // the user's folders or database cannot be made, opened or upgraded
    kBIMLoginSyncFailed = 1004,       // the synchronisation after the web login failed: no pipe connection
    kBIMLoginWebUnanswered = 1005,    // the web login got no answer in time: the error names the last transfer error
    kBIMLoginWebUnreadable = 1006,    // the web login's answer is not a JSON object with a numeric "code", or unusable
    kBIMLoginStoreFull = 1007,        // the disk of the user's database is full: nothing of the login can be stored
    // A web login the web API refused ends with the answer's own non-zero "code" and its "error" text.
};

// What a request to the web API reports when no answer of the server could be read (the login has codes of its own,
// above). The error text names the transport's reason; the data is what the request's refusal would carry. Where the
// outcome is unknown (kBIMWebNoAnswer, kBIMWebUnreadable), the caller asks the server again for what it holds.
enum BIMWebFailure
{
    kBIMWebUnreachable = 1010, // the web API could not be reached (connection refused, host unknown): nothing was done
    kBIMWebNoAnswer = 1011,    // sent, but no answer came within the time-out, or the connection ended without one
    kBIMWebUnreadable = 1012,  // an answer that is not the web API's JSON envelope (a page that is not JSON, an empty
                               // answer, one past the answer ceiling)
};

enum BIMConvEvent
{
    kBIMConvEventChanged = 2,
};

// --- messages and conversations ---

// Conversation type of a send.
enum BIMConvType
{
    kBIMConvSingle = 1, // one-to-one
    kBIMConvGroup = 2,
};

// Kinds of messages a filtered history page holds.
enum HistoryMessageType
{
    kHistoryImageAndVideo = 1, // message types 4 and 6
    kHistoryFile = 2,          // message type 7
};

// --- friendship requests ---

// The answer to a friend application, sent as "approvStatus" and stored as the application's status.
enum BIMApproveFriendApply : int
{
    kBIMApproveFriendApplyIgnore = 0,
    kBIMApproveFriendApplyAccept = 2,
    kBIMApproveFriendApplyRefuse = 3,
};

// The kind of a black-list entry, handed to the server unchanged as "blackType"; the server gives the
// values their meaning (the black-list sync reads 1 and 3 as an entry on the list). Any server value may be
// passed by casting it.
enum AddFriendBlackType : int
{
    kAddFriendBlackTypeDefault = 1, // what the clients send for additions and removals alike
};

// --- media transfers ---

// Progress of an upload or download: (bytes in the latest step, bytes moved so far, bytes in all, the caller's
// user data). A transfer that ends well ends with (0, total, total). The engine adds fixed reports of its own:
// (0, 0, 0) for a media send that failed, (0, -1, 0) for a download that failed and (0, 100, 100) for a file
// that is already on disk.
typedef void (*TransferProgressCallback)(uint32_t increment, int64_t transferred, int64_t total, void *userData);

// (json, user data)
typedef void (*BIMJsonCallback)(const char *json, const void *userData);
// (json)
typedef void (*BIMJsonOnlyCallback)(const char *json);
// (status, code, text, user data)
typedef void (*BIMNetworkStatusCallback)(BIMNetworkStatus status, int code, const char *text, const void *userData);
typedef void (*BIMLoginStatusCallback)(BIMLoginStatus status, int code, const char *text, const void *userData);
typedef void (*BIMLoadingStatusCallback)(BIMLoadingStatus status, int code, const char *text, const void *userData);
// (event, json, user data)
typedef void (*BIMConvEventCallback)(BIMConvEvent event, const char *json, const void *userData);
// (group id, json)
typedef void (*BIMGroupJsonCallback)(const char *groupId, const char *json);
// (text, three counters, user data)
typedef void (*BIMProgressCallback)(const char *text, unsigned int, unsigned int, unsigned int, const void *userData);
// (user data)
typedef void (*BIMUserDataCallback)(const void *userData);
// Log sink: (level of the line, the line with its newline, user data)
typedef void (*BIMLogCallback)(BIMLogLevel level, const char *line, const void *userData);

} // namespace IM
} // namespace Brevanto
