import QtQuick 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/controls"
import "qrc:/js/Units.js" as Units

// The sender's avatar beside a message. A click shows the sender's card; a right click on another member of a
// group mentions that member.
Item {
    id: headerItem
    objectName: "msgUserHeaderItem"

    property bool selfMsg: false
    property int chatMode: 0
    property string groupId: ""
    property string userId: ""
    property string userName: ""
    property string headPhoto: ""

    width: 36 * Theme.dp
    height: width

    function createPopup(url, properties) {
        return Units.create("MsgUserHeaderItem", url, headerItem, properties)
    }

    function openCard() {
        if (selfMsg) {
            var self = AccountSerivce.getCurrentUserModel()
            return createPopup("qrc:/panels/cards/SelfCardPopup.qml",
                               {"userId": userId, "userName": self ? self.userName : userName, "userPhoto": headPhoto})
        }
        if (chatMode === ChatMode.GROUP)
            return createPopup("qrc:/panels/cards/GroupCardPopup.qml",
                               {"groupId": groupId, "userId": userId,
                                "groupMemberModel": GroupService.getGroupMemberModel(groupId, userId)})
        var contact = ContactService.getContactDetail(userId)
        return createPopup("qrc:/panels/cards/FriendCardPopup.qml",
                           {"userId": userId, "userName": contact && contact.userName ? contact.userName : userName})
    }

    RoundImage {
        anchors.fill: parent
        source: AppCommon.photoSource(headerItem.headPhoto)
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            if (mouse.button === Qt.LeftButton)
                headerItem.openCard()
            else if (!headerItem.selfMsg && headerItem.chatMode === ChatMode.GROUP)
                headerItem.createPopup("qrc:/panels/cards/UserAtPopup.qml",
                                       {"userId": headerItem.userId, "userName": headerItem.userName})
        }
    }
}
