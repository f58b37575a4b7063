import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "../../controls"

// The feedback form: a text of at most maxLength characters, sent with "提 交".
Rectangle {
    id: rootRect
    objectName: "feedbackPage"

    // The customer-service desk's settings service does not name the limit; its feedback is the client's, 499.
    property int maxLength: typeof SettingService.feedbackMaxLength === "function" ? SettingService.feedbackMaxLength()
                                                                                    : 499

    color: "#FFFFFF"

    Rectangle {
        id: rectInput
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: btnSubmit.top
        anchors.margins: 30 * Theme.dp
        color: "#F4F6F9"
        radius: 4 * Theme.dp

        ScrollView {
            anchors.fill: parent
            anchors.bottomMargin: 24 * Theme.dp

            TextArea {
                id: txtFeedback
                objectName: "txtFeedback"
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.WrapAnywhere
                selectByMouse: true
                placeholderText: "请输入您的反馈意见"
                placeholderTextColor: "#a9a9a9"
                color: "#333333"
                selectionColor: "#add8e6"
                font.pixelSize: 13 * Theme.dp
                background: null
                onTextChanged: {
                    if (length > rootRect.maxLength) {
                        var position = cursorPosition
                        remove(rootRect.maxLength, length)
                        cursorPosition = Math.min(position, rootRect.maxLength)
                    }
                }
            }
        }

        Text {
            objectName: "txtFeedbackLeft"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 6 * Theme.dp
            textFormat: Text.PlainText
            text: "(还可以输入" + (rootRect.maxLength - txtFeedback.length) + "个字符)"
            color: "#999999"
            font.pixelSize: 12 * Theme.dp
        }
    }

    FormButton {
        id: btnSubmit
        objectName: "btnSubmitFeedback"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 30 * Theme.dp
        width: 100 * Theme.dp
        text: "提 交"
        onClicked: SettingService.sendFeedbackMessages(txtFeedback.text)
    }

    MessageDialog {
        id: sendFeedbackDialog
        objectName: "sendFeedbackDialog"
        isVisibleButtonCancel: false
    }

    Connections {
        target: SettingService
        function onSendFeedbackMessagesResult(jsonObject) {
            console.log("FeedbackPage onSendFeedbackMessagesResult jsonObject.code:", jsonObject.code)
            if (jsonObject.code === 0) {
                txtFeedback.clear()
                sendFeedbackDialog.contentText = "提交成功，感谢您的支持！"
            } else {
                sendFeedbackDialog.contentText = jsonObject.error !== undefined ? String(jsonObject.error)
                                                                               : "提交失败"
            }
            sendFeedbackDialog.show()
        }
    }
}
