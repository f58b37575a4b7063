import QtQuick 2.12
import QtQuick.Window 2.12
import TivoraUIEvents 1.0

// The dialog that sends a friend application. This unit holds its interface until the contact pages join
// the client.
Window {
    objectName: "addFriendDialog"

    property string friendId: ""
    property string friendName: ""
    property string friendPhoto: ""
    property string friendRemark: ""
    property string text: ""

    signal ok()
    signal cancel()

    modality: Qt.WindowModal
    flags: Qt.FramelessWindowHint | Qt.Dialog
    width: 400 * Theme.dp
    height: 300 * Theme.dp
}
