import QtQuick 2.12
import TivoraUIEvents 1.0

// The heading of one group of the desk's conversation list; a click folds the group open or shut.
Rectangle {
    id: groupHeader

    property string title: ""
    property bool expanded: true

    signal toggled()

    width: parent ? parent.width : 0
    height: 32 * Theme.dp
    color: "#F7F8FA"

    Image {
        id: arrow
        x: 12 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        width: 10 * Theme.dp
        height: 10 * Theme.dp
        source: groupHeader.expanded ? "qrc:/images/ico_arrow_down.svg" : "qrc:/images/ico_triangle_right.svg"
    }

    Text {
        objectName: "groupTitle"
        anchors.left: arrow.right
        anchors.leftMargin: 8 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        text: groupHeader.title
        color: "#666666"
        font.pixelSize: 12 * Theme.dp
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: groupHeader.toggled()
    }
}
