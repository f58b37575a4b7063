import QtQuick 2.12
import TivoraUIEvents 1.0
import "qrc:/js/PhotoSource.js" as PhotoSource
import "qrc:/js/Units.js" as Units

// A group card: the group's photo and name; a click opens the join-group dialog.
MessageFrame {
    id: body
    objectName: "joinGroupCardBody"

    bubbled: false
    menuKinds: ["delete", "multi"]
    readonly property var messageBody: parseObject(bodyContent().data, "group card data")

    function openJoinDialog() {
        return Units.create("JoinGroupCardBody", "qrc:/panels/group/JoinGroupDialog.qml", body,
                            {"groupId": String(messageBody.groupId || ""),
                             "groupName": String(messageBody.groupName || ""),
                             "groupPhoto": String(messageBody.groupPhoto || ""),
                             "inviteSequence": String(messageBody.inviteSequence || ""),
                             "inviteUserId": String(messageBody.inviteUserId || "")})
    }

    CardFrame {
        heading: "群组名片"
        fallbackPicture: "qrc:/images/ico_default_head_group.png"
        picture: PhotoSource.webImageSource(body.messageBody.groupPhoto, "")
        title: String(body.messageBody.groupName || "")
        onClicked: body.openJoinDialog()
    }
}
