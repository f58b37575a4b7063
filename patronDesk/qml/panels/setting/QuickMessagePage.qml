import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0

// The chat drawer's quick replies: a search over the library and its texts by category; a click puts the
// text into the open conversation's input box.
Rectangle {
    id: quickMessagePage
    objectName: "quickMessagePage"

    // Shows the rows of the full list whose category or text contains the search text.
    function filter(text) {
        replyList.fillMatching(quickMessageModel, quickMessageBufferModel, text)
    }

    color: "#FFFFFF"

    Component.onCompleted: {
        replyList.fillSamples(quickMessageBufferModel, false)
        filter("")
        Qt.callLater(CustomerMannager.getCustomQuickReplys)
    }

    // The agent's own texts, as the service keeps them.
    Connections {
        target: CustomerMannager
        function onSigWebReply(operation, code, jsonObject, reason) {
            if (operation !== "getCustomQuickReplys" || code !== 1 || !Array.isArray(jsonObject.data))
                return
            replyList.fillReplies(quickMessageBufferModel, jsonObject.data, false, {})
            quickMessagePage.filter(searchField.text.trim())
        }
    }

    ListModel { id: quickMessageModel }
    ListModel { id: quickMessageBufferModel }

    TextField {
        id: searchField
        objectName: "searchField"
        anchors.top: parent.top
        anchors.topMargin: 12 * Theme.dp
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 12 * Theme.dp
        placeholderText: "搜索"
        selectByMouse: true
        onTextChanged: quickMessagePage.filter(text.trim())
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
        model: quickMessageModel
        onTextClicked: ConversationService.setQuickReplyBody(msgText)
    }
}
