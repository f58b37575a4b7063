import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0

// The drawer beside a conversation: quick replies, the customer's information and orders, as tabs over a
// stack; it opens on the quick replies.
Rectangle {
    id: quickMenuPage
    objectName: "quickMenuPage"

    property int selectedIndex: 0

    color: "#FFFFFF"

    Component.onCompleted: {
        stackView.clear()
        stackView.push("qrc:/panels/setting/QuickMessagePage.qml")
    }

    Row {
        id: tabs
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        // Clear of the drawer's close button at its top right.
        anchors.rightMargin: 40 * Theme.dp
        height: 40 * Theme.dp

        Repeater {
            model: ["快捷回复", "用户信息", "订单信息"]
            delegate: Item {
                objectName: "tab" + index
                width: tabs.width / 3
                height: tabs.height

                Text {
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: modelData
                    color: quickMenuPage.selectedIndex === index ? "#3D7EFF" : "#666666"
                    font.pixelSize: 13 * Theme.dp
                }

                Rectangle {
                    anchors.bottom: parent.bottom
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 40 * Theme.dp
                    height: 2 * Theme.dp
                    color: "#3D7EFF"
                    visible: quickMenuPage.selectedIndex === index
                }

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: quickMenuPage.selectedIndex = index
                }
            }
        }
    }

    StackView {
        id: stackView
        objectName: "quickMenuStack"
        anchors.top: tabs.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
    }
}
