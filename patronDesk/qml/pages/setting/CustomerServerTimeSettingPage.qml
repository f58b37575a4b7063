import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0

// The desk's service hours and the text customers get outside them, kept by the customer-service web API: the
// window starts from what the service holds and closes once the service kept the change.
DeskDialogFrame {
    id: serverTimePage
    objectName: "customerServerTimeSettingPage"

    // What the service holds: {"startTime", "endTime", "content"}.
    property var serviceTime: ({})

    title: "服务时间设置"
    width: 420 * Theme.dp
    height: 320 * Theme.dp
    savesItself: true
    // Without an answer, the service hours the service holds tell whether it kept these.
    property var sent: ({})
    checkOperation: "getServiceTime"
    checkAsk: CustomerMannager.getServiceTime
    holdsChange: function (reply) {
        var held = reply.data || {}
        return held.startTime === sent.startTime && held.endTime === sent.endTime
                && String(held.content || "") === sent.content
    }

    // "HH:mm" from 00:00 to 23:59 (the field's mask leaves blanks as spaces).
    function validTime(text) {
        return /^([01][0-9]|2[0-3]):[0-5][0-9]$/.test(text)
    }

    onServiceTimeChanged: {
        if (serviceTime.startTime)
            startTimeField.text = serviceTime.startTime
        if (serviceTime.endTime)
            endTimeField.text = serviceTime.endTime
        allDayBox.checked = serviceTime.startTime === "00:00" && serviceTime.endTime === "24:00"
        tipArea.text = serviceTime.content || ""
        console.log("CustomerServerTimeSettingPage starts from:", startTimeField.text, "-", endTimeField.text)
    }

    onAccepted: {
        var start = allDayBox.checked ? "00:00" : startTimeField.text.trim()
        var end = allDayBox.checked ? "24:00" : endTimeField.text.trim()
        if (!allDayBox.checked && (!validTime(start) || !validTime(end))) {
            hint = "请输入正确的服务时间"
            return
        }
        sent = {"startTime": start, "endTime": end, "content": tipArea.text.trim()}
        CustomerMannager.addServiceTime(start, end, tipArea.text.trim())
    }

    Connections {
        target: CustomerMannager
        function onSigWebReply(operation, code, jsonObject, reason) {
            if (operation === "addServiceTime" && serverTimePage.saved(code, jsonObject, reason))
                console.log("CustomerServerTimeSettingPage: kept")
        }
    }

    Row {
        id: timeRow
        anchors.top: parent.top
        anchors.left: parent.left
        spacing: 8 * Theme.dp

        Text { text: "服务时间:"; color: "#666666"; font.pixelSize: 13 * Theme.dp; anchors.verticalCenter: parent.verticalCenter }
        TextField {
            id: startTimeField
            objectName: "startTimeField"
            enabled: !allDayBox.checked
            onTextEdited: serverTimePage.hint = ""
            width: 80 * Theme.dp
            text: "08:00"
            inputMask: "99:99"
        }
        Text { text: "-"; color: "#666666"; font.pixelSize: 13 * Theme.dp; anchors.verticalCenter: parent.verticalCenter }
        TextField {
            id: endTimeField
            objectName: "endTimeField"
            enabled: !allDayBox.checked
            onTextEdited: serverTimePage.hint = ""
            width: 80 * Theme.dp
            text: "18:00"
            inputMask: "99:99"
        }
        CheckBox {
            id: allDayBox
            objectName: "allDayBox"
            text: "24小时"
            // What the hint said of the times no longer holds.
            onCheckedChanged: serverTimePage.hint = ""
        }
    }

    Text {
        id: tipLabel
        anchors.top: timeRow.bottom
        anchors.topMargin: 16 * Theme.dp
        anchors.left: parent.left
        text: "非服务时间提示:"
        color: "#666666"
        font.pixelSize: 13 * Theme.dp
    }

    Rectangle {
        anchors.top: tipLabel.bottom
        anchors.topMargin: 8 * Theme.dp
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        border.color: "#DEE3EA"
        radius: 3 * Theme.dp

        TextArea {
            id: tipArea
            objectName: "tipArea"
            anchors.fill: parent
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            placeholderText: "你好，让你久等了！"
            selectByMouse: true
        }
    }
}
