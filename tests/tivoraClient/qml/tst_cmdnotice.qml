import QtQuick 2.12
import QtTest 1.12
import "qrc:/js/CmdNotice.js" as CmdNotice

// How each command of the service's notices is turned into pieces: the people by name as links ("<id>,100" for
// friend and group notices, "<id>,101" for calls), the current user "你" without a link, long lists ending in "等",
// names with markup kept as text, and the message's own text where the command names nobody or lacks its fields.
TestCase {
    name: "CmdNotice"

    function user(id, name) {
        return {"userId": id, "userName": name}
    }

    // The pieces written as one line, links in brackets: "[张伟|u1,100]".
    function shown(pieces) {
        var line = ""
        for (var i = 0; i < pieces.length; ++i)
            line += pieces[i].link !== "" ? "[" + pieces[i].text + "|" + pieces[i].link + "]" : pieces[i].text
        return line
    }

    function test_pieces_data() {
        var ann = user("u1", "张伟")
        var bob = user("u2", "阿强")
        var me = user("me", "我自己")
        return [
            {tag: "typing notice", command: "inputting", ext: {}, text: "x", line: ""},
            {tag: "friend added", command: "addedFriendTip", ext: {"userList": [ann]}, text: "",
             line: "你已添加了[张伟|u1,100]，现在可以开始聊天了"},
            {tag: "friend refused", command: "friendRefused", ext: {"userList": [ann]}, text: "",
             line: "[张伟|u1,100]开启了好友验证，你还不是他（她）的好友。请先发送好友验证请求，对方验证通过后，才能聊天。"
                   + "[发送好友验证|u1,100]"},
            {tag: "refused by the friend", command: "blackRefused", ext: {"userList": [ann]}, text: "",
             line: "消息已发出，但被[张伟|u1,100]拒收了"},
            {tag: "friend on the own black list", command: "blacklistRefused", ext: {"userList": [ann]}, text: "",
             line: "你已将[张伟|u1,100]加入黑名单，消息未发出"},
            {tag: "call", command: "allowStartAVChatRoom", ext: {"fromId": "u2", "fromUserName": "阿强"}, text: "",
             line: "[阿强|u2,101]发起了语音通话"},
            {tag: "removed, the current user among them", command: "removedGroupMember",
             ext: {"fromId": "u1", "fromUserName": "张伟", "userList": [me, bob]}, text: "",
             line: "[张伟|u1,100]将你、[阿强|u2,100]移出了群聊"},
            {tag: "removed by nobody named", command: "removedGroupMember", ext: {"userList": [bob]}, text: "",
             line: "[阿强|u2,100]被移出了群聊"},
            {tag: "one joined by the current user's invitation", command: "joinedGroupOne",
             ext: {"fromId": "me", "fromUserName": "我自己", "userList": [ann]}, text: "",
             line: "你邀请[张伟|u1,100]加入了群聊"},
            {tag: "two joined", command: "joinedGroupTwo",
             ext: {"fromId": "u1", "fromUserName": "张伟", "userList": [bob, me]}, text: "",
             line: "[张伟|u1,100]邀请[阿强|u2,100]、你加入了群聊"},
            {tag: "many joined end in 等", command: "joinedGroupMore",
             ext: {"fromId": "u1", "fromUserName": "张伟",
                   "userList": [bob, user("u3", "陈晨"), user("u4", "回声"), user("u5", "李娜")]}, text: "",
             line: "[张伟|u1,100]邀请[阿强|u2,100]、[陈晨|u3,100]、[回声|u4,100]等加入了群聊"},
            {tag: "invitation to approve", command: "receivedJoinGroupApply",
             ext: {"fromId": "u1", "fromUserName": "张伟", "userList": [bob], "groupInviterBatch": "7"}, text: "",
             line: "[张伟|u1,100]想邀请[阿强|u2,100]加入群聊，[去确认|invite]"},
            {tag: "a name with markup stays text", command: "addedFriendTip",
             ext: {"userList": [user("u9", "<b>粗</b>")]}, text: "",
             line: "你已添加了[<b>粗</b>|u9,100]，现在可以开始聊天了"},
            {tag: "a user without a name is named by the id", command: "addedFriendTip",
             ext: {"userList": [user("u9", "")]}, text: "", line: "你已添加了[u9|u9,100]，现在可以开始聊天了"},
            {tag: "missing fields show the text", command: "joinedGroupMore", ext: {}, text: "有人加入了群聊",
             line: "有人加入了群聊"},
            {tag: "an invitation without its inviter shows the text", command: "receivedJoinGroupApply",
             ext: {"userList": [bob]}, text: "<a href='x'>确认</a>", line: "<a href='x'>确认</a>"},
            {tag: "pc login", command: "pcLogin", ext: {}, text: "你已在电脑上登录", line: "你已在电脑上登录"},
            {tag: "sending disabled", command: "disableSendMsg", ext: {}, text: "你已被禁言", line: "你已被禁言"},
            {tag: "user card", command: "userCard", ext: {}, text: "[名片]张伟", line: "[名片]张伟"},
            {tag: "merged forward", command: "MergerMultiMsg", ext: {}, text: "[聊天记录]", line: "[聊天记录]"},
            {tag: "unknown command", command: "somethingNew", ext: {"userList": [ann]}, text: "新通知",
             line: "新通知"},
        ]
    }

    function test_pieces(data) {
        compare(shown(CmdNotice.pieces(data.command, data.ext, data.text, "me")), data.line)
    }

    function test_forwardedNoticeNamesEveryone() {
        var ext = {"fromId": "me", "fromUserName": "我自己", "userList": [user("u1", "张伟")]}
        compare(CmdNotice.plainText(CmdNotice.pieces("joinedGroupOne", ext, "", "")), "我自己邀请张伟加入了群聊")
    }

    function test_linkTarget_data() {
        return [
            {tag: "add friend", link: "u1,100", kind: "friend", userId: "u1"},
            {tag: "card", link: "u1,101", kind: "card", userId: "u1"},
            {tag: "invitation", link: "invite", kind: "invite", userId: ""},
            {tag: "no id", link: ",100", kind: "", userId: ""},
            {tag: "other kind", link: "u1,102", kind: "", userId: ""},
            {tag: "web address", link: "https://example.com", kind: "", userId: ""},
        ]
    }

    function test_linkTarget(data) {
        var target = CmdNotice.linkTarget(data.link)
        compare(target.kind, data.kind)
        compare(target.userId, data.userId)
    }

    function test_invitedIds() {
        compare(CmdNotice.invitedIds({"userList": [user("u1", "a"), {"userName": "no id"}, user("u2", "b")]}),
                ["u1", "u2"])
    }
}
