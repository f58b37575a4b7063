import QtQuick 2.12

// One text annotation: an editable, word-wrapped text box.
Rectangle {
    id: textView

    property int fontSize: 12
    property color fontColor: "red"
    property bool isInputText: true
    property int num: 0
    property int pageIndex: 0
    property bool isSelecte: false

    signal sigIsSelected(int pageIndxe)
    signal sigTextEidt(bool eidtStatus)

    color: "transparent"

    Timer {
        id: timeFocus
        interval: 50
        running: true
        onTriggered: txtInput.forceActiveFocus()
    }

    Rectangle {
        id: recTxt
        anchors.fill: parent
        color: "transparent"
        border.color: textView.isInputText ? "#3D7EFF" : "transparent"
        border.width: 1
    }

    TextEdit {
        id: txtInput
        anchors.fill: parent
        anchors.margins: 4
        font.family: Qt.platform.os === "windows" ? "Microsoft YaHei" : "PingFang SC"
        font.pixelSize: textView.fontSize
        color: textView.fontColor
        selectByMouse: true
        horizontalAlignment: TextEdit.AlignLeft
        wrapMode: TextEdit.Wrap
        cursorDelegate: Rectangle {
            width: 1
            color: "blue"
        }
        onActiveFocusChanged: {
            textView.isInputText = activeFocus
            textView.sigTextEidt(activeFocus)
        }
        onTextChanged: textView.num = text.length
    }
}
