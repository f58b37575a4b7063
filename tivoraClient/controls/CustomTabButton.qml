import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0

// A tab whose text and background follow the theme's tab colours.
TabButton {
    id: control

    contentItem: Text {
        textFormat: Text.PlainText
        text: control.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font.pixelSize: Theme.tabBarFontSize * Theme.dp
        color: control.checked ? Theme.tabFontSedColor : (control.hovered ? Theme.tabFontHoverColor : Theme.tabFontColor)
    }

    background: Rectangle {
        color: control.hovered ? Theme.tabBarItemHoverColor : Theme.tabBarItemBgColor
    }
}
