import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "../panels"

// patronDesk's login page: the version check, the upgrade panels when a new version waits, then a login panel
// (the stored agent's quick re-login, or the agent login form).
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

    // The panel for the stored agent: the agent login form when nobody is stored, the quick re-login when the
    // secret store remembers the agent's password, else the form with the agent's login name filled in.
    function loginPanelFor(account, remembered) {
        if (account.userId === "0")
            return {"url": "qrc:/panels/UserLogin.qml", "properties": {}}
        if (remembered)
            return {"url": "qrc:/panels/ShortcutLogin.qml", "properties": {}}
        // The box shows what is stored: ticked only for an agent the login record keeps.
        var loginName = account.loginName || ""
        return {"url": "qrc:/panels/UserLogin.qml",
                "properties": {"loginName": loginName, "remember": AccountSerivce.isAgentRecorded(loginName)}}
    }

    function toLoadLogin() {
        // What the clearing of the chat history that led here did, and the failed texts the logout could not keep.
        var notice = SettingService.takeNotice()
        var lost = ConversationService.takeLogoutNotice()
        if (notice.text && lost !== "")
            loginNotice.show(notice.text + "\n" + lost, true)
        else if (notice.text)
            loginNotice.show(notice.text, notice.failure)
        else if (lost !== "")
            loginNotice.show(lost, true)
        var account = AccountSerivce.getLoginAccount()
        var panel = loginPanelFor(account, account.userId !== "0" && AccountSerivce.hasRememberedLogin())
        console.log("LoginPage panelUrl:", panel.url)
        loginStackView.clear()
        pushPanel(panel.url, panel.properties)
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

    DeskNotice {
        id: loginNotice
        objectName: "loginNotice"
        seconds: 0
        anchors.top: parent.top
        anchors.topMargin: 6 * Theme.dp
        anchors.horizontalCenter: parent.horizontalCenter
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
        // The desk has no QR code: "switch account" leads to the agent login form.
        function onToQRCodeLoginPanel() {
            loginStackView.clear()
            pushPanel("qrc:/panels/UserLogin.qml")
        }
        function onToShortcutLoginPanel(properties) {
            loginStackView.clear()
            pushPanel("qrc:/panels/ShortcutLogin.qml", properties)
        }
    }
}
