import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0

// One entry of a message's context menu; `clicked` when it is chosen.
MenuItem {
    id: menuAction

    property string actionText: ""

    text: actionText
    height: 32 * Theme.dp
    font.pixelSize: 13 * Theme.dp
}
