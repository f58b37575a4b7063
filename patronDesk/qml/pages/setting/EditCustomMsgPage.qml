import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0

// Edits one of the agent's own quick replies: its category and its text.
DeskDialogFrame {
    id: editCustomMsgPage
    objectName: "editCustomMsgPage"

    title: "编辑自定义消息"
    width: 400 * Theme.dp
    height: 330 * Theme.dp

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
            objectName: "contentArea"
            anchors.fill: parent
            wrapMode: TextEdit.Wrap
            selectByMouse: true
        }
    }
}
