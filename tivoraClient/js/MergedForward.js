.import QtQml 2.12 as QtQml
.import "KeptWindows.js" as KeptWindows

// Opens the window of a merged forward. The properties are set in this order so that the chat mode is known
// when the transmit id asks for the bundle. The window is kept until it closes (see KeptWindows.js).

function openWindow(who, chatMode, transmitId, friendId) {
    var component = Qt.createComponent("qrc:/panels/cards/ForwarHistoryMsgWindow.qml")
    var window = component.status === QtQml.Component.Ready ? component.createObject(null, {"title": "聊天记录"}) : null
    if (!window) {
        console.warn(who + ": the merged-forward window could not be created: " + component.errorString())
        return null
    }
    window.chatMode = chatMode
    window.transmitId = transmitId
    window.friendId = friendId
    KeptWindows.keep(window)
    window.show()
    return window
}

// The merged forward's id in a message's content "data".
function transmitIdOf(data) {
    if (!data)
        return 0
    return Number(data["multiMsgId"] !== undefined ? data["multiMsgId"] : (data["transmitId"] || 0))
}

// The first element of a merged message's body. The body is a list: a JavaScript array, or a ListModel once it
// sits in a list model row.
function firstBody(msgBody) {
    if (!msgBody)
        return {}
    if (Array.isArray(msgBody))
        return msgBody.length > 0 && msgBody[0] ? msgBody[0] : {}
    if (typeof msgBody.get === "function")
        return msgBody.count > 0 ? (msgBody.get(0) || {}) : {}
    return {}
}

// The content object of a merged message's body ({} when there is none).
function contentOf(msgBody) {
    var content = firstBody(msgBody).msgContent
    if (typeof content === "string") {
        try {
            content = JSON.parse(content)
        } catch (error) {
            content = {}
        }
    }
    return content && typeof content === "object" ? content : {}
}

function isWebAddress(path) {
    var lower = String(path).toLowerCase()
    return lower.indexOf("http://") === 0 || lower.indexOf("https://") === 0
}

// A picture of a merged message: a web address (a group's bundle shows the stored pictures) as it is, a file of
// the user's folders through the message picture provider, which draws a placeholder while it is missing.
function pictureSource(path) {
    var text = path === undefined || path === null ? "" : String(path)
    if (text === "")
        return ""
    return isWebAddress(text) ? text : "image://syncMessageImage/" + text
}

// A URL for an animation: a web address as it is, a local path as a file URL with its parts encoded.
function animationSource(path) {
    var text = path === undefined || path === null ? "" : String(path)
    if (text === "" || isWebAddress(text))
        return text
    var parts = text.split("/")
    for (var i = 0; i < parts.length; ++i)
        parts[i] = encodeURIComponent(parts[i])
    return "file://" + (text.charAt(0) === "/" ? "" : "/") + parts.join("/")
}

// Each message kind's body unit inside the merged-forward window and the initial properties it is given.
// A unit cannot declare a property named "id"; the link card finds its message through messageModel.
var commonSet = ["messageModel", "chatMode", "chatType", "groupId", "multipSelect"]
var callSet = ["messageModel", "msgContent", "chatMode", "chatType", "groupId", "width", "multipSelect"]
var bodyTable = {
    1: ["MergeTextBody", ["messageModel", "msgState", "chatMode", "chatType", "groupId", "width", "multipSelect"]],
    3: ["MergeLocationBody", ["msgBody", "selfMsg"]],
    5: ["MergeAudioBody", commonSet],
    4: ["MergeImageBody", commonSet],
    14: ["MergeGifBody", commonSet],
    6: ["MergeVedioBody", commonSet],
    7: ["MergeFileBody", commonSet],
    8: ["MergeCmdBody", ["msgContent", "msgState", "msgBody", "width", "groupId", "chatMode", "chatType", "fromId",
                         "toId", "msgId"]],
    9: ["MergeUserCardBody", ["messageModel", "chatMode", "chatType", "groupId"]],
    256: ["MergeUserCardBody", ["messageModel", "chatMode", "chatType", "groupId"]],
    257: ["MergeLinkCardBody", ["messageModel", "chatMode", "chatType"]],
    2: ["MergeFaceBody", ["messageModel", "chatMode", "chatType", "groupId"]],
    11: ["MergeJoinGroupCardBody", commonSet],
    13: ["MergeGroupNoticeBody", commonSet],
    10: ["MergeRetractBody", ["msgContent", "msgState", "msgBody"]],
    12: ["MergeForeignDynBody", ["messageModel", "chatMode", "chatType", "groupId", "width"]],
    15: ["MergeAVChatBody", callSet],
    16: ["MergeMultiMsg", callSet],
    17: ["MergeAVGroupCardBody", callSet]
}

// {url, properties} for a message kind, the properties taken from values; null for a kind without a body.
function bodyLoad(msgType, values) {
    var entry = bodyTable[msgType]
    if (!entry)
        return null
    var properties = {}
    for (var i = 0; i < entry[1].length; ++i)
        properties[entry[1][i]] = values[entry[1][i]]
    return {"url": "qrc:/panels/mergeMsg/" + entry[0] + ".qml", "properties": properties}
}
