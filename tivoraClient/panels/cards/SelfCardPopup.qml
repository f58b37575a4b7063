import QtQuick 2.12
import QtQuick.Controls 2.12
import QtGraphicalEffects 1.0
import TivoraUIEvents 1.0
import TivoraService 1.0

// The card of a user's own profile: name, sex, signature, photo and region, with a button that opens a
// one-to-one conversation with the user.
Popup {
    id: dialog
    objectName: "selfCardPopup"

    property string userName: ""
    property string userPhoto: ""
    property int userSex: 0
    property string userArea: ""
    property string userSign: ""
    property string userId: ""

    contentWidth: 292 * Theme.dp
    contentHeight: 163 * Theme.dp
    padding: 0
    modal: false
    focus: true
    closePolicy: Popup.CloseOnPressOutside
    background: Item {}

    // The path the picture viewer opens: the photo without its file URL scheme.
    function localPhotoPath() {
        var prefix = Qt.platform.os === "windows" ? "file:///" : "file://"
        return userPhoto.indexOf(prefix) === 0 ? userPhoto.substring(prefix.length) : userPhoto
    }

    contentItem: BorderImage {
        focus: true
        source: "qrc:/images/splash/bg_shadow.png"

        Keys.onBackPressed: {
            if (dialog.opened) {
                dialog.close()
                event.accepted = true
            } else {
                event.accepted = false
            }
        }
        border.left: 12
        border.top: 12
        border.right: 12
        border.bottom: 12

        Rectangle {
            id: card
            objectName: "selfCard"
            anchors.centerIn: parent
            width: parent.width - 30 * Theme.dp
            height: parent.height - 30 * Theme.dp
            color: "#FFFFFF"
            border.color: "#FFFFFF"
            border.width: 1
            radius: 10

            Text {
                id: lblUserName
                objectName: "lblUserName"
                anchors.top: parent.top
                anchors.topMargin: 14 * Theme.dp
                anchors.left: topLine.left
                width: Math.min(implicitWidth, 100 * Theme.dp)
                elide: Text.ElideRight
                color: "#070707"
                font.pixelSize: 18 * Theme.dp
                textFormat: Text.PlainText
                text: dialog.userName
            }

            Image {
                id: imgSex
                objectName: "imgSex"
                anchors.left: lblUserName.right
                anchors.leftMargin: 5 * Theme.dp
                anchors.verticalCenter: lblUserName.verticalCenter
                width: 13 * Theme.dp
                height: 13 * Theme.dp
                // 1 a man, 2 a woman; an unknown sex shows no sign.
                visible: dialog.userSex === 1 || dialog.userSex === 2
                source: dialog.userSex === 1 ? "qrc:/images/ico_sex_man.svg" : "qrc:/images/ico_sex_woman.svg"
            }

            Text {
                id: lblUserSign
                objectName: "lblUserSign"
                anchors.top: lblUserName.bottom
                anchors.topMargin: 8 * Theme.dp
                anchors.left: lblUserName.left
                width: 240 * Theme.dp
                elide: Text.ElideRight
                color: "#070707"
                font.pixelSize: 12 * Theme.dp
                textFormat: Text.PlainText
                text: dialog.userSign
            }

            Item {
                id: imgUserHeaderItem
                objectName: "imgUserHeaderItem"
                anchors.top: parent.top
                anchors.topMargin: 14 * Theme.dp
                anchors.right: parent.right
                anchors.rightMargin: 15 * Theme.dp
                width: 50 * Theme.dp
                height: 50 * Theme.dp

                Image {
                    id: imgUserHeader
                    objectName: "imgUserHeader"
                    anchors.fill: parent
                    visible: false
                    source: AppCommon.photoSource(dialog.userPhoto)
                    onStatusChanged: {
                        if (status === Image.Error)
                            source = "qrc:/images/ico_default_head.svg"
                    }
                }

                Rectangle {
                    id: headMask
                    anchors.fill: parent
                    radius: width / 2
                    visible: false
                }

                OpacityMask {
                    anchors.fill: parent
                    source: imgUserHeader
                    maskSource: headMask
                }

                MouseArea {
                    objectName: "photoArea"
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        var component = Qt.createComponent("qrc:/panels/message/PictureBrowseView.qml")
                        if (component.status !== Component.Ready)
                            return
                        // Beside the card, not in it: the viewer stays open when the card closes.
                        var viewer = component.createObject(dialog.parent)
                        viewer.browseMode = false
                        var imgPaht = dialog.localPhotoPath()
                        console.log("SelfCardPopup:imgPaht:", imgPaht)
                        viewer.openImagePath(imgPaht)
                        viewer.show()
                        dialog.close()
                    }
                }
            }

            Rectangle {
                id: topLine
                anchors.top: imgUserHeaderItem.bottom
                anchors.topMargin: 12 * Theme.dp
                anchors.left: parent.left
                anchors.leftMargin: 15 * Theme.dp
                anchors.right: parent.right
                anchors.rightMargin: 15 * Theme.dp
                height: 1
                color: "#D2DBE7"
            }

            Text {
                id: lblUserArea
                anchors.top: topLine.bottom
                anchors.topMargin: 12 * Theme.dp
                anchors.left: topLine.left
                color: "#838383"
                font.pixelSize: 12 * Theme.dp
                text: qsTr("地区")
            }

            Text {
                id: txtUserArea
                objectName: "txtUserArea"
                anchors.verticalCenter: lblUserArea.verticalCenter
                anchors.left: lblUserArea.right
                anchors.leftMargin: 30 * Theme.dp
                color: "#070707"
                font.pixelSize: 12 * Theme.dp
                textFormat: Text.PlainText
                text: dialog.userArea
            }

            Image {
                id: imgMessage
                objectName: "imgMessage"
                anchors.right: parent.right
                anchors.rightMargin: 10 * Theme.dp
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 10 * Theme.dp
                width: 20 * Theme.dp
                height: 20 * Theme.dp
                source: "qrc:/images/icon_message.svg"

                MouseArea {
                    objectName: "messageArea"
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        var args1 = {
                            "chatMode": ChatMode.SINGLE,
                            "chatType": 0,
                            "userId": dialog.userId,
                            "userName": dialog.userName,
                            "userPhoto": dialog.userPhoto
                        }
                        console.log("args1.userId:", args1.userId)
                        console.log("args1.userName:", args1.userName)
                        console.log("args1.userPhoto:", args1.userPhoto)
                        MainPageEvents.createConversation(args1)
                        dialog.close()
                    }
                }
            }
        }
    }
}
