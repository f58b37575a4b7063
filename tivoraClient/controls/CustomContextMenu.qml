import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0

// The client's context menu: white with a light border, items centred and elided, highlighted in blue.
Menu {
    id: contextMenu

    delegate: MenuItem {
        id: menuItem

        implicitHeight: 30 * Theme.dp

        contentItem: Text {
            textFormat: Text.PlainText
            text: menuItem.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            color: menuItem.enabled ? "#070707" : Theme.menuFontSedColor
            font.pixelSize: Theme.menuFontSize * Theme.dp
        }

        background: Rectangle {
            color: menuItem.highlighted ? "#6397FE" : "transparent"
        }
    }

    background: Rectangle {
        implicitWidth: 100 * Theme.dp
        color: "#FFFFFF"
        border.color: "#E7EBF4"
        border.width: 1
    }
}
