import QtQuick 2.12
import TivoraUIEvents 1.0
import "../controls"

// The login panel of the stored account. This unit holds its interface until it joins the client.
CustomStackViewItem {
    id: shortcutLoginPanel
    objectName: "shortcutLoginPanel"

    property var jsonObject: null
    property bool isScaning: false
    property string loginErrorText: ""
    property string qrCode: ""

    width: 298 * Theme.dp
    height: 375 * Theme.dp
}
