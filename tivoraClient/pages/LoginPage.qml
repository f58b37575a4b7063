import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0

// The login page: the version check, the upgrade panels when a new version waits, then a login panel
// (the stored account's shortcut login, or the QR code when no account is stored).
Rectangle {
    id: loginPage
    objectName: "loginPage"

    color: "#FFFFFF"

    function pushPanel(panelUrl, properties) {
        var component = Qt.createComponent(panelUrl)
        if (component.status === Component.Ready)
            return loginStackView.push(component, properties || {})
        console.error("LoginPage could not load", panelUrl, component.errorString())
        return null
    }

    // What a clearing of the chat history that led here did, and the failed texts the logout could not keep.
    function showClearingNotice() {
        var notice = SettingService.takeNotice()
        var lost = ConversationService.takeLogoutNotice()
        var lines = []
        if (notice.text)
            lines.push(notice.text)
        if (lost !== "")
            lines.push(lost)
        if (lines.length === 0)
            return
        loginNotice.failure = notice.failure === true || lost !== ""
        loginNoticeText.text = lines.join("\n")
        loginNotice.visible = true
    }

    function toLoadLogin() {
        showClearingNotice()
        ClientUpgrade.qml_log("toLoadLogin, start loginStackView")
        var account = AccountSerivce.getLoginAccount()
        var panelUrl = account.userId !== "0" ? "qrc:/panels/ShortcutLogin.qml" : "qrc:/panels/QRCodeLogin.qml"
        console.log("LoginPage panelUrl:", panelUrl)
        var component = Qt.createComponent(panelUrl)
        switch (component.status) {
        case Component.Ready:
            loginStackView.clear()
            loginStackView.push(component)
            ClientUpgrade.qml_log("toLoadLogin, shortcutLogin Ready finished")
            break
        case Component.Null:
            ClientUpgrade.qml_log("toLoadLogin, Null finished")
            break
        case Component.Loading:
            ClientUpgrade.qml_log("toLoadLogin, Loading finished")
            break
        case Component.Error:
            console.error("LoginPage toLoadLogin:", component.errorString())
            ClientUpgrade.qml_log("toLoadLogin, Error finished")
            break
        }
        ClientUpgrade.qml_log("toLoadLogin, finished")
    }

    StackView {
        id: loginStackView
        objectName: "loginStackView"
        anchors.fill: parent
        initialItem: "qrc:/panels/upgrade/CheckVersionPanel.qml"
    }

    Text {
        id: txtNetworkError
        objectName: "loginNetworkError"
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: 12 * Theme.dp
        visible: !AppBackstageEvents.isOnline
        text: "网络断开"
        color: "#FF3E3D"
        font.pixelSize: 12 * Theme.dp
    }

    Connections {
        target: SettingService
        ignoreUnknownSignals: true
        function onClearCacheResult(jsonObject) {
            loginPage.showClearingNotice()
        }
    }

    // Stays until its × is clicked; a failure stands on a red ground.
    Rectangle {
        id: loginNotice
        objectName: "loginNotice"

        property bool failure: false

        visible: false
        z: 30
        anchors.top: parent.top
        anchors.topMargin: 30 * Theme.dp
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(loginNoticeText.implicitWidth + 60 * Theme.dp, parent.width - 20 * Theme.dp)
        height: Math.max(36 * Theme.dp, loginNoticeText.contentHeight + 16 * Theme.dp)
        radius: 4 * Theme.dp
        color: failure ? "#FDECEC" : "#EAF6E5"
        border.color: failure ? "#F5A3A3" : "#A9DA94"

        Text {
            id: loginNoticeText
            objectName: "loginNoticeText"
            anchors.left: parent.left
            anchors.leftMargin: 14 * Theme.dp
            anchors.right: loginNoticeClose.left
            anchors.rightMargin: 10 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: loginNotice.failure ? "#D93026" : "#3B8A1E"
            font.pixelSize: 13 * Theme.dp
        }

        Text {
            id: loginNoticeClose
            objectName: "loginNoticeClose"
            anchors.right: parent.right
            anchors.rightMargin: 12 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            text: "×"
            color: "#999999"
            font.pixelSize: 16 * Theme.dp

            MouseArea {
                anchors.fill: parent
                anchors.margins: -6 * Theme.dp
                cursorShape: Qt.PointingHandCursor
                onClicked: loginNotice.visible = false
            }
        }
    }

    Image {
        id: imgClose
        objectName: "loginClose"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 10 * Theme.dp
        width: 14 * Theme.dp
        height: 14 * Theme.dp
        source: "qrc:/images/ico_close.svg"

        MouseArea {
            anchors.fill: parent
            anchors.margins: -6 * Theme.dp
            cursorShape: Qt.PointingHandCursor
            onClicked: MainWindowEvents.closeMainWindow()
        }
    }

    Connections {
        target: ClientUpgrade
        function onCheckAppVersionResult(jsonObject) {
            console.log("LoginPage onCheckAppVersionResult jsonObject.code:", jsonObject.code)
            if (jsonObject.code === 0 && jsonObject.isHasNewVersion) {
                pushPanel("qrc:/panels/upgrade/ShowNewVersionPanel.qml", {
                              "versionCode": jsonObject.versionCode,
                              "versionName": jsonObject.versionName,
                              "versionInfo": jsonObject.versionInfo,
                              "forcedUpdate": jsonObject.forcedUpdate
                          })
                return
            }
            console.log("onCheckAppVersionResult,jsonObject.code = 0")
            toLoadLogin()
            console.log("onCheckAppVersionResult,toLoadLogin finished")
        }
        function onSkipAppVersionResult() {
            console.log("LoginPage onSkipAppVersionResult")
            toLoadLogin()
        }
        function onToDownloadUpgradePackage(jsonObject) {
            console.log("LoginPage onToDownloadUpgradePackage")
            var panel = pushPanel("qrc:/panels/upgrade/DownloadUpgradePackagePanel.qml", {
                                      "versionCode": jsonObject.versionCode,
                                      "versionName": jsonObject.versionName
                                  })
            // A failed upgrade goes on to the login.
            if (panel)
                panel.goOn.connect(toLoadLogin)
        }
    }

    Connections {
        target: LoginPanelEvents
        function onToQRCodeLoginPanel() {
            loginStackView.clear()
            pushPanel("qrc:/panels/QRCodeLogin.qml")
        }
        function onToShortcutLoginPanel(properties) {
            loginStackView.clear()
            pushPanel("qrc:/panels/ShortcutLogin.qml", properties)
        }
    }
}
