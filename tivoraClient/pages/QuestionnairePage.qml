import QtQuick 2.12
import QtQuick.Window 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "../js/ExternalLinks.js" as ExternalLinks

// The questionnaire invitation. Its button marks the questionnaire as read, opens it in the browser and
// closes the window.
Window {
    id: questionnaireWindow
    objectName: "questionnaireWindow"
    title: "关于个税汇算清缴的调查问卷"

    // Where the questionnaire is answered.
    property string questionnaireUrl: "https://www.brevanto.com/questionnaire"

    flags: Qt.FramelessWindowHint | Qt.Dialog
    color: "transparent"
    width: 360 * Theme.dp
    height: 220 * Theme.dp

    Rectangle {
        anchors.fill: parent
        radius: 6 * Theme.dp
        color: "#FFFFFF"
        border.color: "#c0c0c0"
        border.width: 1

        Text {
            id: txtTitle
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 20 * Theme.dp
            text: "关于个税汇算清缴的调查问卷"
            color: "#070707"
            font.bold: true
            font.pixelSize: 16 * Theme.dp
        }

        Text {
            anchors.top: txtTitle.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 20 * Theme.dp
            text: "在办理个税汇算清缴申报时，是否有困难呢？通过下列问题来做个简单的调查"
            color: "#999999"
            wrapMode: Text.WordWrap
            font.pixelSize: 13 * Theme.dp
        }

        Rectangle {
            objectName: "questionnaireGo"
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottomMargin: 20 * Theme.dp
            width: 120 * Theme.dp
            height: 32 * Theme.dp
            radius: 4 * Theme.dp
            color: Theme.btnBgColor

            Text {
                anchors.centerIn: parent
                text: "去完成"
                color: "#FFFFFF"
                font.pixelSize: 14 * Theme.dp
            }

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    AppBackstageEvents.setQuestionnaireStatus()
                    ExternalLinks.open(questionnaireWindow.questionnaireUrl)
                    questionnaireWindow.close()
                }
            }
        }
    }
}
