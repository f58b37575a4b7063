import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "qrc:/js/PhotoSource.js" as PhotoSource
import "qrc:/js/ExternalLinks.js" as ExternalLinks

// The chat page's rich-text input. Everything inserted that is not typed text (emoji, stickers, pictures,
// files, mentions) stands in the document as an image whose source carries what it is; the chat page hands
// the whole HTML to the conversation service. In a group, "@" opens the list of matching members.
// Nothing enters it as HTML from outside: every paste (Ctrl+V, Shift+Insert, 粘贴, a middle click), like a drop on
// the chat page, goes through the conversation service, which inserts plain text or the files and pictures it names.
Item {
    id: inputboxView

    property string friendId: ""
    property int chatMode: 0
    property string itemKey: ""
    property int keyStartIndex: -1
    property int keyEndIndex: -1
    property string keyWrod: ""
    property bool isUserEnterSendMessage: true
    property var userIdArray: []

    signal sendBtnClick()
    signal sendMessage(var msg)
    signal clearDraftMsg()

    // An attribute value as the editor's HTML needs it.
    function escapeAttribute(text) {
        return String(text).replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }

    // Inserts an image element (with its size when given) at the cursor.
    function insertImage(source, width, height) {
        var size = width > 0 ? " width=\"" + width + "\" height=\"" + height + "\"" : ""
        txtMsg.insert(txtMsg.cursorPosition, "<img src=\"" + escapeAttribute(source) + "\"" + size + " />")
    }

    // Inserts rich text (or an object's element) at the cursor.
    function insertBody(body) {
        txtMsg.insert(txtMsg.cursorPosition, body)
    }

    function clear() {
        txtMsg.text = ""
        userIdArray = []
        closeAtList()
        clearDraftMsg()
    }

    function getStartIndex() { return txtMsg.selectionStart }
    function getEndIndex() { return txtMsg.selectionEnd }

    function removerSelected() {
        if (txtMsg.selectionStart !== txtMsg.selectionEnd)
            txtMsg.remove(txtMsg.selectionStart, txtMsg.selectionEnd)
    }

    function setInputText(text) {
        txtMsg.text = text
        txtMsg.cursorPosition = txtMsg.length
    }

    function getInputText() { return txtMsg.text }

    function setFocus() { txtMsg.forceActiveFocus() }

    // Whether nothing was put in: no character and no image (an image is one character of the document).
    function isUntouched() { return txtMsg.length === 0 }

    // Inserts the mention of a member: its element in place of the typed "@" and keyword, when there is one.
    function insertMention(userName, userId) {
        if (keyStartIndex >= 0 && keyStartIndex <= txtMsg.cursorPosition)
            txtMsg.remove(keyStartIndex, txtMsg.cursorPosition)
        insertImage("image://atUserNameToImageProvider/" + userName + "_@_@_" + userId, 0, 0)
        var ids = userIdArray.slice()
        ids.push(String(userId))
        userIdArray = ids
        console.log("InputboxView::insertMention userId:", userId)
        closeAtList()
    }

    function closeAtList() {
        keyStartIndex = -1
        keyEndIndex = -1
        keyWrod = ""
        atModel.clear()
        groupMemberPopup.close()
    }

    function cut() {
        if (txtMsg.selectionStart === txtMsg.selectionEnd)
            return
        copy()
        removerSelected()
    }

    // The selection goes to the clipboard through the service, which turns pictures and files of the input into
    // file references that a paste brings back as the same pictures and files.
    function copy() {
        if (txtMsg.selectionStart === txtMsg.selectionEnd)
            return
        ConversationService.copyMessage(txtMsg.getFormattedText(txtMsg.selectionStart, txtMsg.selectionEnd))
    }

    function paste() {
        ConversationService.pasteToInputMessage(itemKey)
    }

    // The X selection, at the point of a middle click.
    function pasteSelection(x, y) {
        txtMsg.forceActiveFocus()
        txtMsg.cursorPosition = txtMsg.positionAt(x, y)
        ConversationService.pasteSelectionToInputMessage(itemKey)
    }

    // Follows the typed "@" keyword after each change of the text.
    function followMention() {
        if (chatMode !== ChatMode.GROUP)
            return
        var position = txtMsg.cursorPosition
        if (keyStartIndex < 0) {
            var typed = position > 0 ? txtMsg.getText(position - 1, position) : ""
            if (typed === "@" || typed === "＠") {
                keyStartIndex = position - 1
                keyEndIndex = position
                keyWrod = ""
                console.log("InputboxView::followMention start:", keyStartIndex)
                GroupService.searchKeyword(friendId, keyWrod)
            }
            return
        }
        if (position <= keyStartIndex || txtMsg.getText(keyStartIndex, keyStartIndex + 1) !== "@"
                && txtMsg.getText(keyStartIndex, keyStartIndex + 1) !== "＠") {
            closeAtList()
            return
        }
        keyEndIndex = position
        var keyword = txtMsg.getText(keyStartIndex + 1, position)
        if (/\s/.test(keyword)) {
            closeAtList()
            return
        }
        if (keyword !== keyWrod) {
            keyWrod = keyword
            GroupService.searchKeyword(friendId, keyWrod)
        }
    }

    function sendNow() {
        closeAtList()
        inputboxView.sendBtnClick()
    }

    ListModel {
        id: atModel
        objectName: "atModel"
    }

    Connections {
        target: GroupService
        function onSignalAtUserInfo(object) {
            if (inputboxView.keyStartIndex < 0)
                return
            var list = object["dataList"] || []
            console.log("InputboxView::onSignalAtUserInfo count:", list.length)
            atModel.clear()
            for (var i = 0; i < list.length; ++i) {
                var member = list[i]
                atModel.append({"userId": String(member["userId"] === undefined ? "" : member["userId"]),
                                "userName": String(member["userName"] || ""),
                                "userPhoto": String(member["userPhoto"] || "")})
            }
            atList.currentIndex = 0
            if (atModel.count > 0)
                groupMemberPopup.open()
            else
                groupMemberPopup.close()
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.bottomMargin: 44 * Theme.dp
        clip: true
        contentWidth: width
        contentHeight: txtMsg.contentHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        function ensureVisible(r) {
            if (contentY >= r.y)
                contentY = r.y
            else if (contentY + height <= r.y + r.height)
                contentY = r.y + r.height - height
        }

        TextEdit {
            id: txtMsg
            objectName: "txtMsg"
            width: flick.width
            height: Math.max(flick.height, contentHeight)
            leftPadding: 12 * Theme.dp
            rightPadding: 12 * Theme.dp
            topPadding: 6 * Theme.dp
            textFormat: TextEdit.RichText
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            persistentSelection: true
            font.pixelSize: 14 * Theme.dp
            color: "#333333"
            selectionColor: "#BBD4FF"
            selectedTextColor: "#333333"
            onCursorRectangleChanged: flick.ensureVisible(cursorRectangle)
            onTextChanged: inputboxView.followMention()
            onLinkActivated: ExternalLinks.open(link)

            Text {
                objectName: "inputPlaceholder"
                x: txtMsg.leftPadding
                y: txtMsg.topPadding
                visible: txtMsg.length === 0 && !txtMsg.activeFocus
                text: "请输入消息"
                color: "#B8C0CC"
                font: txtMsg.font
            }

            Keys.onPressed: {
                var modified = (event.modifiers & (Qt.ControlModifier | Qt.ShiftModifier | Qt.AltModifier)) !== 0
                if (groupMemberPopup.opened) {
                    if (event.key === Qt.Key_Up) {
                        atList.decrementCurrentIndex()
                        event.accepted = true
                        return
                    }
                    if (event.key === Qt.Key_Down) {
                        atList.incrementCurrentIndex()
                        event.accepted = true
                        return
                    }
                    if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && atList.currentIndex >= 0) {
                        var member = atModel.get(atList.currentIndex)
                        inputboxView.insertMention(member.userName, member.userId)
                        event.accepted = true
                        return
                    }
                    if (event.key === Qt.Key_Escape) {
                        inputboxView.closeAtList()
                        event.accepted = true
                        return
                    }
                }
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    if (inputboxView.isUserEnterSendMessage !== modified) {
                        inputboxView.sendNow()
                    } else {
                        txtMsg.insert(txtMsg.cursorPosition, "<br />")
                    }
                    event.accepted = true
                    return
                }
                // Every key of the platform's paste, copy and cut (Ctrl+V, Shift+Insert, …), and Ctrl with V, C or X
                // whatever else is held: the editor's own paste would insert the clipboard's HTML.
                var control = (event.modifiers & Qt.ControlModifier) !== 0
                if (event.matches(StandardKey.Paste) || control && event.key === Qt.Key_V) {
                    inputboxView.paste()
                    event.accepted = true
                } else if (event.matches(StandardKey.Copy) || control && event.key === Qt.Key_C) {
                    inputboxView.copy()
                    event.accepted = true
                } else if (event.matches(StandardKey.Cut) || control && event.key === Qt.Key_X) {
                    inputboxView.cut()
                    event.accepted = true
                }
            }

            // The right button opens the edit menu; the middle one pastes the X selection here (the editor's own
            // middle click would insert its HTML).
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.RightButton | Qt.MiddleButton
                cursorShape: Qt.IBeamCursor
                onClicked: {
                    if (mouse.button === Qt.MiddleButton)
                        inputboxView.pasteSelection(mouse.x, mouse.y)
                    else
                        editMenu.popup()
                }
            }
        }
    }

    Menu {
        id: editMenu
        objectName: "inputEditMenu"
        // Typing goes on in the input, as after a paste with the keys.
        onClosed: txtMsg.forceActiveFocus()
        MenuItem { text: "剪切"; onTriggered: inputboxView.cut() }
        MenuItem { text: "复制"; onTriggered: inputboxView.copy() }
        MenuItem { text: "粘贴"; onTriggered: inputboxView.paste() }
    }

    Button {
        id: sendButton
        objectName: "sendButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 16 * Theme.dp
        anchors.bottomMargin: 8 * Theme.dp
        width: 72 * Theme.dp
        height: 28 * Theme.dp
        text: "发送"
        onClicked: inputboxView.sendNow()
    }

    Popup {
        id: groupMemberPopup
        objectName: "groupMemberPopup"
        x: Math.min(txtMsg.cursorRectangle.x, inputboxView.width - width)
        y: -height
        width: 200 * Theme.dp
        height: Math.min(atModel.count, 5) * 36 * Theme.dp + 8 * Theme.dp
        padding: 4 * Theme.dp
        focus: false
        closePolicy: Popup.CloseOnPressOutside

        ListView {
            id: atList
            objectName: "atList"
            anchors.fill: parent
            clip: true
            model: atModel
            delegate: Rectangle {
                width: atList.width
                height: 36 * Theme.dp
                color: ListView.isCurrentItem ? "#D2DBE7" : "transparent"

                Image {
                    id: atPhoto
                    x: 6 * Theme.dp
                    anchors.verticalCenter: parent.verticalCenter
                    width: 26 * Theme.dp
                    height: width
                    sourceSize: Qt.size(width, height)
                    source: PhotoSource.photoSource(model.userPhoto) || PhotoSource.defaultHeadPerson
                    onStatusChanged: {
                        if (status === Image.Error)
                            source = PhotoSource.defaultHeadPerson
                    }
                }

                Text {
                    anchors.left: atPhoto.right
                    anchors.leftMargin: 8 * Theme.dp
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: model.userName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 13 * Theme.dp
                }

                MouseArea {
                    anchors.fill: parent
                    onClicked: inputboxView.insertMention(model.userName, model.userId)
                }
            }
        }
    }
}
