import QtQuick 2.12
import QtTest 1.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/js/MergedForward.js" as MergedForward

// The merged-forward window: each kind's body unit with its own initial properties, and rows whose body stays
// a list, so that the media bodies find their content.
TestCase {
    id: testCase
    name: "MergedForward"
    when: windowShown

    readonly property var values: ({"messageModel": {"msgId": "m"}, "msgState": 2, "chatMode": 1, "chatType": 0,
                                    "groupId": "g1", "width": 300, "multipSelect": false, "msgBody": [],
                                    "selfMsg": false, "msgContent": "hi", "fromId": "u1", "toId": "u2",
                                    "msgId": "m"})

    function test_bodyUnitsAndTheirProperties_data() {
        return [
            {tag: "text", type: 1, unit: "MergeTextBody",
             keys: ["messageModel", "msgState", "chatMode", "chatType", "groupId", "width", "multipSelect"]},
            {tag: "location", type: 3, unit: "MergeLocationBody", keys: ["msgBody", "selfMsg"]},
            {tag: "image", type: 4, unit: "MergeImageBody",
             keys: ["messageModel", "chatMode", "chatType", "groupId", "multipSelect"]},
            {tag: "gif", type: 14, unit: "MergeGifBody",
             keys: ["messageModel", "chatMode", "chatType", "groupId", "multipSelect"]},
            {tag: "command", type: 8, unit: "MergeCmdBody",
             keys: ["msgContent", "msgState", "msgBody", "width", "groupId", "chatMode", "chatType", "fromId", "toId",
                    "msgId"]},
            {tag: "user card", type: 256, unit: "MergeUserCardBody",
             keys: ["messageModel", "chatMode", "chatType", "groupId"]},
            {tag: "link card", type: 257, unit: "MergeLinkCardBody", keys: ["messageModel", "chatMode", "chatType"]},
            {tag: "retraction", type: 10, unit: "MergeRetractBody", keys: ["msgContent", "msgState", "msgBody"]},
            {tag: "foreign", type: 12, unit: "MergeForeignDynBody",
             keys: ["messageModel", "chatMode", "chatType", "groupId", "width"]},
            {tag: "merged", type: 16, unit: "MergeMultiMsg",
             keys: ["messageModel", "msgContent", "chatMode", "chatType", "groupId", "width", "multipSelect"]},
        ]
    }

    function test_bodyUnitsAndTheirProperties(data) {
        var load = MergedForward.bodyLoad(data.type, values)
        compare(load.url, "qrc:/panels/mergeMsg/" + data.unit + ".qml")
        compare(Object.keys(load.properties).sort(), data.keys.slice().sort())
        var component = Qt.createComponent(load.url)
        compare(component.status, Component.Ready, component.errorString())
        var body = createTemporaryObject(component, testCase, load.properties)
        verify(body !== null, "every property is one the unit declares")
    }

    function test_mediaSources_data() {
        return [
            {tag: "a group's stored picture", path: "http://127.0.0.1:9/tivora/Chat/a.png",
             picture: "http://127.0.0.1:9/tivora/Chat/a.png", animation: "http://127.0.0.1:9/tivora/Chat/a.png"},
            {tag: "a file of the user's folders", path: "/home/u/Files/Image/k/Chat/a b#1.gif",
             picture: "image://syncMessageImage//home/u/Files/Image/k/Chat/a b#1.gif",
             animation: "file:///home/u/Files/Image/k/Chat/a%20b%231.gif"},
            {tag: "none", path: "", picture: "", animation: ""},
        ]
    }

    function test_mediaSources(data) {
        compare(MergedForward.pictureSource(data.path), data.picture)
        compare(MergedForward.animationSource(data.path), data.animation)
    }

    function test_kindsWithoutABodyLoadNothing() {
        compare(MergedForward.bodyLoad(255, values), null)
        compare(MergedForward.bodyLoad(0, values), null)
    }

    function test_theBodyStaysAListInTheWindowsRows() {
        var component = Qt.createComponent("qrc:/panels/cards/ForwarHistoryMsgWindow.qml")
        compare(component.status, Component.Ready, component.errorString())
        var window = createTemporaryObject(component, testCase, {"title": "聊天记录", "chatMode": 0, "friendId": "u2"})
        var record = {"localMsgId": "i1", "from": "u2", "to": "me", "senderName": "Bob", "senderPhoto": "",
                      "chatMode": 0, "chatType": 0, "msgType": 7, "msgState": 2, "msgTime": 1700000000000,
                      "msgId": "i1", "msgContent": "", "isSyncMsg": false, "isReaded": true,
                      "conversationId": "0_me_u2", "isSelfMsg": false, "msgTimeFormatted": "2023-11-14 22:13:20",
                      "isShowMsgTimeFormatted": true, "processValue": 0, "thumbnailFilePath": "",
                      "localFilePath": "/tmp/none/notes.pdf",
                      "msgBody": [{"msgType": 7, "msgContent": {"fileName": "notes.pdf", "fileSize": 2048}}]}
        window.show()
        FansAttentionService.signalMergerMsg([record])
        var body = null
        tryVerify(function() { body = findChild(window.contentItem, "mergeFileBody"); return body !== null })
        var row = body.messageModel
        compare(row.msgBody.count, 1, "the body is a list, not its JSON text")
        compare(body.bodyContent.fileName, "notes.pdf")
        compare(row.seleceted, false)
        compare(row.multipSelected, false)
        compare(findChild(body, "mergeFileName").text, "notes.pdf")
        compare(findChild(body, "mergeSenderLine").text, "Bob  2023-11-14 22:13:20")
        window.close()
    }
}
