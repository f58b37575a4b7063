import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "../controls"

// The QR-code login panel: a login code to scan with the phone app, refreshed every few minutes and on a click,
// and polled until the phone has scanned it; then the shortcut panel waits for the confirmation.
CustomStackViewItem {
    id: qrcodeLoginPanel
    objectName: "qrcodeLoginPanel"

    property var qrCodeView: null
    property string qrCode: ""

    // The login page's stack view sizes the panel to the page, at every start alike; these are its least sizes.
    implicitWidth: 300 * Theme.dp
    implicitHeight: 375 * Theme.dp

    function showLoading() {
        rectMask.visible = true
        busyIndicator.running = true
        txtNote.text = qsTr("手机Tivora扫码登录")
        txtNote.font.pixelSize = 19 * Theme.dp
    }

    function hiddenLoading() {
        rectMask.visible = false
        busyIndicator.running = false
    }

    function showQRExpired() {
        rectMask.visible = true
        busyIndicator.running = false
        rectRefresh.visible = true
        txtNote.text = qsTr("二维码已失效，点击刷新")
        txtNote.font.pixelSize = 15 * Theme.dp
    }

    // No answer came for a new code: the server cannot be reached, which a click tries again.
    function showServerUnreachable() {
        showQRExpired()
        txtNote.text = qsTr("网络连接异常，点击刷新")
    }

    function hiddenQRExpired() {
        rectMask.visible = false
        rectRefresh.visible = false
    }

    function showImgQRcode(qrcode) {
        hiddenLoading()
        if (qrCodeView) {
            qrCodeView.destroy()
            qrCodeView = null
        }
        // A new view for every code: the view draws its text once.
        qrCodeView = Qt.createQmlObject("import QRCodeView 1.0 ; QRCodeView{ }", imgQRcode, "qrCodeView")
        qrCodeView.objectName = "qrCodeView"
        qrCodeView.width = imgQRcode.width
        qrCodeView.height = imgQRcode.height
        qrCodeView.setText(qrcode)
        imgQRcode.visible = true
        txtNote.text = qsTr("手机Tivora扫码登录")
        txtNote.font.pixelSize = 19 * Theme.dp
    }

    function requestNewQRcode() {
        hiddenQRExpired()
        showLoading()
        // The request waits for its answer, and a panel replaced meanwhile runs no code of its own after it: a
        // failure comes back as a signal, as a code does.
        var bl = QRCodeLoginService.requestNewQRCode()
        console.log("===requestNewQRcode::bl:====", bl)
    }

    Rectangle {
        id: imgQRcode
        objectName: "imgQRcode"
        width: 160 * Theme.dp
        height: 160 * Theme.dp
        anchors.top: parent.top
        anchors.topMargin: 55 * Theme.dp
        anchors.horizontalCenter: parent.horizontalCenter
        color: "#FFFFFF"

        MouseArea {
            anchors.fill: parent
            z: 1
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                console.log("刷新二维码")
                qrcodeLoginPanel.requestNewQRcode()
            }
        }
    }

    Rectangle {
        id: rectMask
        objectName: "rectMask"
        x: imgQRcode.x
        y: imgQRcode.y
        z: 2
        width: imgQRcode.width
        height: imgQRcode.height
        color: "white"
        border.color: "white"
        opacity: 0.8
        visible: false

        CustomizingBusyIndicator {
            id: busyIndicator
            anchors.centerIn: parent
            width: 40
            height: 40
            running: false
            bWidth: 2
            bLength: 6
            bRadius: 6
            bLines: 12
            bOpacity: 1
            bColor: "white"
            bHighlightColor: "#7B756B"
            bBgColor: "white"
        }

        MouseArea {
            id: rectRefresh
            objectName: "rectRefresh"
            anchors.centerIn: parent
            width: 40 * Theme.dp
            height: 40 * Theme.dp
            visible: false
            cursorShape: Qt.PointingHandCursor
            onClicked: qrcodeLoginPanel.requestNewQRcode()

            Image {
                anchors.centerIn: parent
                width: 25 * Theme.dp
                height: 25 * Theme.dp
                source: "qrc:/images/ico_refresh.svg"
            }
        }
    }

    Text {
        id: txtNote
        objectName: "txtNote"
        anchors.top: imgQRcode.bottom
        anchors.topMargin: 30 * Theme.dp
        anchors.horizontalCenter: parent.horizontalCenter
        color: "#070707"
        text: qsTr("手机Tivora扫码登录")
        font.pixelSize: 19 * Theme.dp
    }

    // One code at once, then a fresh code every few minutes.
    Timer {
        id: qrCodeFreshTimer
        interval: 1000
        repeat: true
        triggeredOnStart: true
        onTriggered: qrcodeLoginPanel.requestNewQRcode()
    }

    Timer {
        id: qrCodeLoginTime
        objectName: "qrCodeLoginTime"
        interval: LoginTimings.qrPollIntervalMs
        repeat: true
        running: false
        // The service is called directly and its outcome comes back as a signal: a scan answered while the poll
        // waits replaces and destroys this panel, and no code of the panel may run after that.
        onTriggered: Qt.callLater(QRCodeLoginService.loginQRCode)
    }

    Connections {
        target: QRCodeLoginService
        function onResponseQRCode(qrcode) {
            var text = String(qrcode)
            qrcodeLoginPanel.qrCode = text.substring(text.lastIndexOf("/") + 1)
            qrcodeLoginPanel.showImgQRcode(qrcode)
            qrCodeLoginTime.restart()
        }
        function onQrCodeRequestFailed(unreachable) {
            if (unreachable)
                qrcodeLoginPanel.showServerUnreachable()
            else
                qrcodeLoginPanel.showQRExpired()
        }
        function onQrCodePolled(answered) {
            if (answered)
                qrcodeLoginPanel.hiddenLoading()
            else
                rectRefresh.visible = false
        }
        function onResponseQRScan(jsonObject) {
            console.log("QRCodeLogin scanned by", jsonObject.userName)
            qrCodeLoginTime.stop()
            LoginPanelEvents.toShortcutLoginPanel({
                                                      "jsonObject": jsonObject,
                                                      "isScaning": true,
                                                      "qrCode": qrcodeLoginPanel.qrCode
                                                  })
        }
    }

    Component.onCompleted: {
        qrCodeFreshTimer.interval = LoginTimings.qrRefreshIntervalMs
        qrCodeFreshTimer.start()
    }
    Component.onDestruction: console.log("QRCodeLogin onDestruction")
    StackView.onRemoved: console.log("QRCodeLogin StackView.onRemoved")
    StackView.onDeactivated: console.log("QRCodeLogin StackView.onDeactivated")
}
