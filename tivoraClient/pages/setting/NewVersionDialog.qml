import QtQuick 2.12
import QtQuick.Window 2.12
import TivoraUIEvents 1.0

// The dialog that offers a new version and shows its download. This unit holds its interface until the
// upgrade pages join the client.
Window {
    objectName: "newVersionDialog"

    property string versionCode: ""
    property string versionName: ""
    property string versionInfo: ""
    property bool forcedUpdate: false

    modality: Qt.WindowModal
    flags: Qt.FramelessWindowHint | Qt.Dialog
    width: 400 * Theme.dp
    height: 300 * Theme.dp
}
