import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "qrc:/js/MsgContextMenuScript.js" as MenuScript
import "../message"

// The right-click menu of a merged picture, video or file: "打开" where it can be opened, "另存为".
MouseArea {
    id: mediaMenu

    property string filePath: ""
    property string msgId: ""
    property int msgType: 0
    property bool openable: true

    function openMenuActionFuntion() { ConversationService.openFile(filePath, "", msgId, msgType) }
    function saveAsMenuActionFuntion() { ConversationService.saveHistoryAsFile(filePath) }

    anchors.fill: parent
    acceptedButtons: Qt.RightButton
    onClicked: {
        MenuScript.clearMenu(menu)
        menu.copyActionEnabled = false
        if (openable)
            MenuScript.addOpenMenuAction(menu, mediaMenu)
        MenuScript.addSaveAsMenuAction(menu, mediaMenu)
        menu.popup(mediaMenu, mouse.x, mouse.y)
    }

    MsgContextMenu {
        id: menu
    }
}
