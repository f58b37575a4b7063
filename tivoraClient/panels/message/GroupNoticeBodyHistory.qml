import QtQuick 2.12
import "qrc:/js/KeptWindows.js" as KeptWindows

// A group notice in the history: a click opens the notice window.
HistoryBodyFrame {
    id: noticeBody
    text: "群公告"
    MouseArea {
        anchors.fill: parent
        onClicked: {
            var component = Qt.createComponent("qrc:/pages/drawer/GroupPlacardView.qml")
            var view = component.status === Component.Ready
                    ? component.createObject(null, {"localMsgId": noticeBody.localId(),
                                                    "msgId": noticeBody.messageModel ? noticeBody.messageModel.msgId : ""})
                    : null
            if (view)
                KeptWindows.keep(view).show()
            else
                console.warn("GroupNoticeBodyHistory: the notice window could not be created: " + component.errorString())
        }
    }
}
