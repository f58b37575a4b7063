import QtQuick 2.12
import TivoraUIEvents 1.0

// A notice the agent reads before it goes: what a control did, or why it could not. show() puts a text up; it stays
// `seconds` (0: until its × is clicked), and a failure stands on a red ground.
Rectangle {
    id: deskNotice

    property int seconds: 6
    property bool failure: false
    property alias text: noticeText.text

    function show(message, isFailure) {
        console.log("DeskNotice:", message)
        noticeText.text = message
        failure = isFailure === true
        visible = true
        if (seconds > 0)
            hideTimer.restart()
    }

    function hide() {
        hideTimer.stop()
        visible = false
    }

    visible: false
    z: 30
    radius: 4 * Theme.dp
    color: failure ? "#FDECEC" : "#EAF6E5"
    border.color: failure ? "#F5A3A3" : "#A9DA94"
    // As wide as the text on one line, wrapped when the place is narrower (the text's own implicit width follows
    // its wrapping, and would loop).
    width: Math.min(oneLine.advanceWidth + 60 * Theme.dp, parent ? parent.width - 20 * Theme.dp : 600)
    height: Math.max(36 * Theme.dp, noticeText.contentHeight + 16 * Theme.dp)

    TextMetrics {
        id: oneLine
        font: noticeText.font
        text: noticeText.text
    }

    Timer {
        id: hideTimer
        interval: deskNotice.seconds * 1000
        onTriggered: deskNotice.visible = false
    }

    Text {
        id: noticeText
        objectName: "deskNoticeText"
        anchors.left: parent.left
        anchors.leftMargin: 14 * Theme.dp
        anchors.right: closeMark.left
        anchors.rightMargin: 10 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        color: deskNotice.failure ? "#D93026" : "#3B8A1E"
        font.pixelSize: 13 * Theme.dp
    }

    Text {
        id: closeMark
        objectName: "deskNoticeClose"
        anchors.right: parent.right
        anchors.rightMargin: 12 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        text: "×"
        color: "#999999"
        font.pixelSize: 16 * Theme.dp

        MouseArea {
            anchors.fill: parent
            anchors.margins: -6 * Theme.dp
            cursorShape: Qt.PointingHandCursor
            onClicked: deskNotice.hide()
        }
    }
}
