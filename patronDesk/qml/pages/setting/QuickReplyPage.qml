import QtQuick 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/panels"
import "qrc:/panels/setting"
import "qrc:/js/WebReply.js" as WebReply

// The standard quick-reply library of the settings: its texts by category, each with an add button; "编辑"
// opens the agent's own quick replies in the drawer. The sample texts stand until the customer-service web API
// gave its library; a text reads "已添加" once it is among the agent's own texts there.
Rectangle {
    id: quickReplyPage
    objectName: "quickReplyPage"

    // The service's library and the agent's own texts, as last answered.
    property var library: []
    property var ownIds: ({})

    function show() {
        if (library.length > 0)
            replyList.fillReplies(replyModel, library, true, ownIds)
    }

    function add(row) {
        var entry = replyModel.get(row)
        if (entry.added)
            return
        if (!entry.contentId) {
            replyNotice.show("快捷回复语库尚未从客服服务取得，无法添加", true)
            return
        }
        addCheck.contentId = entry.contentId
        CustomerMannager.addNormQuickReplyToCustom(entry.categoryId, entry.contentId)
    }

    function refresh() {
        CustomerMannager.getNormQuickReplys()
        CustomerMannager.getCustomQuickReplys()
    }

    color: "#FFFFFF"

    Component.onCompleted: {
        console.log("======QuickReplyPage::onCompleted=======")
        CustomerMannager.getNormCategorys()
        replyList.fillSamples(replyModel, true)
    }

    // The library and the agent's own texts are asked for whenever the page is shown.
    onVisibleChanged: {
        if (visible)
            Qt.callLater(refresh)
    }

    Connections {
        target: CustomerMannager
        function onSigWebReply(operation, code, jsonObject, reason) {
            if (operation === "getNormQuickReplys" && code === 1 && Array.isArray(jsonObject.data)) {
                quickReplyPage.library = jsonObject.data
                quickReplyPage.show()
            } else if (operation === "getCustomQuickReplys" && code === 1 && Array.isArray(jsonObject.data)) {
                quickReplyPage.ownIds = replyList.addedIdsOf(jsonObject.data)
                quickReplyPage.show()
            } else if ((operation === "getNormQuickReplys" || operation === "getCustomQuickReplys") && !addCheck.active
                       && code !== 1) {
                replyNotice.show("未能获取快捷回复：" + WebReply.refusal(code, jsonObject, reason), true)
            } else if (operation === "addNormQuickReplyToCustom") {
                if (code === 1) {
                    CustomerMannager.getCustomQuickReplys()
                    return
                }
                if (WebReply.noAnswer(code)) {
                    addCheck.reason = WebReply.refusal(code, jsonObject, reason)
                    replyNotice.show("添加未获应答（" + addCheck.reason + "），正在向客服服务确认…", false)
                    addCheck.start()
                    return
                }
                replyNotice.show("添加失败：" + WebReply.refusal(code, jsonObject, reason), true)
            }
        }
    }

    // Which texts the agent owns, after an addition that got no answer: the list shows what the service holds.
    ServiceRecheck {
        id: addCheck
        // The library text asked to be added, and why the addition got no answer.
        property int contentId: 0
        property string reason: ""
        readOperation: "getCustomQuickReplys"
        ask: CustomerMannager.getCustomQuickReplys
        onAnswered: {
            var held = code === 1 && Array.isArray(jsonObject.data)
            if (held && replyList.addedIdsOf(jsonObject.data)[addCheck.contentId]) {
                addCheck.stop()
                replyNotice.show("客服服务应答迟缓，已添加", false)
                return
            }
            if (addCheck.again())
                return
            replyNotice.show(held ? "添加失败：" + addCheck.reason
                                  : "添加失败：" + addCheck.reason + "，也无法向客服服务确认（"
                                    + WebReply.refusal(code, jsonObject, reason) + "）", true)
        }
    }

    DeskNotice {
        id: replyNotice
        objectName: "replyNotice"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20 * Theme.dp
    }

    ListModel {
        id: replyModel
    }

    Text {
        id: header
        anchors.left: parent.left
        anchors.leftMargin: 20 * Theme.dp
        anchors.top: parent.top
        anchors.topMargin: 16 * Theme.dp
        text: "标准快捷回复语库"
        color: "#333333"
        font.pixelSize: 15 * Theme.dp
    }

    Text {
        objectName: "btnEdit"
        anchors.right: parent.right
        anchors.rightMargin: 20 * Theme.dp
        anchors.verticalCenter: header.verticalCenter
        text: "编辑"
        color: "#3D7EFF"
        font.pixelSize: 13 * Theme.dp
        MouseArea {
            anchors.fill: parent
            anchors.margins: -4 * Theme.dp
            cursorShape: Qt.PointingHandCursor
            onClicked: MainWindowEvents.openDrawer("qrc:/pages/setting/QuickReplySettingPage.qml", {})
        }
    }

    QuickReplyList {
        id: replyList
        anchors.top: header.bottom
        anchors.topMargin: 14 * Theme.dp
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        model: replyModel
        showAddButtons: true
        onAddClicked: quickReplyPage.add(row)
    }
}
