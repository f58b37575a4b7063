import QtQuick 2.12
import TivoraUIEvents 1.0
import "qrc:/js/Units.js" as Units

// A group notice: its title and first line; a click shows the whole notice.
MessageFrame {
    id: body
    objectName: "groupNoticeBody"

    bubbled: false
    menuKinds: ["multi"]
    readonly property var messageBody: parseObject(bodyContent().data, "notice data")
    readonly property string noticeText: String(messageBody.content || "")

    function openNotice() {
        return Units.create("GroupNoticeBody", "qrc:/pages/drawer/GroupPlacardView.qml", body,
                            {"msgId": body.msgId, "localMsgId": body.localMsgId,
                             "placardTitel": String(messageBody.title || ""), "placardBody": noticeText,
                             "placardMan": body.senderName,
                             "placardDate": Qt.formatDateTime(new Date(body.field("msgTime", 0)), "yyyy-MM-dd")})
    }

    CardFrame {
        heading: "群公告"
        picture: ""
        fallbackPicture: "qrc:/images/icon_groupmessage.svg"
        title: String(body.messageBody.title || "")
        detail: body.noticeText.split(/\r?\n/)[0]
        onClicked: body.openNotice()
    }
}
