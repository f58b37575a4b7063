import QtQuick 2.12
import TivoraUIEvents 1.0

// A section header of the contacts page: its label and an arrow; a click expands or collapses the section.
MouseArea {
    id: root
    objectName: "groupItemText"

    property string txtGroup: ""
    property bool isVisibleBottomLine: false

    signal clickExpanded()
    signal clickUnExpanded()

    height: 36 * Theme.dp
    cursorShape: Qt.PointingHandCursor
    state: "expanded"

    states: [
        State { name: "expanded"; PropertyChanges { target: arrow; source: "qrc:/images/ico_arrow_up.svg" } },
        State { name: "unexpanded"; PropertyChanges { target: arrow; source: "qrc:/images/ico_arrow_down.svg" } }
    ]

    onClicked: {
        if (state === "expanded") {
            state = "unexpanded"
            clickUnExpanded()
        } else {
            state = "expanded"
            clickExpanded()
        }
    }

    Text {
        anchors.left: parent.left
        anchors.leftMargin: 16 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        text: root.txtGroup
        textFormat: Text.PlainText
        color: "#232323"
        font.pixelSize: 13 * Theme.dp
    }

    Image {
        id: arrow
        anchors.right: parent.right
        anchors.rightMargin: 16 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        width: 12 * Theme.dp
        height: 12 * Theme.dp
        sourceSize: Qt.size(width, height)
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: "#EEEEEE"
        visible: root.isVisibleBottomLine
    }
}
