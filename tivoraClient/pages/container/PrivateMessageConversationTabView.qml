import QtQuick 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0

// The container of the chat page of an open private-message conversation.
Item {
    id: privateContainer
    objectName: "privateMessageConversationTabView"

    property var containerPage: null
    property string chatPageUrl: "qrc:/pages/ChatPage.qml"

    function clearPages() {
        if (containerPage) {
            containerPage.destroy()
            containerPage = null
        }
    }

    function loadConversation(args) {
        var key = ConversationService.initItemKey(args.chatMode, args.chatType, String(args.userId))
        clearPages()
        var component = Qt.createComponent(chatPageUrl)
        var page = component.status === Component.Ready
                ? component.createObject(privateContainer, {"itemKey": key, "chatMode": args.chatMode,
                                                            "chatType": args.chatType,
                                                            "friendId": String(args.userId)})
                : null
        if (page === null) {
            console.log("createComponent containerPage Error: Component.Error:", component.errorString())
            console.log("createComponent containerPage Failed")
            return null
        }
        page.anchors.fill = privateContainer
        containerPage = page
        return page
    }

    Rectangle {
        anchors.fill: parent
        visible: privateContainer.containerPage === null
        color: "#F8FAF9"
    }

    Connections {
        target: MainPageEvents
        function onLoadPrivateMessageConversationContainer(args) {
            privateContainer.loadConversation(args)
        }
        function onClearPrivateMessageConversationContainer() {
            privateContainer.clearPages()
        }
    }
}
