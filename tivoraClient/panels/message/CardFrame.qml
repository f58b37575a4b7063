import QtQuick 2.12
import TivoraUIEvents 1.0

// The white card of the card messages: a heading, a picture and two lines, a click action.
Rectangle {
    id: card
    objectName: "messageCard"

    property string heading: ""
    property string picture: ""
    property string fallbackPicture: "qrc:/images/ico_default_head.svg"
    property string title: ""
    property string detail: ""
    property bool roundPicture: false
    signal clicked()

    width: 240 * Theme.dp
    height: 96 * Theme.dp
    radius: 4 * Theme.dp
    color: "#FFFFFF"

    Image {
        id: photo
        objectName: "cardPicture"
        x: 10 * Theme.dp
        y: 10 * Theme.dp
        width: 48 * Theme.dp
        height: 48 * Theme.dp
        asynchronous: true
        fillMode: Image.PreserveAspectCrop
        sourceSize: Qt.size(96, 96)
        // A picture that failed to load gives way to the fallback (kept apart from the binding: reading the
        // status in it would bind the source to itself).
        property string failedPicture: ""
        source: card.picture === "" || card.picture === failedPicture ? card.fallbackPicture : card.picture
        onStatusChanged: {
            if (status === Image.Error && card.picture !== "" && source !== card.fallbackPicture)
                failedPicture = card.picture
        }
    }
    Text {
        id: titleText
        objectName: "cardTitle"
        textFormat: Text.PlainText
        anchors.left: photo.right
        anchors.leftMargin: 10 * Theme.dp
        anchors.right: parent.right
        anchors.rightMargin: 10 * Theme.dp
        y: 10 * Theme.dp
        elide: Text.ElideRight
        text: card.title
        font.pixelSize: 14 * Theme.dp
    }
    Text {
        objectName: "cardDetail"
        textFormat: Text.PlainText
        anchors.left: titleText.left
        anchors.right: titleText.right
        anchors.top: titleText.bottom
        anchors.topMargin: 4 * Theme.dp
        maximumLineCount: 2
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        text: card.detail
        color: "#666666"
        font.pixelSize: 12 * Theme.dp
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: headingText.top
        anchors.bottomMargin: 4 * Theme.dp
        height: 1
        color: "#EEEEEE"
    }
    Text {
        id: headingText
        objectName: "cardHeading"
        textFormat: Text.PlainText
        x: 10 * Theme.dp
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 6 * Theme.dp
        text: card.heading
        color: "#999999"
        font.pixelSize: 11 * Theme.dp
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.clicked()
    }
}
