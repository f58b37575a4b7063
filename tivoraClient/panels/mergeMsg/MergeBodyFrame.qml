import QtQuick 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "qrc:/js/PhotoSource.js" as PhotoSource
import "qrc:/js/MergedForward.js" as MergedForward

// One message of a merged forward: the sender's avatar, name and time above its content. The merged bodies
// that show a short text are this frame with that text; the media bodies put their content in it. A sender
// looked up after the bundle arrived gets the name and photo the look-up announces.
Item {
    id: mergeBody

    property var messageModel: ({})
    property var msgBody: ({})
    property bool selfMsg: false
    property int msgState: 0
    property int chatMode: 0
    property int chatType: 0
    property string groupId: ""
    property bool multipSelect: false
    property string msgContent: ""
    property string fromId: messageModel && messageModel.from !== undefined ? String(messageModel.from) : ""
    property string toId: ""
    property string msgId: messageModel && messageModel.msgId !== undefined ? String(messageModel.msgId) : ""
    property string placeholder: ""
    property string senderName: messageModel && messageModel.senderName ? String(messageModel.senderName) : ""
    property string senderPhoto: messageModel && messageModel.senderPhoto ? String(messageModel.senderPhoto) : ""
    // The content object of the message's first body element.
    readonly property var bodyContent: MergedForward.contentOf(messageModel && messageModel.msgBody
                                                               ? messageModel.msgBody : msgBody)
    default property alias content: contentArea.data

    width: parent ? parent.width : 400
    height: Math.max(avatar.height, nameLine.height + contentArea.childrenRect.height + 6) + 12

    Image {
        id: avatar
        x: 12
        y: 6
        width: 32
        height: 32
        sourceSize: Qt.size(width, height)
        // A sender's photo is a key on the file server as the conversation rows have it, or a local or web address.
        source: PhotoSource.personPhotoSource(mergeBody.senderPhoto, function (key) { return AppCommon.photoSource(key) })
                || PhotoSource.defaultHeadPerson
        onStatusChanged: {
            if (status === Image.Error)
                source = PhotoSource.defaultHeadPerson
        }
    }

    Text {
        id: nameLine
        anchors.left: avatar.right
        anchors.leftMargin: 10
        anchors.right: parent.right
        y: 6
        objectName: "mergeSenderLine"
        text: mergeBody.senderName + "  " + (mergeBody.messageModel && mergeBody.messageModel.msgTimeFormatted
                                             ? mergeBody.messageModel.msgTimeFormatted : "")
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: "#999999"
        font.pixelSize: 12
    }

    Item {
        id: contentArea
        anchors.left: nameLine.left
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.top: nameLine.bottom
        anchors.topMargin: 6
        height: childrenRect.height

        Text {
            width: parent.width
            visible: mergeBody.placeholder !== ""
            text: mergeBody.placeholder
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "#333333"
            font.pixelSize: 14
        }
    }

    Connections {
        target: ConversationService
        function onSigUpdateMemeberInfo(conversationId, userId, newName, newPhoto) {
            if (userId === "" || userId !== mergeBody.fromId)
                return
            mergeBody.senderName = newName
            mergeBody.senderPhoto = newPhoto
        }
    }
}
