import QtQuick 2.12
import QtQuick.Layouts 1.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "../controls"
import "../panels"
import "container"

// The main page: the navigation bar, the list of the chosen module (conversations, contacts,
// notifications, settings or search) and the container that shows what is chosen in it. A mask covers the
// page until the user's data has been loaded after the login.
Rectangle {
    id: mainPage
    objectName: "mainPage"

    property string windowRemark: ""
    // Which list and container each module shows.
    readonly property var moduleIndexes: ({"message": 0, "contacts": 1, "notify": 2, "setting": 3, "search": 4})
    readonly property var containerIndexes: ({"message": 0, "contacts": 1, "notify": 2, "setting": 3, "search": 0})
    readonly property var notifyIndexes: ({"privateMessages": 0, "systemNotify": 1, "privateMessageConversation": 2})
    readonly property var settingIndexes: ({"general": 0, "privacy": 1, "feedback": 2, "GeneralSettingPage": 0,
                                               "PrivacySettingPage": 1, "FeedbackPage": 2})

    color: "#FFFFFF"

    function display(text) {
        tooltipDialog.display(text)
    }

    function switchChatMessages() {
        loadMenu("message")
    }

    function switchContact() {
        loadMenu("contacts")
    }

    function loadMenu(moduleName) {
        if (notifyIndexes[moduleName] !== undefined) {
            console.log("NotifyPage onLoadMenu moduleName 1:", moduleName)
            moduleTabView.currentIndex = moduleIndexes["notify"]
            moduleContainerTabView.currentIndex = containerIndexes["notify"]
            notifyPageTabView.currentIndex = notifyIndexes[moduleName]
            console.log("NotifyPage onLoadMenu moduleName 2:", moduleName)
            return
        }
        if (settingIndexes[moduleName] !== undefined) {
            moduleTabView.currentIndex = moduleIndexes["setting"]
            moduleContainerTabView.currentIndex = containerIndexes["setting"]
            settingPageTabView.currentIndex = settingIndexes[moduleName]
            return
        }
        if (moduleIndexes[moduleName] === undefined) {
            console.warn("MainPage loadMenu: no module", moduleName)
            return
        }
        moduleTabView.currentIndex = moduleIndexes[moduleName]
        moduleContainerTabView.currentIndex = containerIndexes[moduleName]
    }

    Component.onCompleted: console.log("Mainpage onCompleted.")

    NavigationPanel {
        id: navigationPanel
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        onLoadMenu: mainPage.loadMenu(moduleName)
    }

    StackLayout {
        id: moduleTabView
        objectName: "moduleTabView"
        anchors.left: navigationPanel.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 250 * Theme.dp

        Loader { source: "qrc:/pages/ConversationListPage.qml" }
        Loader { source: "qrc:/pages/ContactsListPage.qml" }
        Loader { source: "qrc:/pages/NotifyPage.qml" }
        Loader { source: "qrc:/pages/SettingPage.qml" }
        Loader { source: "qrc:/pages/SearchPage.qml" }
    }

    Rectangle {
        id: separator
        anchors.left: moduleTabView.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: "#E7EBF4"
    }

    Item {
        id: titleBar
        anchors.left: separator.right
        anchors.right: parent.right
        anchors.top: parent.top
        height: 40 * Theme.dp

        Text {
            id: winWindowRemark
            objectName: "winWindowRemark"
            anchors.left: parent.left
            anchors.right: windowButtons.left
            anchors.leftMargin: 20 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            // The open conversation's title, above its chat only: the other modules' pages title themselves.
            visible: moduleContainerTabView.currentIndex === mainPage.containerIndexes["message"]
            text: mainPage.windowRemark
            textFormat: Text.PlainText
            color: "#070707"
            elide: Text.ElideRight
            font.pixelSize: 16 * Theme.dp
        }

        Row {
            id: windowButtons
            anchors.right: parent.right
            anchors.rightMargin: 8 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12 * Theme.dp

            Image {
                id: imgWinMinWindow
                objectName: "imgWinMinWindow"
                width: 14 * Theme.dp
                height: 14 * Theme.dp
                source: "qrc:/images/ico_win_min.svg"
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -4 * Theme.dp
                    onClicked: {
                        console.log("MainPage click min button")
                        MainWindowEvents.minMainWindow()
                    }
                }
            }

            Image {
                id: imgWinMaxWindow
                objectName: "imgWinMaxWindow"
                width: 14 * Theme.dp
                height: 14 * Theme.dp
                source: "qrc:/images/ico_win_max.svg"
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -4 * Theme.dp
                    onClicked: MainWindowEvents.maxMainWindow()
                }
            }

            Image {
                id: imgWinCloseWindow
                objectName: "imgWinCloseWindow"
                width: 14 * Theme.dp
                height: 14 * Theme.dp
                source: "qrc:/images/ico_win_close.svg"
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -4 * Theme.dp
                    onClicked: {
                        MainWindowEvents.closeDrawer()
                        MainWindowEvents.closeMainWindow()
                    }
                }
            }
        }
    }

    StackLayout {
        id: moduleContainerTabView
        objectName: "moduleContainerTabView"
        anchors.left: separator.right
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom

        Loader { source: "qrc:/pages/container/ConversationTabView.qml" }
        Loader { source: "qrc:/pages/container/ContactTabView.qml" }

        StackLayout {
            id: notifyPageTabView
            objectName: "notifyPageTabView"

            Loader { source: "qrc:/pages/notify/PrivateMessagesPage.qml" }
            Loader { source: "qrc:/pages/notify/SystemNotifyPage.qml" }
            Loader { source: "qrc:/pages/container/PrivateMessageConversationTabView.qml" }
        }

        SettingContainerPage {
            id: settingPageTabView
            objectName: "settingPageTabView"
        }
    }

    PopupDialog {
        id: tooltipDialog
        objectName: "tooltipDialog"
        anchors.centerIn: moduleContainerTabView
        z: 10
    }

    // Below the chat's title, apart from the chat's own tips in the middle, and long enough to be read.
    PopupDialog {
        id: storeNotice
        objectName: "storeNotice"
        anchors.horizontalCenter: moduleContainerTabView.horizontalCenter
        anchors.top: moduleContainerTabView.top
        anchors.topMargin: 72 * Theme.dp
        seconds: 5
        z: 10
    }

    Image {
        id: mainMask
        objectName: "mainMask"
        anchors.fill: parent
        z: 20
        fillMode: Image.Pad
        visible: !AppBackstageEvents.getIsInitLoaded()
        source: "qrc:/images/browse/loding.svg"

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onClicked: {
                if (mouse.button === Qt.LeftButton)
                    console.log("mainMask left mouse click")
            }
            onWheel: wheel.accepted = true
        }
    }

    Connections {
        target: MainPageEvents
        function onLoadSubMenu(moduleName) {
            mainPage.loadMenu(moduleName)
        }
        function onCreateConversation(args) {
            if (args.chatType === ChatType.STRANGER)
                mainPage.display("暂不支持陌生人聊天!")
        }
        function onSetWindowRemark(remark) {
            console.log("onSetWindowRemark,title: ", remark)
            mainPage.windowRemark = remark
        }
        function onClearConversationContainer() {
            mainPage.windowRemark = ""
        }
    }

    // Whatever page is open: delivered messages the store could not keep (a full disk), told once per run.
    Connections {
        target: ConversationService
        function onReceivedMessagesNotKept(notice) {
            console.log("MainPage receivedMessagesNotKept")
            storeNotice.display(notice)
        }
    }

    Connections {
        target: AppBackstageEvents
        function onDataInitOver() {
            console.log("conversationContainer onDataInitOver 1")
            mainMask.visible = false
        }
    }
}
