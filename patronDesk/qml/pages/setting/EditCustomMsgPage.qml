import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0

// A quick reply of the agent's own: its category and its text, kept by the customer-service web API; the window
// closes once the service kept it. Opened with the relId of an own text it changes that text, else it adds one.
DeskDialogFrame {
    id: editCustomMsgPage
    objectName: "editCustomMsgPage"

    // The own text edited (0: a new one), its category (numbered from 1) and its words.
    property int relId: 0
    property int categoryId: 1
    property string replyText: ""
    // The answer awaited, so that another window's answer is not taken for this one's.
    property string awaited: ""
    // The text sent.
    property string sentText: ""

    title: "编辑自定义消息"
    width: 400 * Theme.dp
    height: 330 * Theme.dp
    savesItself: true
    // Without an answer, the agent's texts as the service holds them tell whether it kept this one.
    checkOperation: "getCustomQuickReplys"
    checkAsk: CustomerMannager.getCustomQuickReplys
    holdsChange: function (reply) {
        var replies = Array.isArray(reply.data) ? reply.data : []
        for (var i = 0; i < replies.length; ++i) {
            if (String(replies[i].replyContent) === sentText
                    && (relId === 0 || replies[i].relId === relId))
                return true
        }
        return false
    }

    onAccepted: {
        var text = contentArea.text.trim()
        if (text === "") {
            hint = "请输入内容"
            return
        }
        sentText = text
        // The categories are numbered from 1 in the order offered.
        if (relId > 0) {
            awaited = "updateCustomQuickReply"
            CustomerMannager.updateCustomQuickReply(relId, categoryBox.currentIndex + 1, 1, text, 0)
        } else {
            awaited = "addCustomQuickReply"
            CustomerMannager.addCustomQuickReply(categoryBox.currentIndex + 1, text, 0)
        }
    }

    Component.onCompleted: {
        categoryBox.currentIndex = Math.max(0, Math.min(categoryBox.count - 1, categoryId - 1))
        contentArea.text = replyText
    }

    Connections {
        target: CustomerMannager
        function onSigWebReply(operation, code, jsonObject, reason) {
            if (operation !== editCustomMsgPage.awaited)
                return
            editCustomMsgPage.awaited = ""
            if (editCustomMsgPage.saved(code, jsonObject, reason))
                console.log("EditCustomMsgPage: kept")
        }
    }

    Text {
        id: categoryLabel
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.topMargin: 6 * Theme.dp
        text: "分类:"
        color: "#666666"
        font.pixelSize: 13 * Theme.dp
    }

    ComboBox {
        id: categoryBox
        objectName: "categoryBox"
        anchors.left: categoryLabel.right
        anchors.leftMargin: 10 * Theme.dp
        anchors.right: parent.right
        anchors.verticalCenter: categoryLabel.verticalCenter
        model: ["分类一", "分类二", "分类三", "分类四", "分类五"]
    }

    Text {
        id: contentLabel
        anchors.left: parent.left
        anchors.top: categoryBox.bottom
        anchors.topMargin: 16 * Theme.dp
        text: "内容"
        color: "#666666"
        font.pixelSize: 13 * Theme.dp
    }

    Rectangle {
        anchors.top: contentLabel.bottom
        anchors.topMargin: 8 * Theme.dp
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        border.color: "#DEE3EA"
        radius: 3 * Theme.dp

        TextArea {
            id: contentArea
            objectName: "contentArea"
            anchors.fill: parent
            wrapMode: TextEdit.Wrap
            // A quick reply is sent as the words it holds.
            textFormat: TextEdit.PlainText
            selectByMouse: true
        }
    }
}
