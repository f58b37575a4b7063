import QtQuick 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/panels/setting"

// The standard quick-reply library of the settings: its texts by category, each with an add button; "编辑"
// opens the agent's own quick replies in the drawer.
Rectangle {
    id: quickReplyPage
    objectName: "quickReplyPage"

    color: "#FFFFFF"

    Component.onCompleted: {
        console.log("======QuickReplyPage::onCompleted=======")
        CustomerMannager.getNormCategorys()
        replyList.fillSamples(replyModel, true)
    }

    ListModel {
        id: replyModel
    }

    Text {
        id: header
        anchors.left: parent.left
        anchors.leftMargin: 20 * Theme.dp
        anchors.top: parent.top
        anchors.topMargin: 16 * Theme.dp
        text: "标准快捷回复语库"
        color: "#333333"
        font.pixelSize: 15 * Theme.dp
    }

    Text {
        objectName: "btnEdit"
        anchors.right: parent.right
        anchors.rightMargin: 20 * Theme.dp
        anchors.verticalCenter: header.verticalCenter
        text: "编辑"
        color: "#3D7EFF"
        font.pixelSize: 13 * Theme.dp
        MouseArea {
            anchors.fill: parent
            anchors.margins: -4 * Theme.dp
            cursorShape: Qt.PointingHandCursor
            onClicked: MainWindowEvents.openDrawer("qrc:/pages/setting/QuickReplySettingPage.qml", {})
        }
    }

    QuickReplyList {
        id: replyList
        anchors.top: header.bottom
        anchors.topMargin: 14 * Theme.dp
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        model: replyModel
        showAddButtons: true
        onAddClicked: replyModel.setProperty(row, "added", true)
    }
}
