import QtQuick 2.12
import QtQuick.Window 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/controls"
import "qrc:/js/WindowPlace.js" as WindowPlace

// The desk's service settings: the service hours as the customer-service web API holds them (the fixed
// 08:00 - 18:00 until it answered), changed in a window of their own.
Rectangle {
    id: serverSettingPage
    objectName: "customerServerSettingPage"

    property var serviceTime: ({"startTime": "08:00", "endTime": "18:00", "content": ""})

    function openTimeSetting() {
        var component = Qt.createComponent("qrc:/pages/setting/CustomerServerTimeSettingPage.qml")
        if (component.status !== Component.Ready) {
            console.warn("CustomerServerSettingPage: the time setting could not be created:", component.errorString())
            return
        }
        var window = component.createObject(serverSettingPage, {"serviceTime": serviceTime})
        // Closed after a change the service kept: the page shows what it holds now.
        window.closing.connect(function () { Qt.callLater(CustomerMannager.getServiceTime) })
        WindowPlace.showOver(window, serverSettingPage.Window.window)
    }

    color: "#FFFFFF"

    // Asked again whenever the page is shown.
    onVisibleChanged: {
        if (visible)
            Qt.callLater(CustomerMannager.getServiceTime)
    }

    Connections {
        target: CustomerMannager
        function onSigWebReply(operation, code, jsonObject, reason) {
            if (operation === "getServiceTime" && code === 1 && jsonObject.data && jsonObject.data.startTime)
                serverSettingPage.serviceTime = jsonObject.data
        }
    }

    Text {
        id: header
        anchors.left: parent.left
        anchors.leftMargin: 20 * Theme.dp
        anchors.top: parent.top
        anchors.topMargin: 16 * Theme.dp
        text: "服务设置"
        color: "#333333"
        font.pixelSize: 15 * Theme.dp
    }

    Text {
        id: timeLine
        anchors.left: header.left
        anchors.top: header.bottom
        anchors.topMargin: 24 * Theme.dp
        objectName: "serviceTimeLine"
        text: "客服服务时间： 每天" + serverSettingPage.serviceTime.startTime + " - " + serverSettingPage.serviceTime.endTime
        textFormat: Text.PlainText
        onTextChanged: console.log("CustomerServerSettingPage shows:", text)
        color: "#666666"
        font.pixelSize: 13 * Theme.dp
    }

    FormButton {
        objectName: "btnChangeTime"
        anchors.left: timeLine.right
        anchors.leftMargin: 16 * Theme.dp
        anchors.verticalCenter: timeLine.verticalCenter
        width: 60 * Theme.dp
        height: 26 * Theme.dp
        text: "修改"
        onClicked: serverSettingPage.openTimeSetting()
    }
}
