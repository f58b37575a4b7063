import QtQuick 2.15
import QtQuick.Window 2.15

// A small confirmation window with a title, a text and two answers: cancel on the left (also Escape),
// OK on the right (also Enter and Return).
Window {
    id: dialog

    property bool isVisibleButtonOk: true
    property bool isVisibleButtonCancel: true
    property string buttonOkText: qsTr("确定")
    property string buttonCancelText: qsTr("取消")
    property string titleText: ""
    property string contentText: ""

    signal ok
    signal cancel

    function accept() {
        console.debug("dialog onClick btnOk");
        dialog.ok();
        dialog.close();
    }

    function reject() {
        console.debug("dialog onClick btnCancel");
        dialog.cancel();
        dialog.close();
    }

    width: 260
    height: 160
    flags: Qt.Dialog | Qt.FramelessWindowHint
    modality: Qt.WindowModal
    color: "transparent"

    BorderImage {
        anchors.fill: parent
        source: "qrc:/images/splash/bg_shadow.png"
        border.left: 12
        border.top: 12
        border.right: 12
        border.bottom: 12
    }

    Rectangle {
        id: panel
        width: dialog.width - 20
        height: dialog.height - 20
        anchors.centerIn: parent
        color: "#FFFFFF"

        Item {
            id: titleRow
            width: parent.width
            height: 20
            anchors.top: parent.top
            anchors.topMargin: 20

            Text {
                objectName: "titleText"
                anchors.centerIn: parent
                font.pixelSize: 18
                color: "#070707"
                text: dialog.titleText
            }
        }

        Item {
            width: parent.width
            height: 100
            anchors.top: titleRow.bottom
            clip: true

            Text {
                objectName: "contentText"
                width: parent.width - 15
                height: parent.height - 20
                anchors.centerIn: parent
                font.pixelSize: 13
                color: "#070707"
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                text: dialog.contentText
            }
        }

        Rectangle {
            width: parent.width - 30
            height: 1
            color: "#BAC3D0"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 40
        }

        Item {
            width: parent.width
            height: 40
            anchors.bottom: parent.bottom

            Text {
                objectName: "cancelText"
                visible: dialog.isVisibleButtonCancel
                width: parent.width / 2
                height: parent.height
                anchors.left: parent.left
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 15
                color: "#999999"
                text: dialog.buttonCancelText

                MouseArea {
                    anchors.fill: parent
                    onClicked: dialog.reject()
                }
            }

            Rectangle {
                width: 1
                height: parent.height
                anchors.horizontalCenter: parent.horizontalCenter
                color: "#BAC3D0"
            }

            Text {
                id: okText
                objectName: "okText"
                visible: dialog.isVisibleButtonOk
                width: parent.width / 2
                height: parent.height
                anchors.right: parent.right
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 15
                color: "#3D7EFF"
                text: dialog.buttonOkText
                focus: true
                Keys.onEscapePressed: dialog.reject()
                Keys.onReturnPressed: dialog.accept()
                Keys.onEnterPressed: dialog.accept()

                MouseArea {
                    anchors.fill: parent
                    onClicked: dialog.accept()
                }
            }
        }
    }
}
