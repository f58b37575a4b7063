import QtQuick 2.12
import QtQuick.Window 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/panels/setting"
import "qrc:/js/WindowPlace.js" as WindowPlace

// The agent's own quick replies, in the drawer: edit a text or the categories, search the library, and put a
// text into the open conversation's input box with a click.
Rectangle {
    id: quickReplySettingPage
    objectName: "quickReplySettingPage"

    // Creates one of the editing windows from its address and shows it when it is ready.
    function openWindow(url) {
        var component = Qt.createComponent(url)
        if (component.status !== Component.Ready) {
            console.warn("QuickReplySettingPage: " + url + " could not be created:", component.errorString())
            return null
        }
        var window = component.createObject(quickReplySettingPage)
        WindowPlace.showOver(window, quickReplySettingPage.Window.window)
        return window
    }

    // Shows the rows whose category or text contains the search text.
    function filter(text) {
        replyList.fillMatching(replyModel, allReplies, text)
    }

    color: "#FFFFFF"

    Component.onCompleted: {
        replyList.fillSamples(allReplies, false)
        filter("")
        Qt.callLater(CustomerMannager.getCustomQuickReplys)
    }

    // The agent's own texts, as the service keeps them (again after one was added).
    Connections {
        target: CustomerMannager
        function onSigWebReply(operation, code, jsonObject) {
            if (operation === "addCustomQuickReply" && code === 1) {
                CustomerMannager.getCustomQuickReplys()
                return
            }
            if (operation !== "getCustomQuickReplys" || code !== 1 || !Array.isArray(jsonObject.data))
                return
            replyList.fillReplies(allReplies, jsonObject.data, false, {})
            quickReplySettingPage.filter(searchField.text.trim())
        }
    }

    ListModel { id: allReplies }

    ListModel { id: replyModel }

    Text {
        id: header
        anchors.left: parent.left
        anchors.leftMargin: 16 * Theme.dp
        anchors.top: parent.top
        anchors.topMargin: 16 * Theme.dp
        text: "我的快捷回复"
        color: "#333333"
        font.pixelSize: 15 * Theme.dp
    }

    // Clear of the drawer's close button at its top right.
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 48 * Theme.dp
        anchors.verticalCenter: header.verticalCenter
        spacing: 12 * Theme.dp

        Image {
            objectName: "btnEditMessage"
            width: 16 * Theme.dp
            height: 16 * Theme.dp
            source: "qrc:/images/ico_editor.svg"
            MouseArea {
                anchors.fill: parent
                anchors.margins: -4 * Theme.dp
                cursorShape: Qt.PointingHandCursor
                onClicked: quickReplySettingPage.openWindow("qrc:/pages/setting/EditCustomMsgPage.qml")
            }
        }

        Image {
            objectName: "btnEditCategory"
            width: 16 * Theme.dp
            height: 16 * Theme.dp
            source: "qrc:/images/ico_quick_setting.svg"
            MouseArea {
                anchors.fill: parent
                anchors.margins: -4 * Theme.dp
                cursorShape: Qt.PointingHandCursor
                onClicked: quickReplySettingPage.openWindow("qrc:/pages/setting/EidtCategoryPage.qml")
            }
        }
    }

    TextField {
        id: searchField
        anchors.top: header.bottom
        anchors.topMargin: 12 * Theme.dp
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 12 * Theme.dp
        placeholderText: "搜索"
        selectByMouse: true
        onTextChanged: quickReplySettingPage.filter(text.trim())
    }

    Text {
        id: heading
        anchors.top: searchField.bottom
        anchors.topMargin: 12 * Theme.dp
        anchors.left: parent.left
        anchors.leftMargin: 14 * Theme.dp
        text: "快捷消息库"
        color: "#333333"
        font.pixelSize: 14 * Theme.dp
    }

    QuickReplyList {
        id: replyList
        anchors.top: heading.bottom
        anchors.topMargin: 8 * Theme.dp
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        model: replyModel
        onTextClicked: ConversationService.setQuickReplyBody(msgText)
    }
}
