import QtQuick 2.12
import QtQuick.Window 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/controls"
import "qrc:/panels"
import "qrc:/panels/setting"
import "qrc:/js/WebReply.js" as WebReply
import "qrc:/js/WindowPlace.js" as WindowPlace

// The agent's own quick replies, in the drawer: edit a text or the categories, search the library, and put a
// text into the open conversation's input box with a click.
Rectangle {
    id: quickReplySettingPage
    objectName: "quickReplySettingPage"

    // The own text being deleted: {"relId", "categoryId", "msgText"}; null when none.
    property var deleting: null

    // Creates one of the editing windows from its address and shows it when it is ready.
    function openWindow(url, properties) {
        var component = Qt.createComponent(url)
        if (component.status !== Component.Ready) {
            console.warn("QuickReplySettingPage: " + url + " could not be created:", component.errorString())
            return null
        }
        var window = component.createObject(quickReplySettingPage, properties || {})
        WindowPlace.showOver(window, quickReplySettingPage.Window.window)
        return window
    }

    function editReply(relId, categoryId, msgText) {
        openWindow("qrc:/pages/setting/EditCustomMsgPage.qml",
                   {"relId": relId, "categoryId": categoryId, "replyText": msgText})
    }

    // Asked first; the text goes once the service deleted it.
    function askDelete(relId, categoryId, msgText) {
        deleting = {"relId": relId, "categoryId": categoryId, "msgText": msgText}
        deleteDialog.contentText = "确定删除快捷回复“" + msgText + "”吗?"
        WindowPlace.showOver(deleteDialog, quickReplySettingPage.Window.window)
    }

    function deleteReply() {
        if (!deleting)
            return
        CustomerMannager.updateCustomQuickReply(deleting.relId, deleting.categoryId, 0, deleting.msgText, 0)
    }

    // Shows the rows whose category or text contains the search text.
    function filter(text) {
        replyList.fillMatching(replyModel, allReplies, text)
    }

    color: "#FFFFFF"

    Component.onCompleted: {
        replyList.fillSamples(allReplies, false)
        filter("")
        Qt.callLater(CustomerMannager.getCustomQuickReplys)
    }

    // The agent's own texts, as the service keeps them (again after one was added).
    // A deletion without an answer: whether the service deleted the text is asked, and the list shows what it
    // holds.
    function deleteChecked(code, jsonObject, reason) {
        var asked = deleteCheck.deleting
        var held = code === 1 && Array.isArray(jsonObject.data)
        var kept = false
        for (var i = 0; held && i < jsonObject.data.length; ++i)
            kept = kept || jsonObject.data[i].relId === asked.relId
        if (held && !kept) {
            deleteCheck.stop()
            replyNotice.show("客服服务应答迟缓，已删除：" + asked.msgText, false)
            return
        }
        if (deleteCheck.again())
            return
        replyNotice.show(held ? "未能删除：" + deleteCheck.reason + "，列表为客服服务所存"
                              : "未能删除：" + deleteCheck.reason + "，也无法向客服服务确认（"
                                + WebReply.refusal(code, jsonObject, reason) + "）", true)
    }

    ServiceRecheck {
        id: deleteCheck
        // The text asked to be deleted, and why the deletion got no answer.
        property var deleting: null
        property string reason: ""
        readOperation: "getCustomQuickReplys"
        ask: CustomerMannager.getCustomQuickReplys
        onAnswered: quickReplySettingPage.deleteChecked(code, jsonObject, reason, last)
    }

    Connections {
        target: CustomerMannager
        function onSigWebReply(operation, code, jsonObject, reason) {
            if (operation === "updateCustomQuickReply" && quickReplySettingPage.deleting) {
                var asked = quickReplySettingPage.deleting
                quickReplySettingPage.deleting = null
                if (code === 1) {
                    console.log("QuickReplySettingPage: deleted")
                    replyNotice.show("已删除：" + asked.msgText, false)
                } else if (WebReply.noAnswer(code)) {
                    deleteCheck.deleting = asked
                    deleteCheck.reason = WebReply.refusal(code, jsonObject, reason)
                    replyNotice.show("删除未获应答（" + deleteCheck.reason + "），正在向客服服务确认…", false)
                    deleteCheck.start()
                    return
                } else {
                    replyNotice.show("未能删除：" + WebReply.refusal(code, jsonObject, reason), true)
                    return
                }
            }
            if ((operation === "addCustomQuickReply" || operation === "updateCustomQuickReply") && code === 1) {
                Qt.callLater(CustomerMannager.getCustomQuickReplys)
                return
            }
            if (operation !== "getCustomQuickReplys")
                return
            if (code !== 1 || !Array.isArray(jsonObject.data)) {
                if (!deleteCheck.active)
                    replyNotice.show("未能获取快捷回复：" + WebReply.refusal(code, jsonObject, reason), true)
                return
            }
            replyList.fillReplies(allReplies, jsonObject.data, false, {})
            quickReplySettingPage.filter(searchField.text.trim())
        }
    }

    ListModel { id: allReplies }

    ListModel { id: replyModel }

    Text {
        id: header
        anchors.left: parent.left
        anchors.leftMargin: 16 * Theme.dp
        anchors.top: parent.top
        anchors.topMargin: 16 * Theme.dp
        text: "我的快捷回复"
        color: "#333333"
        font.pixelSize: 15 * Theme.dp
    }

    // Clear of the drawer's close button at its top right.
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 48 * Theme.dp
        anchors.verticalCenter: header.verticalCenter
        spacing: 12 * Theme.dp

        Image {
            objectName: "btnEditMessage"
            width: 16 * Theme.dp
            height: 16 * Theme.dp
            source: "qrc:/images/ico_editor.svg"
            MouseArea {
                anchors.fill: parent
                anchors.margins: -4 * Theme.dp
                cursorShape: Qt.PointingHandCursor
                onClicked: quickReplySettingPage.openWindow("qrc:/pages/setting/EditCustomMsgPage.qml")
            }
        }

        Image {
            objectName: "btnEditCategory"
            width: 16 * Theme.dp
            height: 16 * Theme.dp
            source: "qrc:/images/ico_quick_setting.svg"
            MouseArea {
                anchors.fill: parent
                anchors.margins: -4 * Theme.dp
                cursorShape: Qt.PointingHandCursor
                onClicked: quickReplySettingPage.openWindow("qrc:/pages/setting/EidtCategoryPage.qml")
            }
        }
    }

    TextField {
        id: searchField
        anchors.top: header.bottom
        anchors.topMargin: 12 * Theme.dp
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 12 * Theme.dp
        placeholderText: "搜索"
        selectByMouse: true
        onTextChanged: quickReplySettingPage.filter(text.trim())
    }

    Text {
        id: heading
        anchors.top: searchField.bottom
        anchors.topMargin: 12 * Theme.dp
        anchors.left: parent.left
        anchors.leftMargin: 14 * Theme.dp
        text: "快捷消息库"
        color: "#333333"
        font.pixelSize: 14 * Theme.dp
    }

    QuickReplyList {
        id: replyList
        anchors.top: heading.bottom
        anchors.topMargin: 8 * Theme.dp
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        model: replyModel
        editable: true
        onTextClicked: ConversationService.setQuickReplyBody(msgText)
        onEditClicked: quickReplySettingPage.editReply(relId, categoryId, msgText)
        onDeleteClicked: quickReplySettingPage.askDelete(relId, categoryId, msgText)
    }

    MessageDialog {
        id: deleteDialog
        objectName: "deleteReplyDialog"
        buttonOkText: "删除"
        buttonOkColor: "#FF5858"
        onOk: quickReplySettingPage.deleteReply()
        onCancel: quickReplySettingPage.deleting = null
    }

    DeskNotice {
        id: replyNotice
        objectName: "replyNotice"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16 * Theme.dp
    }
}
