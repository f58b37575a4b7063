import QtQuick 2.12
import QtQuick.Window 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/controls"
import "qrc:/panels"
import "qrc:/js/WebReply.js" as WebReply
import "qrc:/js/WindowPlace.js" as WindowPlace

// The desk's agents as a table: name (with its edit icon), full name, status, role, conversations,
// password and whether the account is in use. New agents are added in a window of their own. The sample rows
// stand until the customer-service web API lists its agents (when the page shows, after 刷新 and after an agent
// was added); a list it could not give is said.
Rectangle {
    id: customerMannagerPage
    objectName: "customerMannagerPage"

    readonly property var columnTitles: ["客服名称", "真实姓名", "状态", "权限", "最大会客量", "密码", "有效性"]
    readonly property var statusTexts: ["未登录", "在线", "忙碌"]
    readonly property var statusColors: ["#999999", "#60CB3F", "#EACA26"]
    readonly property var roleTexts: ["客服成员", "主管", "系统管理员"]

    function openAddCustomer() {
        var component = Qt.createComponent("qrc:/pages/setting/AddCustomerPage.qml")
        if (component.status !== Component.Ready) {
            console.warn("CustomerMannagerPage: AddCustomerPage could not be created:", component.errorString())
            return
        }
        WindowPlace.showOver(component.createObject(customerMannagerPage), customerMannagerPage.Window.window)
    }

    // Rows from the service's agents ([{"accountName", "realName", "status", "roleId", "onlineNum",
    // "effective"}]); the password is never sent back, its field stays masked.
    function showAgents(agents) {
        customerModel.clear()
        for (var i = 0; i < agents.length; ++i) {
            var agent = agents[i]
            var status = Number(agent.status || 0)
            customerModel.append({"userName": String(agent.accountName || ""),
                                  "realName": String(agent.realName || ""),
                                  "status": status >= 0 && status <= 2 ? status : 0,
                                  "role": Math.max(0, Math.min(2, Number(agent.roleId || 1) - 1)),
                                  "conversationNum": agent.onlineNum === undefined ? -1 : Number(agent.onlineNum),
                                  "password": "********", "effective": agent.effective !== 0})
        }
        console.log("CustomerMannagerPage agents:", customerModel.count)
    }

    function refresh() {
        Qt.callLater(CustomerMannager.customers)
    }

    color: "#FFFFFF"

    onVisibleChanged: {
        if (visible)
            refresh()
    }

    Connections {
        target: CustomerMannager
        function onSigWebReply(operation, code, jsonObject, reason) {
            if (operation !== "customers")
                return
            if (code === 1 && Array.isArray(jsonObject.data)) {
                customerMannagerPage.showAgents(jsonObject.data)
                return
            }
            membersNotice.show("未能获取客服成员：" + WebReply.refusal(code, jsonObject, reason), true)
        }
        function onSigAddcustome(status) {
            if (status === 1)
                customerMannagerPage.refresh()
        }
    }

    DeskNotice {
        id: membersNotice
        objectName: "membersNotice"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20 * Theme.dp
    }

    Component.onCompleted: {
        for (var i = 1; i <= 12; ++i) {
            customerModel.append({"userName": "客服" + i, "realName": "姓名" + i, "status": i % 3, "role": i % 3,
                                  "conversationNum": i % 4 === 0 ? -1 : 10, "password": "********",
                                  "effective": i % 5 !== 0})
        }
    }

    ListModel { id: customerModel }

    Text {
        id: header
        anchors.left: parent.left
        anchors.leftMargin: 20 * Theme.dp
        anchors.top: parent.top
        anchors.topMargin: 16 * Theme.dp
        text: "客服成员管理"
        color: "#333333"
        font.pixelSize: 15 * Theme.dp
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 20 * Theme.dp
        anchors.verticalCenter: header.verticalCenter
        spacing: 10 * Theme.dp

        FormButton {
            objectName: "btnAddCustomer"
            width: 110 * Theme.dp
            height: 28 * Theme.dp
            text: "新增客服成员"
            onClicked: customerMannagerPage.openAddCustomer()
        }

        FormButton {
            objectName: "btnRefresh"
            width: 60 * Theme.dp
            height: 28 * Theme.dp
            text: "刷新"
            onClicked: customerMannagerPage.refresh()
        }
    }

    Row {
        id: titles
        anchors.top: header.bottom
        anchors.topMargin: 16 * Theme.dp
        anchors.left: parent.left
        anchors.leftMargin: 20 * Theme.dp
        anchors.right: parent.right
        anchors.rightMargin: 20 * Theme.dp
        height: 32 * Theme.dp

        Repeater {
            model: customerMannagerPage.columnTitles
            delegate: Text {
                width: titles.width / customerMannagerPage.columnTitles.length
                height: titles.height
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
                text: modelData
                color: "#999999"
                font.pixelSize: 12 * Theme.dp
            }
        }
    }

    ListView {
        objectName: "customerTable"
        anchors.top: titles.bottom
        anchors.left: titles.left
        anchors.right: titles.right
        anchors.bottom: parent.bottom
        clip: true
        model: customerModel
        ScrollBar.vertical: ScrollBar {}

        delegate: Row {
            readonly property real cell: width / 7
            width: ListView.view.width
            height: 40 * Theme.dp

            Item {
                width: cell
                height: parent.height
                Text {
                    id: nameText
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: model.userName
                    color: "#333333"
                    font.pixelSize: 13 * Theme.dp
                }
                Image {
                    anchors.left: nameText.right
                    anchors.leftMargin: 6 * Theme.dp
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14 * Theme.dp
                    height: 14 * Theme.dp
                    source: "qrc:/images/ico_editor.svg"
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: customerMannagerPage.openAddCustomer()
                    }
                }
            }
            Text {
                width: cell
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
                text: model.realName
                color: "#333333"
                font.pixelSize: 13 * Theme.dp
            }
            Text {
                width: cell
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
                text: customerMannagerPage.statusTexts[model.status]
                color: customerMannagerPage.statusColors[model.status]
                font.pixelSize: 13 * Theme.dp
            }
            Text {
                width: cell
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
                text: customerMannagerPage.roleTexts[model.role]
                color: "#333333"
                font.pixelSize: 13 * Theme.dp
            }
            Text {
                width: cell
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
                text: model.conversationNum < 0 ? "-" : model.conversationNum
                color: "#333333"
                font.pixelSize: 13 * Theme.dp
            }
            Item {
                width: cell
                height: parent.height
                TextInput {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 8 * Theme.dp
                    readOnly: true
                    echoMode: TextInput.Password
                    text: model.password
                    font.pixelSize: 13 * Theme.dp
                }
            }
            Text {
                width: cell
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
                text: model.effective ? "启用" : "停用"
                color: model.effective ? "#333333" : "#999999"
                font.pixelSize: 13 * Theme.dp
            }
        }
    }
}
