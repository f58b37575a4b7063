.pragma library

// The service's command notices ("ext" of a CMD message), turned into the pieces a notice shows one after another:
// {"text", "link"}, plain text when the link is empty. The pieces are made from the command's own fields, the
// people it names as {"userId", "userName"}:
//   "fromId", "fromUserName"   who did it (the inviter, the one who removed, the caller)
//   "userList"                 whom it is about (the friend, those who joined, were removed or are invited)
//   "groupInviterBatch"        the invitation's batch, for the approval of "receivedJoinGroupApply"
// Names are shown as the server gave them, never read as markup; the current user is "你" and no link; a list of
// more than LIST_LIMIT names ends with "等". A notice whose fields are missing, and every command without names,
// shows the message's own text.
//
// Links: "<userId>,100" the add-friend dialog (friend and group notices), "<userId>,101" the user's card (call
// notices), "invite" the approval of the invitation.

var LIST_LIMIT = 3

var FRIEND_LINK = "100"
var CARD_LINK = "101"
var INVITE_LINK = "invite"

function textOf(value) {
    return value === undefined || value === null ? "" : String(value)
}

function plain(text) {
    return {"text": text, "link": ""}
}

// The person as a piece: "你" for the current user, else the name (the id when the name is missing) as a link.
function person(userId, userName, ownId, linkKind) {
    var id = textOf(userId)
    if (id !== "" && id === textOf(ownId))
        return plain("你")
    var name = textOf(userName)
    return {"text": name !== "" ? name : id, "link": id !== "" ? id + "," + linkKind : ""}
}

// The people of "userList" that have an id.
function usersOf(ext) {
    var list = ext && ext.userList
    var users = []
    if (!list || list.length === undefined)
        return users
    for (var i = 0; i < list.length; ++i) {
        var user = list[i]
        if (user && textOf(user.userId) !== "")
            users.push({"userId": textOf(user.userId), "userName": textOf(user.userName)})
    }
    return users
}

// The names of the list joined by "、", at most LIST_LIMIT of them, then "等".
function nameList(users, ownId, linkKind) {
    var pieces = []
    var shown = Math.min(users.length, LIST_LIMIT)
    for (var i = 0; i < shown; ++i) {
        if (i > 0)
            pieces.push(plain("、"))
        pieces.push(person(users[i].userId, users[i].userName, ownId, linkKind))
    }
    if (users.length > LIST_LIMIT)
        pieces.push(plain("等"))
    return pieces
}

// The doer of the notice as a piece list: empty when the command names nobody.
function doer(ext, ownId, linkKind) {
    if (textOf(ext.fromId) === "")
        return []
    return [person(ext.fromId, ext.fromUserName, ownId, linkKind)]
}

function joined(parts) {
    var pieces = []
    for (var i = 0; i < parts.length; ++i)
        pieces = pieces.concat(typeof parts[i] === "string" ? [plain(parts[i])] : parts[i])
    return pieces
}

// The pieces of the notice. command: "ext"."command"; ext: the "ext" object; text: the message's own text;
// ownId: the current user's id (empty where nobody is "你", as in a forwarded notice).
function pieces(command, ext, text, ownId) {
    var fields = ext && typeof ext === "object" ? ext : {}
    var fallback = textOf(text) !== "" ? [plain(textOf(text))] : []
    var users = usersOf(fields)
    var from = doer(fields, ownId, FRIEND_LINK)
    var names = nameList(users, ownId, FRIEND_LINK)
    switch (textOf(command)) {
    case "inputting":
        return []
    case "addedFriendTip":
        return users.length > 0 ? joined(["你已添加了", names, "，现在可以开始聊天了"]) : fallback
    case "friendRefused":
        if (users.length === 0)
            return fallback
        return joined([names, "开启了好友验证，你还不是他（她）的好友。请先发送好友验证请求，对方验证通过后，才能聊天。",
                       [{"text": "发送好友验证", "link": users[0].userId + "," + FRIEND_LINK}]])
    case "blackRefused":
        return users.length > 0 ? joined(["消息已发出，但被", names, "拒收了"]) : fallback
    case "blacklistRefused":
        return users.length > 0 ? joined(["你已将", names, "加入黑名单，消息未发出"]) : fallback
    case "allowStartAVChatRoom":
        from = doer(fields, ownId, CARD_LINK)
        return from.length > 0 ? joined([from, "发起了语音通话"]) : fallback
    case "removedGroupMember":
        if (users.length === 0)
            return fallback
        return from.length > 0 ? joined([from, "将", names, "移出了群聊"]) : joined([names, "被移出了群聊"])
    case "joinedGroupOne":
    case "joinedGroupTwo":
    case "joinedGroupMore":
        if (users.length === 0)
            return fallback
        return from.length > 0 ? joined([from, "邀请", names, "加入了群聊"]) : joined([names, "加入了群聊"])
    case "receivedJoinGroupApply":
        if (users.length === 0 || from.length === 0)
            return fallback
        return joined([from, "想邀请", names, "加入群聊，", [{"text": "去确认", "link": INVITE_LINK}]])
    default:
        // "pcLogin", "disableSendMsg", "userCard", "MergerMultiMsg" and what no rule knows: the message's text.
        return fallback
    }
}

// The pieces as one plain line (a forwarded notice, a list row).
function plainText(pieceList) {
    var text = ""
    for (var i = 0; i < pieceList.length; ++i)
        text += pieceList[i].text
    return text
}

// The ids of the invited people of an invitation notice.
function invitedIds(ext) {
    var users = usersOf(ext || {})
    var ids = []
    for (var i = 0; i < users.length; ++i)
        ids.push(users[i].userId)
    return ids
}

// What a link names: {"kind": "friend" | "card" | "invite" | "", "userId"}.
function linkTarget(link) {
    var value = textOf(link)
    if (value === INVITE_LINK)
        return {"kind": "invite", "userId": ""}
    var parts = value.split(",")
    if (parts.length === 2 && parts[0] !== "" && parts[1] === FRIEND_LINK)
        return {"kind": "friend", "userId": parts[0]}
    if (parts.length === 2 && parts[0] !== "" && parts[1] === CARD_LINK)
        return {"kind": "card", "userId": parts[0]}
    return {"kind": "", "userId": ""}
}
