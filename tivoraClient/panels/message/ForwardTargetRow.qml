import QtQuick 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "qrc:/js/PhotoSource.js" as PhotoSource

// One possible target in the forward dialog: photo, name and a tick; `toggled` on a click.
Rectangle {
    id: targetRow
    objectName: "forwardTarget"

    property string name: ""
    property string photo: ""
    property bool checked: false

    signal toggled()

    height: 48 * Theme.dp
    color: rowArea.containsMouse ? "#F0F3F7" : "transparent"

    Image {
        id: tick
        x: 16 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        width: 18 * Theme.dp
        height: width
        sourceSize: Qt.size(width, height)
        source: targetRow.checked ? "qrc:/images/ico_list_select_nor.svg" : "qrc:/images/ico_list_nor.svg"
    }

    Image {
        id: photoImage
        anchors.left: tick.right
        anchors.leftMargin: 10 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        width: 32 * Theme.dp
        height: width
        sourceSize: Qt.size(width, height)
        // A group made here has its picture as a key on the file server, a person a web address.
        source: PhotoSource.personPhotoSource(targetRow.photo, function (key) { return AppCommon.photoSource(key) })
                || PhotoSource.defaultHeadPerson
        onStatusChanged: {
            if (status === Image.Error)
                source = PhotoSource.defaultHeadPerson
        }
    }

    Text {
        anchors.left: photoImage.right
        anchors.leftMargin: 8 * Theme.dp
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: targetRow.name
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 13 * Theme.dp
        color: "#333333"
    }

    MouseArea {
        id: rowArea
        anchors.fill: parent
        hoverEnabled: true
        onClicked: targetRow.toggled()
    }
}
