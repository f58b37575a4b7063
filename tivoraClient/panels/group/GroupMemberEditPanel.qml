import QtQuick 2.12
import QtQuick.Window 2.12
import TivoraUIEvents 1.0

// The member-selection panel of group creation and membership changes. This unit holds its interface until
// the group pages join the client.
Window {
    objectName: "groupMemberEditPanel"

    property string itemId: ""
    property string itemName: ""
    property string actionType: "create"

    modality: Qt.ApplicationModal
    flags: Qt.FramelessWindowHint | Qt.Dialog
    width: 600 * Theme.dp
    height: 500 * Theme.dp
}
