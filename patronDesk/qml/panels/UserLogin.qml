import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "../controls"

// patronDesk's agent login form: login name and password for the customer-service web API, then the engine
// login. "记住账号" keeps the agent for the next start (its password in the desktop's secret store); unticked,
// nothing of the agent is kept.
CustomStackViewItem {
    id: userLoginPanel
    objectName: "userLoginPanel"

    // Filled in when the stored agent's password is not remembered.
    property string loginName: ""
    property bool busy: false
    // As stored: the login page ticks it for an agent the login record keeps.
    property bool remember: false

    // No size of its own: the login page's stack gives it the whole page, whenever it is pushed.

    function login() {
        // The name is trimmed; the password is the agent's as typed, spaces included.
        var name = txtAccount.text.trim()
        var password = txtPassword.text
        if (name === "" || password === "") {
            lblError.text = name === "" ? qsTr("请输入账号") : qsTr("请输入密码")
            lblError.visible = true
            return
        }
        lblError.visible = false
        busy = true
        AccountSerivce.pcLogin(name, password, remember)
    }

    Text {
        id: txtTitle
        anchors.top: parent.top
        anchors.topMargin: 50 * Theme.dp
        anchors.horizontalCenter: parent.horizontalCenter
        color: "#070707"
        font.pixelSize: 20 * Theme.dp
        text: qsTr("客服登录")
    }

    Column {
        id: fields
        anchors.top: txtTitle.bottom
        anchors.topMargin: 36 * Theme.dp
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 14 * Theme.dp

        TextField {
            id: txtAccount
            objectName: "txtAccount"
            width: 230 * Theme.dp
            height: 36 * Theme.dp
            font.pixelSize: 14 * Theme.dp
            placeholderText: qsTr("请输入账号")
            selectByMouse: true
            text: userLoginPanel.loginName
            enabled: !userLoginPanel.busy
            Keys.onReturnPressed: txtPassword.forceActiveFocus()
        }

        TextField {
            id: txtPassword
            objectName: "txtPassword"
            width: 230 * Theme.dp
            height: 36 * Theme.dp
            font.pixelSize: 14 * Theme.dp
            placeholderText: qsTr("请输入密码")
            echoMode: TextInput.Password
            enabled: !userLoginPanel.busy
            Keys.onReturnPressed: userLoginPanel.login()
            Keys.onEnterPressed: userLoginPanel.login()
        }

        // The box and its label take one click together; the click area covers the row from outside it, since
        // an area inside the row would take its width from the row that takes it from its children.
        Item {
            width: rememberRow.width
            height: rememberRow.height

            Row {
                id: rememberRow
                objectName: "rememberRow"
                spacing: 6 * Theme.dp

                Rectangle {
                    id: checkBox
                    objectName: "rememberCheck"
                    width: 14 * Theme.dp
                    height: 14 * Theme.dp
                    radius: 2
                    border.color: "#B3B3B3"
                    color: "transparent"
                    anchors.verticalCenter: parent.verticalCenter

                    Image {
                        anchors.fill: parent
                        visible: userLoginPanel.remember
                        source: "qrc:/images/checkPwd.svg"
                    }
                }

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    color: "#666666"
                    font.pixelSize: 13 * Theme.dp
                    text: qsTr("记住账号")
                }
            }

            MouseArea {
                objectName: "rememberArea"
                anchors.fill: rememberRow
                cursorShape: Qt.PointingHandCursor
                onClicked: userLoginPanel.remember = !userLoginPanel.remember
            }
        }
    }

    Rectangle {
        id: btnLogin
        objectName: "btnLogin"
        width: 230 * Theme.dp
        height: 40 * Theme.dp
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 70 * Theme.dp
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
                visible: userLoginPanel.busy
                running: userLoginPanel.busy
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
                text: qsTr("登录")
            }
        }

        MouseArea {
            id: btnLoginArea
            anchors.fill: parent
            hoverEnabled: true
            enabled: !userLoginPanel.busy
            cursorShape: Qt.PointingHandCursor
            onClicked: userLoginPanel.login()
        }
    }

    Text {
        id: lblError
        textFormat: Text.PlainText
        objectName: "lblError"
        anchors.top: btnLogin.bottom
        anchors.topMargin: 10 * Theme.dp
        anchors.horizontalCenter: parent.horizontalCenter
        width: 230 * Theme.dp
        horizontalAlignment: Text.AlignHCenter
        // A cause with its code takes a second line rather than losing its end.
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        color: "#E24141"
        font.pixelSize: 12 * Theme.dp
        visible: false
    }

    Connections {
        target: AccountSerivce
        function onLoginImServerSuccessed() {
            console.log("userLogin onLoginImServerSuccessed ....")
            userLoginPanel.busy = false
            MainWindowEvents.loginWinToMainWin()
        }
        function onLoginImServerFailed(error) {
            userLoginPanel.busy = false
            // The agent reads that the login failed and why (the service's or the engine's own words).
            lblError.text = error.indexOf(qsTr("登录失败")) === 0 ? error : qsTr("登录失败：") + error
            lblError.visible = true
        }
    }

    Component.onCompleted: {
        if (loginName !== "")
            txtPassword.forceActiveFocus()
        else
            txtAccount.forceActiveFocus()
    }
}
