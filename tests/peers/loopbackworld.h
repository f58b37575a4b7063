#pragma once

// The loopback account's world, for manual runs and the journey through the real window: friends (one with a
// remark), a robot, a friend application, a user on the black list, two groups with members (the account's with a
// notice), conversations with history
// (one pinned, one muted, one unread with a mention of the account, a picture and a file served by the object
// storage peer), and one friend who answers every text and picture sent to them.
//
// The table below is the one description of that world; the launcher applies it on top of the login skill.

#include "latepushes.h"
#include "loginskill.h"
#include "objectstoragepeer.h"
#include "pipelinepeer.h"
#include "webapipeer.h"

#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tivora::peers {

struct WorldUser
{
    std::string userId;
    std::string userName;
    std::string remark; // the account's remark for a friend
    int userType = 1;   // 3 a robot
};

struct WorldMessage
{
    std::string fromId;
    int msgType = 1;        // 1 text, 4 picture, 7 file
    std::string text;       // the text of a text message
    Json::Value msgContent; // the content of a picture or file; null for a text
    bool mentionsAccount = false;
};

struct WorldConversation
{
    int itemType = 0; // 0 a friend, 1 a group
    std::string toId;
    bool pinned = false;
    bool muted = false;
    int unread = 0; // the last messages not read yet
    std::vector<WorldMessage> messages;
};

struct WorldGroup
{
    std::string groupId;
    std::string groupName;
    std::string ownerId;
    std::vector<std::string> memberIds; // the account included
    std::string groupPhoto;             // object key of its photo
    std::vector<std::string> adminIds;
    std::map<std::string, std::string> memberNames; // member id -> nickname in the group
    std::string notification{};                     // the group's notice
    int applyJoinOption = 1;                        // 1 free joining, 2 approved by an administrator
    bool dismissed = false;
};

struct WorldObject
{
    std::string key;
    std::string data;
    std::string contentType;
};

struct LoopbackWorld
{
    std::vector<WorldUser> friends;
    WorldUser applicant;
    WorldUser blacklisted;
    std::vector<WorldUser> strangers; // group members who are not friends
    WorldUser robot;                  // a robot with a conversation of its own, listed among the contacts
    std::vector<WorldGroup> groups;
    std::vector<WorldConversation> conversations;
    std::vector<WorldObject> objects; // in the deployment's bucket
    std::string answeringFriendId;
    std::int64_t firstMessageTime = 0; // milliseconds; messages are a minute apart
};

// The world of the loopback account.
LoopbackWorld loopbackWorld(const LoopbackAccount &account);

// The world with the text appended to every name a server sends of it (its users' names and remarks, its groups'
// names): the pages tried against a server whose names hold markup.
LoopbackWorld withTextInNames(LoopbackWorld world, const std::string &text);

// The world with count more friends (ids from 100000 on, each with a photo of its own), for tries of an account
// whose friend list is very large; the world's own users stay as they are.
LoopbackWorld withSeededFriends(LoopbackWorld world, int count);

// The object keys of the photos the world's users and groups have, in the deployment's bucket.
std::string userPhotoKey(const std::string &userId);
std::string groupPhotoKey(const std::string &groupId);

struct WorldState;

// Serves the world: the login synchronisation pages, the users' profiles and photos, the groups' members, the
// history as offline pages, the media objects, acknowledgements of sent, forwarded and recalled messages, and the
// answering friend, who replies about a second after each text (quoting it) or picture (naming its size) sent to
// them. As a server does, it pushes a reply the client has not acknowledged again at the client's next login, and
// knows a message the client writes again by its id (acknowledged as the first time, answered once).
//
// What a run changes is remembered for the life of the skill, as a server would: a friend application answered
// (an accepted applicant becomes a friend), friends deleted and their remarks, groups created (with a new id),
// members invited (or added, and the members told so) and removed, members leaving, groups handed over or dismissed,
// the groups' names, join options, remarks and members' nicknames and roles, the conversations pinned or muted (those
// of groups made in the run too), the offline pages (one-to-one and group) the engine reported as synchronised (not
// served again), the read marks of the account's read receipts, the stickers each user added, deleted or reordered, the
// account's profile and settings (its custom items), friends added, the black list, friend groups and applications to
// join a group. A path the world does not serve is answered 404, as a server answers it. The world is the loopback
// account's: another user who logs in (the desk's agent) finds an empty one.
class WorldSkill
{
public:
    WorldSkill(LoopbackWorld world, const LoginSkill &login);
    ~WorldSkill(); // the world's pushes reach no skill once it is gone
    WorldSkill(const WorldSkill &) = delete;
    WorldSkill &operator=(const WorldSkill &) = delete;

    // Pushes the body as the command to the pipeline a moment later, after the answer that caused it.
    void queuePush(std::uint16_t command, const std::string &body);

    // After LoginSkill::apply and scriptLoginRoad; the bucket is the deployment's object storage bucket.
    void apply(WebApiPeer &web, PipelinePeer &pipeline, ObjectStoragePeer &storage, const std::string &bucket);
    const LoopbackWorld &world() const { return m_world; }

    // For tests: every request on the path (as "/v3/friendship/addBlackList") is refused with the code and the
    // error, and changes nothing, until allow(path). After apply().
    void refuse(const std::string &path, int code, const std::string &error);
    void allow(const std::string &path);

    // What the run changed, as the world serves it now: the ids on the account's black list and among its friends,
    // and the account's custom item of the key ("" when it has none).
    std::vector<std::string> blacklistIds() const;
    std::vector<std::string> friendIds() const;
    std::string customItem(const std::string &key) const;

private:
    void replyTo(const Json::Value &message);
    void queueReply(const std::string &text);

    void applyFriends(WebApiPeer &web);
    void applyGroups(WebApiPeer &web, ObjectStoragePeer &storage, const std::string &bucket);
    void applyMembership(WebApiPeer &web);
    void applyHistory(WebApiPeer &web, PipelinePeer &pipeline);
    void applyStickers(WebApiPeer &web);
    void applyPhotos(ObjectStoragePeer &storage, const std::string &bucket);
    // A member's invitation into the account's group, held until the account approves it, with notices in the
    // group's chat; what was approved is remembered.
    void applyInvitations(WebApiPeer &web);
    // Under the world state's lock, while the state names this skill.
    void pushGroupNotice(const std::string &groupId, const std::string &fromId, const Json::Value &content);
    void applyAccountSettings(WebApiPeer &web);
    void applyFriendRequests(WebApiPeer &web);
    void applyFriendGroups(WebApiPeer &web);
    void applyGroupJoining(WebApiPeer &web);

    LoopbackWorld m_world;
    std::shared_ptr<WorldState> m_state;
    LoopbackAccount m_account;
    Json::Value m_accountProfile;
    ObjectStoragePeer *m_storage = nullptr;
    std::string m_bucket;
    WebApiPeer *m_web = nullptr;
    std::mutex m_mutex;
    std::int64_t m_nextSequence = 1000;
    std::map<std::string, std::string> m_sentAcks; // the acknowledgement of each message the client sent, by id
    int m_nextReply = 1;
    // The answering friend's replies (its thread ends and is joined with the skill).
    LatePushes m_replies;
};

// Scripts the peers of a loopback deployment as the launcher serves them: the login road and the login skill
// (whose phone scans and confirms QR codes), the pipeline's logins and heartbeats, and the login's world in the
// bucket. The world serves until it is destroyed.
std::unique_ptr<WorldSkill> serveLoopbackWorld(const LoginSkill &login, WebApiPeer &web, PipelinePeer &pipeline,
                                               ObjectStoragePeer &storage, const std::string &bucket);
// The same with the world given.
std::unique_ptr<WorldSkill> serveLoopbackWorld(const LoginSkill &login, WebApiPeer &web, PipelinePeer &pipeline,
                                               ObjectStoragePeer &storage, const std::string &bucket,
                                               LoopbackWorld world);

} // namespace tivora::peers
