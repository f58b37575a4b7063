import QtQuick 2.12
import TivoraUIEvents 1.0
import "qrc:/controls"

// The round progress of a picture, video or file while it is sent or received.
CircleProgressBar {
    objectName: "mediaProgress"
    property bool active: false
    visible: active
    width: 36 * Theme.dp
    height: width
}
