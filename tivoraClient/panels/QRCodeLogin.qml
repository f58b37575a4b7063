import QtQuick 2.12
import TivoraUIEvents 1.0
import "../controls"

// The QR-code login panel. This unit holds its interface until it joins the client.
CustomStackViewItem {
    id: qrcodeLoginPanel
    objectName: "qrcodeLoginPanel"

    property var qrCodeView: null
    property string qrCode: ""

    width: 300 * Theme.dp
    height: 375 * Theme.dp
}
