import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0

// The context menu of most message bodies: the fixed entry "复制" and the entries the menu script adds.
Menu {
    id: msgMenu

    property bool copyActionEnabled: true
    property alias copyActionMenu: copyActionItem

    signal copyAction()
    signal deleteAction()

    width: 120 * Theme.dp

    MsgContextMenuAction {
        id: copyActionItem
        objectName: "copyActionMenu"
        actionText: "复制"
        enabled: msgMenu.copyActionEnabled
        // A message with nothing to copy shows no "复制".
        visible: enabled
        height: visible ? implicitHeight : 0
        onClicked: msgMenu.copyAction()
    }
}
