import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Window 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/controls"
import "qrc:/panels"
import "qrc:/js/WebReply.js" as WebReply

// Adds an agent: the fields are checked in their order and the first fault is shown in the red hint line;
// only a complete form reaches the customer-service web API.
Window {
    id: addCustomerPage
    objectName: "addCustomerPage"

    // The permissions offered, with the role number each sends.
    readonly property var roleValues: [1, 2]
    property bool busy: false

    // The first fault of the form, or "" when it can be sent.
    function checkFields() {
        if (mobileField.text.trim() === "")
            return "手机号不能为空!"
        if (passwordField.text.trim() !== confirmField.text.trim())
            return "密码不一致!"
        if (realNameField.text.trim() === "")
            return "请输入真实姓名!"
        if (accountNameField.text.trim() === "")
            return "请输入客服名称!"
        if (onlineNumberField.text.trim() === "")
            return "请输入最大会客量!"
        return ""
    }

    function submit() {
        var fault = checkFields()
        hintText.text = fault
        if (fault !== "")
            return
        busy = true
        sentAccount = mobileField.text.trim()
        CustomerMannager.addCustomer(mobileField.text.trim(), accountNameField.text.trim(), passwordField.text.trim(),
                                     realNameField.text.trim(), roleValues[roleBox.currentIndex],
                                     parseInt(onlineNumberField.text.trim(), 10))
    }

    title: "新增客服"
    modality: Qt.ApplicationModal
    flags: Qt.FramelessWindowHint | Qt.Dialog
    color: "transparent"
    width: 420 * Theme.dp
    // The form, its hint line and the button below it, each in sight.
    height: title.height + form.height + hintText.height + addButton.height + 100 * Theme.dp

    // The service's words for the last refusal.
    property string refusal: ""

    // The account asked to be added, and why the request got no answer.
    property string sentAccount: ""
    property string unanswered: ""

    Connections {
        target: CustomerMannager
        function onSigWebReply(operation, code, jsonObject, reason) {
            if (operation === "addCustomer")
                addCustomerPage.refusal = WebReply.refusal(code, jsonObject, reason)
        }
        function onSigAddcustome(status) {
            console.log("AddCustomerPage onSigAddcustome status:", status)
            if (status === 1) {
                addCustomerPage.busy = false
                addCustomerPage.close()
            } else if (WebReply.noAnswer(status)) {
                // Nobody knows whether the service added the agent: its list of agents tells.
                addCustomerPage.unanswered = addCustomerPage.refusal
                hintText.text = "添加未获应答（" + addCustomerPage.unanswered + "），正在向客服服务确认…"
                agentCheck.start()
            } else {
                addCustomerPage.busy = false
                hintText.text = "添加失败" + (addCustomerPage.refusal ? "：" + addCustomerPage.refusal : "")
            }
        }
    }

    ServiceRecheck {
        id: agentCheck
        readOperation: "customers"
        ask: CustomerMannager.customers
        onAnswered: {
            var agents = code === 1 && Array.isArray(jsonObject.data) ? jsonObject.data : null
            for (var i = 0; agents && i < agents.length; ++i) {
                if (String(agents[i].accountNo) === addCustomerPage.sentAccount) {
                    agentCheck.stop()
                    addCustomerPage.busy = false
                    console.log("AddCustomerPage: added, as the service's list shows")
                    addCustomerPage.close()
                    return
                }
            }
            if (agentCheck.again())
                return
            addCustomerPage.busy = false
            hintText.text = "添加失败：" + addCustomerPage.unanswered
                            + (agents ? "" : "，也无法向客服服务确认（" + WebReply.refusal(code, jsonObject, reason) + "）")
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 6 * Theme.dp
        color: "#FFFFFF"
        border.color: "#E5E5E5"

        Text {
            id: title
            anchors.left: parent.left
            anchors.leftMargin: 20 * Theme.dp
            anchors.top: parent.top
            anchors.topMargin: 16 * Theme.dp
            text: "新增客服"
            color: "#333333"
            font.pixelSize: 16 * Theme.dp
        }

        Text {
            objectName: "btnClose"
            anchors.right: parent.right
            anchors.rightMargin: 16 * Theme.dp
            anchors.verticalCenter: title.verticalCenter
            text: "×"
            color: "#999999"
            font.pixelSize: 20 * Theme.dp
            MouseArea {
                anchors.fill: parent
                anchors.margins: -4 * Theme.dp
                cursorShape: Qt.PointingHandCursor
                onClicked: addCustomerPage.close()
            }
        }

        Grid {
            id: form
            anchors.top: title.bottom
            anchors.topMargin: 24 * Theme.dp
            anchors.horizontalCenter: parent.horizontalCenter
            columns: 2
            rowSpacing: 12 * Theme.dp
            columnSpacing: 10 * Theme.dp
            verticalItemAlignment: Grid.AlignVCenter

            Text { text: "   手机号："; font.pixelSize: 13 * Theme.dp; color: "#666666" }
            TextField {
                id: mobileField
                objectName: "mobileField"
                width: 240 * Theme.dp
                selectByMouse: true
                validator: RegExpValidator { regExp: /[0-9]{0,20}/ }
            }
            Text { text: "登录密码："; font.pixelSize: 13 * Theme.dp; color: "#666666" }
            TextField {
                id: passwordField
                objectName: "passwordField"
                width: 240 * Theme.dp
                echoMode: TextInput.Password
            }
            Text { text: "密码确认："; font.pixelSize: 13 * Theme.dp; color: "#666666" }
            TextField {
                id: confirmField
                objectName: "confirmField"
                width: 240 * Theme.dp
                echoMode: TextInput.Password
            }
            Text { text: "真实姓名："; font.pixelSize: 13 * Theme.dp; color: "#666666" }
            TextField {
                id: realNameField
                objectName: "realNameField"
                width: 240 * Theme.dp
                selectByMouse: true
            }
            Text { text: "客服权限："; font.pixelSize: 13 * Theme.dp; color: "#666666" }
            ComboBox {
                id: roleBox
                objectName: "roleBox"
                width: 240 * Theme.dp
                model: ["客服", "客服管理员"]
            }
            Text { text: "客服名称："; font.pixelSize: 13 * Theme.dp; color: "#666666" }
            TextField {
                id: accountNameField
                objectName: "accountNameField"
                width: 240 * Theme.dp
                selectByMouse: true
            }
            Text { text: "最大会客量"; font.pixelSize: 13 * Theme.dp; color: "#666666" }
            TextField {
                id: onlineNumberField
                objectName: "onlineNumberField"
                width: 240 * Theme.dp
                text: "10"
                validator: RegExpValidator { regExp: /[0-9]{0,4}/ }
            }
        }

        Text {
            id: hintText
            textFormat: Text.PlainText
            objectName: "hintText"
            anchors.top: form.bottom
            anchors.topMargin: 12 * Theme.dp
            anchors.horizontalCenter: parent.horizontalCenter
            // A line of its own even while empty, so the button below never covers a hint.
            height: 18 * Theme.dp
            verticalAlignment: Text.AlignVCenter
            color: "#FF5858"
            font.pixelSize: 12 * Theme.dp
        }

        FormButton {
            id: addButton
            objectName: "addButton"
            anchors.top: hintText.bottom
            anchors.topMargin: 16 * Theme.dp
            anchors.horizontalCenter: parent.horizontalCenter
            width: 160 * Theme.dp
            height: 34 * Theme.dp
            text: addCustomerPage.busy ? "" : "添加"
            color: "#3D7EFF"
            bgHoverColor: "#5B92FF"
            boderColor: "#3D7EFF"
            hoverBoderColor: "#5B92FF"
            fontColor: "#FFFFFF"
            fontHoverColor: "#FFFFFF"
            enabled: !addCustomerPage.busy
            onClicked: addCustomerPage.submit()

            CustomizingBusyIndicator {
                anchors.centerIn: parent
                width: 22 * Theme.dp
                height: 22 * Theme.dp
                running: addCustomerPage.busy
                visible: addCustomerPage.busy
            }
        }
    }
}
