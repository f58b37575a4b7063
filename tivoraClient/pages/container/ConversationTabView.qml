import QtQuick 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0

// The container of the chat page of the open conversation. Until a conversation is open it shows the loading
// panel while the user's data is loaded, then the welcome panel. Opening a conversation replaces the page.
Item {
    id: conversationContainer
    objectName: "conversationTabView"

    property bool initLoaded: AppBackstageEvents.getIsInitLoaded()
    property var containerPage: null
    property string chatPageUrl: "qrc:/pages/ChatPage.qml"

    function clearPages() {
        if (containerPage) {
            containerPage.destroy()
            containerPage = null
        }
    }

    // Creates the chat page of the conversation in args; a page that cannot be created is logged and nothing
    // is shown.
    function loadConversation(args) {
        var key = ConversationService.initItemKey(args.chatMode, args.chatType, String(args.userId))
        var model = ConversationService.getConversationModel(key)
        var properties = {
            "itemKey": key, "chatMode": args.chatMode, "chatType": args.chatType, "friendId": String(args.userId),
            "isMsgTop": args.isMsgTop === true,
            "itemName": String(args.itemName || args.userName || ""),
            "itemPhoto": String(args.itemPhoto || args.userPhoto || ""),
            "isMsgDoNotDisturb": args.isMsgDoNotDisturb === true, "conversationModel": model,
            "isAtMy": args.isAtMy === true
        }
        clearPages()
        var component = Qt.createComponent(chatPageUrl)
        if (component.status === Component.Error) {
            console.warn("createComponent containerPage Error: Component.Error:", component.errorString())
            console.warn("createComponent containerPage Failed")
            return null
        }
        var page = component.createObject(pageHolder, properties)
        if (page === null) {
            console.warn("createComponent containerPage Error: Component.Error:", component.errorString())
            console.warn("createComponent containerPage Failed")
            return null
        }
        page.anchors.fill = pageHolder
        containerPage = page
        return page
    }

    Loader {
        anchors.fill: parent
        active: conversationContainer.containerPage === null
        source: conversationContainer.initLoaded ? "qrc:/panels/WelcomePanel.qml" : "qrc:/panels/InitProgressbarPanel.qml"
    }

    Item {
        id: pageHolder
        anchors.fill: parent
    }

    Connections {
        target: AppBackstageEvents
        function onDataInitOver() {
            conversationContainer.initLoaded = true
        }
    }

    // A conversation chosen in the chat-history search window opens as one chosen in the search results.
    Connections {
        target: ConversationService
        function onSigOpenConversation(args) {
            if (args.chatMode === ChatMode.GROUP)
                GroupService.getGroupInfo(args.userId)
            MainPageEvents.createConversation(args)
        }
    }

    Connections {
        target: MainPageEvents
        function onLoadConversationContainer(args) {
            conversationContainer.loadConversation(args)
        }
        function onClearConversationContainer() {
            conversationContainer.clearPages()
        }
    }
}
