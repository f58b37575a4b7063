// Opens the window of a merged forward. The properties are set in this order so that the chat mode is known
// when the transmit id asks for the bundle.

function openWindow(who, chatMode, transmitId, friendId) {
    var component = Qt.createComponent("qrc:/panels/cards/ForwarHistoryMsgWindow.qml")
    var window = component.status === Component.Ready ? component.createObject(null, {"title": "聊天记录"}) : null
    if (!window) {
        console.warn(who + ": the merged-forward window could not be created: " + component.errorString())
        return null
    }
    window.chatMode = chatMode
    window.transmitId = transmitId
    window.friendId = friendId
    window.show()
    return window
}

// The merged forward's id in a message's content "data".
function transmitIdOf(data) {
    if (!data)
        return 0
    return Number(data["multiMsgId"] !== undefined ? data["multiMsgId"] : (data["transmitId"] || 0))
}
