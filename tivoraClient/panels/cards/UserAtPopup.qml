import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0

// The small popup beside a group member's avatar: "@" and the name; a click asks the open chat page to insert
// a mention of the member.
Popup {
    id: userAtPopup
    objectName: "userAtPopup"

    property string userId: ""
    property string userName: ""

    width: Math.min(atText.implicitWidth + 24 * Theme.dp, 220 * Theme.dp)
    height: 32 * Theme.dp
    padding: 0
    background: Rectangle {
        color: mouseArea.containsMouse ? "#F0F3F7" : "#FFFFFF"
        border.color: "#E5E8EC"
        radius: 4 * Theme.dp
    }

    contentItem: Item {
        Text {
            id: atText
            anchors.fill: parent
            anchors.leftMargin: 12 * Theme.dp
            anchors.rightMargin: 12 * Theme.dp
            verticalAlignment: Text.AlignVCenter
            text: "@" + userAtPopup.userName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 13 * Theme.dp
            color: "#333333"
        }

        MouseArea {
            id: mouseArea
            objectName: "userAtPopupArea"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                console.log("UserAtPopup::createAtInfo userId:", userAtPopup.userId)
                MainPageEvents.createAtInfo(userAtPopup.userName, userAtPopup.userId)
                userAtPopup.close()
            }
        }
    }
}
