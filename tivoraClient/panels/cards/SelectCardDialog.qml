import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Window 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "qrc:/js/PhotoSource.js" as PhotoSource

// Chooses a friend whose card is sent into the open conversation.
Window {
    id: cardDialog
    objectName: "selectCardDialog"

    property string itemKey: ""
    property int chatMode: 0
    property int chatType: 0
    property string itemId: ""
    property string userId: ""
    property string keyword: ""

    function send() {
        if (userId === "")
            return
        console.log("SelectCardDialog::send userId:", userId)
        // The customer-service desk's conversation service takes a card in a form of its own (with
        // forwardCardMessage beside it).
        if (typeof ConversationService.forwardCardMessage === "function")
            ConversationService.sendCardMessage(itemKey, itemId, chatMode, chatType, parseInt(userId, 10), [])
        else
            ConversationService.sendCardMessage(userId, [{"itemKeys": itemKey, "chatModes": chatMode,
                                                          "chatTypes": chatType, "id": itemId}])
        close()
    }

    flags: Qt.FramelessWindowHint | Qt.Dialog
    modality: Qt.WindowModal
    color: "transparent"
    title: "选择要发送的名片"
    width: 360 * Theme.dp
    height: 520 * Theme.dp

    BorderImage {
        anchors.fill: parent
        source: "qrc:/images/splash/bg_shadow_raidus_10.png"
        border { left: 20; top: 20; right: 20; bottom: 20 }
    }

    Item {
        anchors.fill: parent
        anchors.margins: 10

        Text {
            id: titleText
            x: 20 * Theme.dp
            y: 14 * Theme.dp
            text: "选择要发送的名片"
            font.pixelSize: 15 * Theme.dp
            color: "#333333"
        }

        Rectangle {
            id: searchBox
            anchors.top: titleText.bottom
            anchors.topMargin: 12 * Theme.dp
            x: 16 * Theme.dp
            width: parent.width - 32 * Theme.dp
            height: 30 * Theme.dp
            radius: 4 * Theme.dp
            color: "#F0F3F7"

            TextInput {
                id: searchInput
                objectName: "cardSearch"
                anchors.fill: parent
                anchors.leftMargin: 10 * Theme.dp
                verticalAlignment: TextInput.AlignVCenter
                font.pixelSize: 13 * Theme.dp
                clip: true
                onTextChanged: cardDialog.keyword = text

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: searchInput.text === ""
                    text: "搜索"
                    color: "#B8C0CC"
                    font: searchInput.font
                }
            }
        }

        ListView {
            id: friendList
            objectName: "cardFriendList"
            anchors.top: searchBox.bottom
            anchors.topMargin: 8 * Theme.dp
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: buttons.top
            clip: true
            model: ContactService.getContactModel()
            section.property: "pinyinCode"
            section.criteria: ViewSection.FirstCharacter
            section.delegate: Text {
                leftPadding: 16 * Theme.dp
                height: cardDialog.keyword === "" ? 22 * Theme.dp : 0
                visible: cardDialog.keyword === ""
                textFormat: Text.PlainText
                text: section
                color: "#999999"
                font.pixelSize: 12 * Theme.dp
            }
            delegate: Rectangle {
                objectName: "cardRow"
                property string userId: model.userId
                readonly property bool matches: cardDialog.keyword === ""
                                                || String(model.userName).indexOf(cardDialog.keyword) >= 0
                                                || String(model.userRemark).indexOf(cardDialog.keyword) >= 0
                width: friendList.width
                height: matches ? 48 * Theme.dp : 0
                visible: matches
                color: cardDialog.userId === model.userId ? "#F0F3F7" : "transparent"

                Image {
                    id: tick
                    objectName: "cardTick"
                    x: 16 * Theme.dp
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18 * Theme.dp
                    height: width
                    sourceSize: Qt.size(width, height)
                    source: cardDialog.userId === model.userId ? "qrc:/images/ico_list_select_nor.svg"
                                                               : "qrc:/images/ico_list_item_radio.svg"
                }
                Image {
                    id: photo
                    anchors.left: tick.right
                    anchors.leftMargin: 10 * Theme.dp
                    anchors.verticalCenter: parent.verticalCenter
                    width: 32 * Theme.dp
                    height: width
                    sourceSize: Qt.size(width, height)
                    source: PhotoSource.photoSource(model.headPhoto) || PhotoSource.defaultHeadPerson
                }
                Text {
                    anchors.left: photo.right
                    anchors.leftMargin: 8 * Theme.dp
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: model.userRemark !== "" ? model.userRemark : model.userName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 13 * Theme.dp
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: cardDialog.userId = model.userId
                }
            }
        }

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 16 * Theme.dp
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 14 * Theme.dp
            spacing: 12 * Theme.dp

            Button {
                text: "取消"
                onClicked: cardDialog.close()
            }
            Button {
                objectName: "cardOk"
                text: "确定"
                enabled: cardDialog.userId !== ""
                onClicked: cardDialog.send()
            }
        }
    }
}
