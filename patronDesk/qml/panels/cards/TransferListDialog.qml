import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Window 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "qrc:/js/PhotoSource.js" as PhotoSource
import "qrc:/controls"
import "qrc:/js/WebReply.js" as WebReply

// The agents online, to whom the open conversation can be handed: asked for when the window shows, searched
// by name; "确定" reports the chosen agent. The agent himself is not offered. (The client's card chooser is
// panels/cards/SelectCardDialog.qml; this is the desk's own window, under a name of its own.)
Window {
    id: transferDialog
    objectName: "transferListDialog"

    property string itemKey: ""
    property int chatMode: 0
    property int chatType: 0
    property string itemId: ""
    property string userId: ""
    property string keyword: ""
    property bool loading: false
    property int refreshDelayMs: 100
    // What the service said to the last request for the agents online ({"code", "message"}), and why the list is
    // empty or "确定" did nothing ("" when there is nothing to say).
    property var lastReply: ({"code": 1})
    property string hint: ""

    signal sigOk(string userId)
    signal sigCancel()

    // Rows from the agent list of a reply: {"data": [{"accountName", "serviceId", "photo"}]}, without the agent
    // himself (a conversation is not handed to the one who holds it).
    function showAgents(jsonObject) {
        loading = false
        customerModel.clear()
        var agents = jsonObject && jsonObject.data ? jsonObject.data : []
        var self = AccountSerivce.getLoginUserId()
        for (var i = 0; i < agents.length; ++i) {
            var customerObject = agents[i]
            if (String(customerObject.serviceId) === self)
                continue
            console.log("====customerObject=== serviceId", customerObject.serviceId)
            var name = String(customerObject.accountName || "")
            customerModel.append({"userName": name, "userId": String(customerObject.serviceId),
                                  "userPhoto": String(customerObject.photo || ""),
                                  "pinyinCode": CustomerMannager.pinyinCode(name)})
        }
        if (userId !== "" && !hasAgent(userId))
            userId = ""
        hint = emptyReason()
    }

    // Why no agent is offered: the service's failure, the search, or nobody else online.
    function emptyReason() {
        if (customerModel.count > 0)
            return ""
        if (lastReply.code !== 1)
            return "无法获取在线客服：" + WebReply.refusal(lastReply.code, lastReply, lastReply.reason)
        if (keyword !== "")
            return "没有名字含“" + keyword + "”的在线客服"
        return "当前没有其他在线客服"
    }

    function hasAgent(id) {
        for (var i = 0; i < customerModel.count; ++i) {
            if (customerModel.get(i).userId === id)
                return true
        }
        return false
    }

    function refresh() {
        loading = true
        refreshTimer.restart()
    }

    function accept() {
        if (userId === "") {
            hint = customerModel.count > 0 ? "请选择要转移的客服" : emptyReason()
            return
        }
        hint = ""
        transferDialog.sigOk(userId)
    }

    flags: Qt.FramelessWindowHint | Qt.Dialog
    modality: Qt.WindowModal
    color: "transparent"
    title: "会话转移列表"
    width: 360 * Theme.dp
    height: 520 * Theme.dp

    onVisibleChanged: {
        if (visible)
            refresh()
    }

    Timer {
        id: refreshTimer
        interval: transferDialog.refreshDelayMs
        repeat: false
        onTriggered: CustomerMannager.getCustomerList()
    }

    Connections {
        target: CustomerMannager
        function onSigWebReply(operation, code, jsonObject, reason) {
            if (operation === "getCustomerList")
                transferDialog.lastReply = {"code": code, "message": jsonObject.message || "", "reason": reason}
        }
        function onSigCustomList(jsonObject) {
            transferDialog.showAgents(jsonObject)
        }
    }

    ListModel {
        id: customerModel
        objectName: "customerModel"
    }

    Rectangle {
        anchors.fill: parent
        radius: 6 * Theme.dp
        color: "#FFFFFF"
        border.color: "#E5E5E5"

        Text {
            id: titleText
            x: 20 * Theme.dp
            y: 14 * Theme.dp
            text: "会话转移列表"
            font.pixelSize: 15 * Theme.dp
            color: "#333333"
        }

        TextField {
            id: searchField
            objectName: "searchField"
            anchors.top: titleText.bottom
            anchors.topMargin: 12 * Theme.dp
            x: 16 * Theme.dp
            width: parent.width - 32 * Theme.dp
            placeholderText: "搜索"
            selectByMouse: true
            onTextChanged: {
                transferDialog.keyword = text
                CustomerMannager.searchCustomer(text)
            }
        }

        Text {
            id: heading
            anchors.top: searchField.bottom
            anchors.topMargin: 12 * Theme.dp
            x: 20 * Theme.dp
            text: "当前在线客服"
            color: "#999999"
            font.pixelSize: 12 * Theme.dp
        }

        Image {
            objectName: "btnRefresh"
            anchors.right: parent.right
            anchors.rightMargin: 20 * Theme.dp
            anchors.verticalCenter: heading.verticalCenter
            width: 14 * Theme.dp
            height: 14 * Theme.dp
            source: "qrc:/images/ico_refresh.svg"
            MouseArea {
                anchors.fill: parent
                anchors.margins: -4 * Theme.dp
                cursorShape: Qt.PointingHandCursor
                onClicked: transferDialog.refresh()
            }
        }

        ListView {
            id: customerList
            objectName: "customerList"
            anchors.top: heading.bottom
            anchors.topMargin: 8 * Theme.dp
            anchors.bottom: buttons.top
            anchors.bottomMargin: 10 * Theme.dp
            x: 10 * Theme.dp
            width: parent.width - 20 * Theme.dp
            clip: true
            model: customerModel
            section.property: "pinyinCode"
            section.criteria: ViewSection.FirstCharacter
            section.delegate: Text {
                x: 10 * Theme.dp
                height: 24 * Theme.dp
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
                text: section
                color: "#999999"
                font.pixelSize: 12 * Theme.dp
            }
            delegate: Rectangle {
                objectName: "agent_" + model.userId
                width: customerList.width
                height: 48 * Theme.dp
                color: rowMouse.containsMouse ? "#F4F6F9" : "#FFFFFF"

                Image {
                    id: radio
                    anchors.left: parent.left
                    anchors.leftMargin: 10 * Theme.dp
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16 * Theme.dp
                    height: 16 * Theme.dp
                    source: transferDialog.userId === model.userId ? "qrc:/images/ico_list_select_nor.svg"
                                                                   : "qrc:/images/ico_list_nor.svg"
                }

                RoundImage {
                    id: photo
                    anchors.left: radio.right
                    anchors.leftMargin: 10 * Theme.dp
                    anchors.verticalCenter: parent.verticalCenter
                    width: 32 * Theme.dp
                    height: 32 * Theme.dp
                    source: PhotoSource.webImageSource(model.userPhoto, "")
                }

                Text {
                    anchors.left: photo.right
                    anchors.leftMargin: 10 * Theme.dp
                    anchors.verticalCenter: parent.verticalCenter
                    text: model.userName
                    textFormat: Text.PlainText
                    color: "#333333"
                    font.pixelSize: 13 * Theme.dp
                }

                MouseArea {
                    id: rowMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        transferDialog.userId = model.userId
                        transferDialog.hint = ""
                    }
                }
            }
        }

        Text {
            objectName: "emptyReason"
            anchors.centerIn: customerList
            width: customerList.width - 40 * Theme.dp
            visible: !transferDialog.loading && customerModel.count === 0 && transferDialog.hint !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: transferDialog.hint
            color: "#999999"
            font.pixelSize: 13 * Theme.dp
        }

        Text {
            objectName: "choiceHint"
            anchors.left: parent.left
            anchors.leftMargin: 20 * Theme.dp
            anchors.right: buttons.left
            anchors.rightMargin: 8 * Theme.dp
            anchors.verticalCenter: buttons.verticalCenter
            visible: customerModel.count > 0 && transferDialog.hint !== ""
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: transferDialog.hint
            color: "#FF5858"
            font.pixelSize: 12 * Theme.dp
        }

        CustomizingBusyIndicator {
            anchors.centerIn: customerList
            width: 30 * Theme.dp
            height: 30 * Theme.dp
            running: transferDialog.loading
            visible: transferDialog.loading
        }

        Row {
            id: buttons
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16 * Theme.dp
            anchors.right: parent.right
            anchors.rightMargin: 20 * Theme.dp
            spacing: 12 * Theme.dp

            FormButton {
                objectName: "btnCancel"
                width: 80 * Theme.dp
                height: 30 * Theme.dp
                text: "取消"
                onClicked: {
                    transferDialog.sigCancel()
                    transferDialog.close()
                }
            }

            FormButton {
                objectName: "btnOk"
                width: 80 * Theme.dp
                height: 30 * Theme.dp
                text: "确定"
                color: "#3D7EFF"
                bgHoverColor: "#5B92FF"
                boderColor: "#3D7EFF"
                hoverBoderColor: "#5B92FF"
                fontColor: "#FFFFFF"
                fontHoverColor: "#FFFFFF"
                onClicked: transferDialog.accept()
            }
        }
    }
}
