import QtQuick 2.12
import QtQuick.Controls 2.12
import QtGraphicalEffects 1.0
import TivoraUIEvents 1.0
import TivoraService 1.0
import "../controls"

// The login panel of one account: the stored account, whose login the phone confirms (the shortcut login), or
// the account that has just scanned the QR code. It waits for the confirmation, logs in and shows failures.
CustomStackViewItem {
    id: shortcutLoginPanel
    objectName: "shortcutLoginPanel"

    property var jsonObject: null
    property bool isScaning: false
    property string loginErrorText: ""
    property string qrCode: ""

    // The login page's stack view sizes the panel to the page, at every start alike; these are its least sizes.
    implicitWidth: 298 * Theme.dp
    implicitHeight: 375 * Theme.dp

    // The local file of a photo URL; the default head while there is none.
    function showPhoto(photoUrl) {
        var path = photoUrl ? AppCommon.photoSource(photoUrl) : ""
        if (path !== "")
            imgUserHeader.source = path
    }

    // "登录失败", the cause in red and "重新登录".
    function showLoginFailure(error) {
        loginErrorText = error
        txtName.text = qsTr("登录失败")
        txtName.visible = true
        lblError.visible = true
        txtMidTip.visible = false
        txtChangeAccount.visible = false
        qrCodeLoginRect.visible = false
        btnLogin.enabled = true
        btnLoginText.text = qsTr("重新登录")
        btnLogin.visible = true
    }

    Item {
        id: imgUserHeaderItem
        objectName: "imgUserHeaderItem"
        width: 100 * Theme.dp
        height: 100 * Theme.dp
        anchors.top: parent.top
        anchors.topMargin: 55 * Theme.dp
        anchors.horizontalCenter: parent.horizontalCenter

        Image {
            id: imgUserHeader
            objectName: "imgUserHeader"
            anchors.fill: parent
            source: "qrc:/images/img_head.png"
            visible: false
            onStatusChanged: {
                if (status === Image.Error)
                    source = "qrc:/images/img_head.png"
            }
        }

        Rectangle {
            id: headMask
            anchors.fill: parent
            radius: width / 2
            visible: false
        }

        OpacityMask {
            anchors.fill: parent
            source: imgUserHeader
            maskSource: headMask
        }
    }

    Text {
        id: txtName
        textFormat: Text.PlainText
        objectName: "txtName"
        anchors.bottom: btnLogin.top
        anchors.bottomMargin: 40 * Theme.dp
        anchors.horizontalCenter: parent.horizontalCenter
        color: "#070707"
        font.pixelSize: 15 * Theme.dp
        text: qsTr("Tivora用户")
    }

    Text {
        id: txtMidTip
        objectName: "txtMidTip"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 110 * Theme.dp
        anchors.horizontalCenter: parent.horizontalCenter
        color: "#070707"
        font.pixelSize: 17 * Theme.dp
        text: qsTr("请在手机上确认登录")
        visible: false
    }

    Rectangle {
        id: qrCodeLoginRect
        objectName: "qrCodeLoginRect"
        width: 230 * Theme.dp
        height: 40 * Theme.dp
        z: 1
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 110 * Theme.dp
        anchors.horizontalCenter: parent.horizontalCenter
        color: Theme.btnBgColor
        radius: 6 * Theme.dp
        visible: false

        Row {
            anchors.centerIn: parent
            spacing: 10 * Theme.dp

            CustomizingBusyIndicator {
                width: 20
                height: 20
                anchors.verticalCenter: parent.verticalCenter
                running: qrCodeLoginRect.visible
                bColor: "white"
                bHighlightColor: "#2A2A2A"
                bBgColor: "transparent"
                bWidth: 2
                bLength: 4
                bRadius: 4
                bOpacity: 1
            }

            Text {
                anchors.verticalCenter: parent.verticalCenter
                color: "#ffffff"
                font.pixelSize: 17 * Theme.dp
                text: qsTr("正在登录…")
            }
        }
    }

    Rectangle {
        id: btnLogin
        objectName: "btnLogin"
        width: 230 * Theme.dp
        height: 40 * Theme.dp
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 110 * Theme.dp
        anchors.horizontalCenter: parent.horizontalCenter
        color: Theme.bgColor
        radius: 5
        opacity: btnLoginArea.containsMouse ? 0.8 : 1

        Text {
            id: btnLoginText
            objectName: "btnLoginText"
            anchors.centerIn: parent
            color: "#FFFFFF"
            font.pixelSize: 17 * Theme.dp
            text: qsTr("登录")
            visible: btnLogin.enabled
        }

        MouseArea {
            id: btnLoginArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                qrCodeLoginRect.visible = true
                if (btnLoginText.text === qsTr("重新登录")) {
                    lblError.visible = false
                    LoginPanelEvents.toQRCodeLoginPanel()
                    return
                }
                txtMidTip.visible = true
                btnLogin.visible = false
                txtChangeAccount.text = qsTr("取消登录")
                qrCodeLoginRect.visible = false
                AccountSerivce.pcLogin()
            }
        }
    }

    Text {
        id: txtChangeAccount
        objectName: "txtChangeAccount"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 30
        anchors.horizontalCenter: parent.horizontalCenter
        color: changeAccountArea.containsMouse ? Theme.hoverColor : "#9A9A9A"
        font.pixelSize: 13
        text: qsTr("切换账户")

        MouseArea {
            id: changeAccountArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                if (txtChangeAccount.text === qsTr("取消登录")) {
                    txtChangeAccount.text = qsTr("切换账户")
                    qrCodeLoginTime.stop()
                    txtMidTip.visible = false
                    qrCodeLoginRect.visible = false
                    btnLogin.visible = true
                } else {
                    LoginPanelEvents.toQRCodeLoginPanel()
                }
            }
        }
    }

    Image {
        id: imgNext
        anchors.left: txtChangeAccount.right
        anchors.leftMargin: 4
        anchors.verticalCenter: txtChangeAccount.verticalCenter
        width: 8
        height: 10
        visible: txtChangeAccount.visible
        source: nextArea.containsMouse ? "qrc:/images/ico_next_hover.svg" : "qrc:/images/ico_next.svg"

        MouseArea {
            id: nextArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: LoginPanelEvents.toQRCodeLoginPanel()
        }
    }

    Text {
        id: lblError
        objectName: "lblError"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 5 * Theme.dp
        anchors.left: parent.left
        anchors.leftMargin: 15 * Theme.dp
        width: 270 * Theme.dp
        elide: Text.ElideRight
        color: "red"
        font.pixelSize: 12 * Theme.dp
        textFormat: Text.PlainText
        text: shortcutLoginPanel.loginErrorText
        visible: false
    }

    ConfirmView {
        id: confirmExitView
        objectName: "confirmExitView"
        visible: false
        contentText: qsTr("你的账号已被强制退出登录")
    }

    Timer {
        id: qrCodeLoginTime
        objectName: "qrCodeLoginTime"
        interval: LoginTimings.qrPollIntervalMs
        repeat: true
        running: false
        // Not from inside this handler: a refusal the poll reports replaces this panel, which must not be
        // destroyed while one of its own handlers runs.
        onTriggered: Qt.callLater(QRCodeLoginService.loginQRCode)
    }

    // No confirmation in time: back to the idle state.
    Timer {
        id: exitLoginTime
        interval: LoginTimings.confirmWaitMs
        repeat: true
        running: false
        onTriggered: {
            qrCodeLoginTime.stop()
            txtMidTip.visible = false
            qrCodeLoginRect.visible = false
            btnLogin.visible = true
        }
    }

    Connections {
        target: AccountSerivce
        function onSignalConfirmLogin(qrCode) {
            QRCodeLoginService.setQRCode(qrCode)
            qrCodeLoginTime.restart()
            exitLoginTime.restart()
        }
        function onLoginImServerSuccessed() {
            MainWindowEvents.loginWinToMainWin()
        }
        function onLoginImServerFailed(error) {
            shortcutLoginPanel.showLoginFailure(error)
        }
    }

    Connections {
        target: QRCodeLoginService
        function onResponse_QRConfirm() {
            console.log("QRCodeLoginService onResponse_QRConfirm1")
            txtName.visible = false
            txtMidTip.visible = false
            txtChangeAccount.visible = false
            btnLogin.visible = false
            qrCodeLoginRect.visible = true
            AccountSerivce.loginImServer()
            qrCodeLoginTime.stop()
            exitLoginTime.stop()
        }
        function onResponseQRCancel() {
            qrCodeLoginTime.stop()
            LoginPanelEvents.toQRCodeLoginPanel()
        }
    }

    Component.onCompleted: {
        if (jsonObject !== null && isScaning) {
            shortcutLoginPanel.showPhoto(jsonObject.userPhoto)
            txtName.text = jsonObject.userName || ""
            btnLogin.visible = false
            txtMidTip.visible = true
            txtChangeAccount.text = qsTr("返回扫描二维码")
            QRCodeLoginService.setQRCode(qrCode)
            qrCodeLoginTime.restart()
        } else if (jsonObject === null) {
            var account = AccountSerivce.getLoginAccount()
            if (account.userId !== "") {
                shortcutLoginPanel.showPhoto(account.headPhoto)
                txtName.text = account.userName
            }
        }
        if (AccountSerivce.getForcedOffline())
            confirmExitView.show()
        // A session the engine ended: the page says why, as it says why a login failed.
        var ended = AccountSerivce.getSessionEndReason()
        if (ended !== "")
            showLoginFailure(ended)
    }
    Component.onDestruction: console.log("ShortcutLogin onDestruction")
    // The stack view destroys the panels it made from their components once they are removed.
    StackView.onRemoved: console.log("ShortcutLogin StackView.onRemoved")
    StackView.onDeactivated: console.log("ShortcutLogin StackView.onDeactivated")
}
