import QtQuick 2.12
import QtQuick.Controls 2.12
import QtGraphicalEffects 1.0
import QtQuick.Window 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "../controls"
import "qrc:/js/WindowPlace.js" as WindowPlace

// patronDesk's quick re-login: the stored agent (name, photo) logs in again with the password the desktop's
// secret store remembers (AccountSerivce.loginRemembered). When the store holds none, the agent login form takes
// its place with the login name filled in.
CustomStackViewItem {
    id: shortcutLoginPanel
    objectName: "shortcutLoginPanel"

    property string loginName: ""
    property bool busy: false

    // No size of its own: the login page's stack gives it the whole page, whenever it is pushed.

    function showPhoto(photoUrl) {
        var path = photoUrl ? AppCommon.photoSource(photoUrl) : ""
        if (path !== "")
            imgUserHeader.source = path
    }

    function toUserLogin() {
        var view = shortcutLoginPanel.StackView.view
        if (view)
            view.replace("qrc:/panels/UserLogin.qml", {"loginName": shortcutLoginPanel.loginName})
    }

    function login() {
        lblError.visible = false
        busy = true
        if (!AccountSerivce.loginRemembered()) {
            busy = false
            toUserLogin()
        }
    }

    Item {
        id: imgUserHeaderItem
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
        text: ""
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

        Row {
            anchors.centerIn: parent
            spacing: 10 * Theme.dp

            CustomizingBusyIndicator {
                width: 20
                height: 20
                anchors.verticalCenter: parent.verticalCenter
                visible: shortcutLoginPanel.busy
                running: shortcutLoginPanel.busy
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
                color: "#FFFFFF"
                font.pixelSize: 17 * Theme.dp
                textFormat: Text.PlainText
                text: shortcutLoginPanel.busy ? qsTr("正在登录…") : qsTr("登录")
            }
        }

        MouseArea {
            id: btnLoginArea
            anchors.fill: parent
            hoverEnabled: true
            enabled: !shortcutLoginPanel.busy
            cursorShape: Qt.PointingHandCursor
            onClicked: shortcutLoginPanel.login()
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
            enabled: !shortcutLoginPanel.busy
            cursorShape: Qt.PointingHandCursor
            onClicked: LoginPanelEvents.toQRCodeLoginPanel()
        }
    }

    Text {
        id: lblError
        textFormat: Text.PlainText
        objectName: "lblError"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 5 * Theme.dp
        anchors.left: parent.left
        anchors.leftMargin: 15 * Theme.dp
        width: 270 * Theme.dp
        elide: Text.ElideRight
        color: "#E24141"
        font.pixelSize: 12 * Theme.dp
        visible: false
    }

    ConfirmView {
        id: confirmExitView
        visible: false
        contentText: qsTr("你的账号已被强制退出登录")
    }

    Connections {
        target: AccountSerivce
        function onLoginImServerSuccessed() {
            shortcutLoginPanel.busy = false
            MainWindowEvents.loginWinToMainWin()
        }
        function onLoginImServerFailed(error) {
            shortcutLoginPanel.busy = false
            lblError.text = error
            lblError.visible = true
        }
    }

    Component.onCompleted: {
        var account = AccountSerivce.getLoginAccount()
        loginName = account.loginName || ""
        showPhoto(account.headPhoto)
        txtName.text = account.userName || loginName
        if (AccountSerivce.getForcedOffline())
            WindowPlace.showOver(confirmExitView, shortcutLoginPanel.Window.window)
    }
}
