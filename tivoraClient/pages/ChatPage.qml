import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Dialogs 1.3
import QtQuick.Window 2.12
import TivoraService 1.0
import TivoraUIEvents 1.0
import "qrc:/controls"
import "qrc:/panels/chat"

// The page of one open conversation: the message panel on top, the tool bar and the input box below, dropped
// files, the multiple-selection bar and the tips for the service's refusals.
Item {
    id: chatPage
    objectName: "chatPage"

    property var args: ({})
    property var privateImgList: []
    property string itemKey: ""
    property string friendId: ""
    property string itemName: ""
    property string itemPhoto: ""
    property var conversationModel: null
    property int chatMode: ChatMode.SINGLE
    property int chatType: ChatType.FRIEND
    property bool atLastPosition: true
    property var fileDialog: fileDialogId
    property var imageDialog: imageDialogId
    property var selectCardDialog: null
    property var emojiToolBar: null
    property int selecteStartIndex: -1
    property int selecteEndIndex: -1
    property bool isEmoji: false
    property bool isClipScrren: false
    property bool isMsgTop: false
    property bool isMsgDoNotDisturb: false
    // Whether the conversation's row showed an unread mention of the user when it was opened.
    property bool isAtMy: false
    // While the panel is in multiple selection, the selection bar takes the input area's place.
    property bool isMultipSelected: false
    property bool deleteEnabled: false

    readonly property bool isRobot: chatMode === ChatMode.ROTBOT
    readonly property bool isFileHelper: chatType === ChatType.FILEHELPER
    // A conversation this program no longer serves (a desk's customer handed over to a colleague) takes no input;
    // the chat panel says to whom it went.
    readonly property bool inputClosed: !!(outputLoader.item && outputLoader.item.handedOverTo)
    readonly property int maxFiles: 10
    // The values of emojiInputAction's imgType.
    readonly property int emojiTypeEmoji: 0
    readonly property int emojiTypeSticker: 1
    readonly property int emojiTypeGif: 2

    function showTip(text) {
        console.log("ChatPage::showTip, a tip of", String(text).length, "characters")
        tipDialog.display(text)
    }

    // Makes a unit from its URL under parentItem (not opened); a unit that cannot be made is logged, null then.
    function createUnit(url, parentItem, properties) {
        var component = Qt.createComponent(url)
        var object = component.status === Component.Ready ? component.createObject(parentItem, properties || {})
                                                          : null
        if (!object)
            console.warn("ChatPage: " + url + " could not be created: " + component.errorString())
        return object
    }

    function sendMsg() {
        if (inputboxView.isUntouched()) {
            showTip("不能发送空白消息！")
            return
        }
        var html = inputboxView.getInputText()
        console.log("ChatPage::sendMsg itemKey:", itemKey, "atUsers:", inputboxView.userIdArray.length)
        // What could not be sent stays in the input.
        if (!ConversationService.sendHtmlMessage(itemKey, friendId, chatMode, chatType, html,
                                                 inputboxView.userIdArray)) {
            showTip("消息未发送：输入框的内容无法读取")
            return
        }
        inputboxView.clear()
    }

    function insertEmoji(code) {
        inputboxView.insertImage("image://syncEmojiImage/" + code, 32, 32)
    }

    // A sticker from the picker's attribute text: its fields travel inside the element's source.
    function insertSticker(attributeText) {
        var keys = ["faceId", "faceName", "originalUrl", "thumbUrl", "thumbMD5", "originalMD5", "localThumbUrl",
                    "localOriginalUrl", "width", "height", "top", "delFlag", "type"]
        var values = {}
        var pattern = /(\w+)="([^"]*)"/g
        var match
        while ((match = pattern.exec(attributeText)) !== null)
            values[match[1]] = match[2].replace(/&quot;/g, "\"").replace(/&lt;/g, "<").replace(/&gt;/g, ">")
                                       .replace(/&amp;/g, "&")
        var query = []
        for (var i = 0; i < keys.length; ++i)
            query.push(keys[i] + "=" + encodeURIComponent(values[keys[i]] === undefined ? "" : values[keys[i]]))
        inputboxView.insertImage("image://asyncFileIconToImage/isface/?" + query.join("&"), 0, 0)
        inputboxView.insertBody("<br />")
    }

    // A picture enters the input once its image is loaded: the input draws a picture whose image it finds loaded
    // as it lays the picture out, but not always one whose image arrives after that (it kept the picture's place,
    // blank).
    function insertPicture(pathOrUrl) {
        var source = ConversationService.inputPictureSource(FileUrls.toPath(pathOrUrl))
        var loading = picturePreload.createObject(chatPage, {"source": source})
        var insert = function () {
            if (loading.status === Image.Loading)
                return
            inputboxView.insertImage(source, 0, 0)
            inputboxView.insertBody("<br />")
            loading.destroy()
        }
        if (loading.status === Image.Loading)
            loading.statusChanged.connect(insert)
        else
            insert()
    }

    Component {
        id: picturePreload
        Image {
            visible: false
            asynchronous: true
        }
    }

    function insertFile(pathOrUrl) {
        var path = FileUrls.toPath(pathOrUrl)
        if (ConversationService.getFileIsLarge(path))
            return
        inputboxView.insertImage(ConversationService.inputFileSource(path), 216, 70)
    }

    function insertMention(userName, userId) {
        inputboxView.insertMention(userName, userId)
    }

    // A choice of the emoji popup.
    function emojiInputAction(emojiName, imgType) {
        console.log("ChatPage::emojiInputAction imgType:", imgType)
        if (imgType === emojiTypeSticker)
            insertSticker(emojiName)
        else if (imgType === emojiTypeGif)
            insertPicture(emojiName)
        else
            insertEmoji(emojiName)
        inputboxView.setFocus()
    }

    function openEmojiPopup() {
        ConversationService.getAllExpress()
        if (!emojiToolBar) {
            emojiToolBar = createUnit("qrc:/panels/chat/EmojiPageView.qml", chatPage, {})
            if (!emojiToolBar)
                return
            emojiToolBar.emojiInput.connect(emojiInputAction)
        }
        emojiToolBar.x = 8 * Theme.dp
        emojiToolBar.y = toolBar.y - emojiToolBar.height
        emojiToolBar.open()
    }

    // Files chosen in a dialog or dropped: more than ten are refused as a whole.
    function insertFiles(urls) {
        if (urls.length > maxFiles) {
            showTip("单次最多发送10个文件")
            return false
        }
        for (var i = 0; i < urls.length; ++i)
            insertFile(String(urls[i]))
        return true
    }


    // The client's own screenshot window; the clipped picture comes back into this input. (The global
    // screenshot key goes to the screenshot program instead, which pastes through the service.)
    // Opens a file dialog; the first time in its start folder. (The dialog takes a folder only once it has
    // been opened: one set before is lost.)
    function openFileDialog(dialog) {
        dialog.open()
        if (!dialog.placed) {
            dialog.placed = true
            dialog.folder = dialog.startFolder
        }
    }

    // After a dialog of the tool bar: the window and its input have the keys again, so that typing and Enter go
    // where the person left them.
    function backToInput() {
        if (Window.window)
            Window.window.requestActivate()
        inputboxView.setFocus()
    }

    // "清屏": the conversation's cached messages go, and the panel, which shows a copy of them, empties with them.
    function clearScreen() {
        ConversationService.clearMessageListModel(itemKey)
        if (outputLoader.item && typeof outputLoader.item.clearScreen === "function")
            outputLoader.item.clearScreen()
    }

    function startScreenshot() {
        isClipScrren = ConversationService.getScreenStatus()
        if (isClipScrren) {
            // The screen is taken once the window is out of it.
            AppBackstageEvents.minMainWindow()
            screenshotDelay.start()
            return null
        }
        return openScreenshot()
    }

    function openScreenshot() {
        var clip = createUnit("qrc:/screenshot/ScreenshotWindow.qml", null, {})
        if (!clip)
            return null
        clip.sigClipImg.connect(function (filePath, fileName) {
            console.log("ChatPage: screenshot", fileName)
            chatPage.insertPicture(filePath)
        })
        clip.visibleChanged.connect(function () {
            if (clip.visible)
                return
            // The window hidden for the screenshot comes back once it is taken or given up.
            if (chatPage.isClipScrren)
                MainWindowEvents.normalWindow()
            clip.destroy()
        })
        clip.showFullScreen()
        return clip
    }

    function openCardDialog() {
        selectCardDialog = createUnit("qrc:/panels/cards/SelectCardDialog.qml", null,
                                      {"itemKey": itemKey, "chatMode": chatMode, "chatType": chatType,
                                       "itemId": friendId})
        if (selectCardDialog)
            selectCardDialog.show()
    }

    function deleteSelected() {
        var panel = outputLoader.item
        var ids = panel ? panel.deleteMultipMsgId : []
        console.log("ChatPage::deleteSelected count:", ids.length)
        ConversationService.deleteMultipMessage(itemKey, ids)
        exitMultipleChoice()
    }

    function exitMultipleChoice() {
        isMultipSelected = false
        if (outputLoader.item)
            outputLoader.item.setMultipleSelection(false)
    }

    // The input goes to the conversation as its draft: the editor's HTML to put back, and its plain form for
    // the conversation list.
    function saveDraft() {
        if (itemKey === "")
            return
        var draft = {}
        if (!inputboxView.isUntouched()) {
            var html = inputboxView.getInputText()
            draft = {"content": html, "text": ConversationService.draftMsgFormat(html)}
        }
        ConversationService.setDraftMessage(itemKey, draft)
    }

    function restoreDraft() {
        var draft = conversationModel ? conversationModel.draftMessage : null
        if (draft && draft["content"])
            inputboxView.setInputText(draft["content"])
    }

    Component.onCompleted: {
        if (args) {
            if (itemKey === "" && args.itemKey) itemKey = args.itemKey
            if (friendId === "" && args.userId !== undefined) friendId = String(args.userId)
            if (itemName === "" && args.itemName) itemName = args.itemName
            if (itemPhoto === "" && args.itemPhoto) itemPhoto = args.itemPhoto
            if (args.chatMode !== undefined) chatMode = args.chatMode
            if (args.chatType !== undefined) chatType = args.chatType
        }
        if (!conversationModel && itemKey !== "")
            conversationModel = ConversationService.getConversationModel(itemKey)
        if (typeof SettingService.isUserEnterSendMessage === "function")
            inputboxView.isUserEnterSendMessage = SettingService.isUserEnterSendMessage()
        outputLoader.setSource("qrc:/panels/ChatOutputPanel.qml",
                               {"itemKey": itemKey, "chatMode": chatMode, "chatType": chatType, "friendId": friendId,
                                "itemName": itemName, "itemPhoto": itemPhoto, "showAtMe": isAtMy})
        restoreDraft()
        console.log("ChatPage::onCompleted itemKey:", itemKey)
    }

    Component.onDestruction: {
        saveDraft()
        if (itemKey !== "")
            ConversationService.setAtRead(itemKey)
    }

    Connections {
        target: ConversationService
        // Some of these answers come from parts of the service that are still being joined.
        ignoreUnknownSignals: true
        function onSendMessageSuccessed(id) { console.log("ChatPage::sendMessageSuccessed", id) }
        // A refused or failed send (the message stays in the chat, marked failed) and the sticker collection's
        // answers: the service's text is shown over the chat.
        function onSendMessageFailed(id, error) {
            console.log("ChatPage::sendMessageFailed", id, error)
            if (error !== "")
                chatPage.showTip(error)
        }
        // A recall or a deletion of this chat's messages that did not go through: why.
        function onMessageOperationFailed(key, text) {
            if (key === chatPage.itemKey)
                chatPage.showTip(text)
        }
        function onClearConversationMsg(conversationId) {
            if (conversationId === chatPage.itemKey)
                MainPageEvents.clearConversationContainer()
        }
        function onClearPrivateMessageConversationMsg(conversationId) {
            if (conversationId === chatPage.itemKey)
                MainPageEvents.clearPrivateMessageConversationContainer()
        }
        function onInsertMsgToInput(conversationId, code, msg) {
            if (conversationId !== chatPage.itemKey || chatPage.inputClosed)
                return
            if (code < 0) {
                chatPage.showTip(msg)
                return
            }
            inputboxView.insertBody(msg)
            // The text goes out with Enter, as anything typed there.
            inputboxView.setFocus()
        }
        function onInsertImageToInput(conversationId, url) {
            if (conversationId === chatPage.itemKey)
                chatPage.insertPicture(url)
        }
        function onInsertVideoToInput(conversationId, url, smallPath) {
            if (conversationId === chatPage.itemKey)
                chatPage.insertFile(url)
        }
        function onInsertFileToInput(conversationId, url) {
            if (conversationId === chatPage.itemKey)
                chatPage.insertFile(url)
        }
        function onSigSaveFile(saveStatus) {
            if (!saveStatus)
                chatPage.showTip("保存文件失败!")
        }
        function onSigShowImage(imagePath, itemKey, localMsgId, msgType) {
            if (itemKey !== chatPage.itemKey)
                return
            var pictures = ConversationService.getMessageImageList()
            if (chatPage.privateImgList.length > 0)
                pictures = chatPage.privateImgList
            ConversationService.getChatSessionInAllPicturePath(pictures, imagePath)
        }
        function onSigNullFileTips(fileName) { chatPage.showTip(fileName + "是一个空文件,无法发送!") }
        function onSigPasteFailed() { chatPage.showTip("暂不支持您复制的内容!") }
        // A refusal from a drop carries its reason; one from the size check carries only the name.
        function onSigGifSizeLarge(fileName) {
            chatPage.showTip(fileName.indexOf("不能大于") >= 0 ? fileName : fileName + " Gif不能大于5M")
        }
        function onSigFileSizeLarge(fileName) { chatPage.showTip(fileName + ",不能大于200M") }
        function onSigExceedGroupTips() { chatPage.showTip("群超出限定人数,无法添加!") }
    }

    Connections {
        target: SettingService
        ignoreUnknownSignals: true
        function onIsUserEnterSendMessageSig(isEnter) { inputboxView.isUserEnterSendMessage = isEnter }
    }

    Connections {
        // The customer-service desk has no screenshot program.
        target: typeof ScreenshotOper !== "undefined" ? ScreenshotOper : null
        function onScreenshotComplete() {
            if (chatPage.isClipScrren)
                MainWindowEvents.normalWindow()
        }
    }

    Connections {
        target: MainPageEvents
        function onCreateAtInfo(atUser, userId) { chatPage.insertMention(atUser, userId) }
    }

    NetworkErrorView {
        id: networkError
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        visible: !AppBackstageEvents.isOnline && !AppBackstageEvents.isClose
        height: visible ? 32 * Theme.dp : 0
    }

    // The message panel of the open conversation.
    Item {
        id: outputArea
        anchors.top: networkError.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: toolBar.top

        Loader {
            id: outputLoader
            objectName: "chatOutputLoader"
            anchors.fill: parent
        }

        Connections {
            target: outputLoader.item
            ignoreUnknownSignals: true
            function onSigShowMultipMessage() { chatPage.isMultipSelected = true }
            function onSigEnableDel(isEnable) { chatPage.deleteEnabled = isEnable }
        }
    }

    Rectangle {
        id: toolBar
        objectName: "chatToolBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: inputArea.top
        height: 40 * Theme.dp
        visible: !chatPage.isMultipSelected
        color: "#FFFFFF"

        Rectangle {
            width: parent.width
            height: 1
            color: "#E5E8EC"
        }

        // What goes into the input box; the history and 清屏 on the right stay for a closed chat.
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 12 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            spacing: 14 * Theme.dp
            enabled: !chatPage.inputClosed
            opacity: enabled ? 1 : 0.4

            ChatToolButton {
                objectName: "toolEmoji"
                tip: "表情"
                normal: "qrc:/images/ico_chat_emoji.svg"
                hovered: "qrc:/images/toolbar/emoj_sed.svg"
                onClicked: chatPage.openEmojiPopup()
            }
            ChatToolButton {
                objectName: "toolImage"
                tip: "图片"
                visible: !chatPage.isRobot
                normal: "qrc:/images/ico_chat_image.svg"
                hovered: "qrc:/images/toolbar/image_sed.svg"
                onClicked: chatPage.openFileDialog(imageDialogId)
            }
            ChatToolButton {
                objectName: "toolClip"
                tip: "截图"
                visible: !chatPage.isRobot
                normal: "qrc:/images/toolbar/clip.svg"
                hovered: "qrc:/images/toolbar/clip_sed.svg"
                onClicked: chatPage.startScreenshot()
            }
            ChatToolButton {
                objectName: "toolClipOption"
                tip: "截图时隐藏当前窗口"
                visible: !chatPage.isRobot
                width: 14 * Theme.dp
                normal: "qrc:/images/icon_open.svg"
                hovered: "qrc:/images/icon_open_sed.svg"
                onClicked: clipMenu.popup()
            }
            ChatToolButton {
                objectName: "toolFile"
                tip: "文件"
                visible: !chatPage.isRobot
                normal: "qrc:/images/ico_chat_file.svg"
                hovered: "qrc:/images/toolbar/file_sed.svg"
                onClicked: chatPage.openFileDialog(fileDialogId)
            }
            ChatToolButton {
                objectName: "toolCard"
                tip: "名片"
                visible: !chatPage.isRobot && !chatPage.isFileHelper
                normal: "qrc:/images/ico_chat_contactcard.svg"
                hovered: "qrc:/images/toolbar/card_sed.svg"
                onClicked: chatPage.openCardDialog()
            }
        }

        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            spacing: 14 * Theme.dp

            ChatToolButton {
                objectName: "toolHistory"
                tip: "消息记录"
                normal: "qrc:/images/ico_chat_history.svg"
                hovered: "qrc:/images/toolbar/recoding_sed.svg"
                onClicked: AppBackstageEvents.openDrawer("qrc:/pages/drawer/ChatHistoryPage.qml",
                                                         {"itemKey": chatPage.itemKey, "chatMode": chatPage.chatMode})
            }
            ChatToolButton {
                objectName: "toolClear"
                tip: "清屏"
                normal: "qrc:/images/ico_chat_screenclear.svg"
                hovered: "qrc:/images/toolbar/clear_sed.svg"
                onClicked: chatPage.clearScreen()
            }
        }
    }

    Menu {
        id: clipMenu
        MenuItem {
            text: "截图时隐藏当前窗口"
            checkable: true
            checked: ConversationService.getScreenStatus()
            onToggled: ConversationService.setScreenStatus(checked)
        }
    }

    Item {
        id: inputArea
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 150 * Theme.dp

        InputboxView {
            id: inputboxView
            objectName: "inputboxView"
            anchors.fill: parent
            visible: !chatPage.isMultipSelected
            enabled: !chatPage.inputClosed
            opacity: enabled ? 1 : 0.4
            friendId: chatPage.friendId
            chatMode: chatPage.chatMode
            itemKey: chatPage.itemKey
            onSendBtnClick: chatPage.sendMsg()
        }

        Rectangle {
            id: selectionBar
            objectName: "selectionBar"
            anchors.fill: parent
            visible: chatPage.isMultipSelected
            color: "#F5F7FA"

            Row {
                anchors.centerIn: parent
                spacing: 60 * Theme.dp

                ChatToolButton {
                    objectName: "selectionDelete"
                    tip: "删除"
                    width: 44 * Theme.dp
                    normal: chatPage.deleteEnabled ? "qrc:/images/multip/icon_delete.svg"
                                                   : "qrc:/images/multip/icon_delete_2.svg"
                    hovered: chatPage.deleteEnabled ? "qrc:/images/multip/icon_delete_1.svg" : ""
                    onClicked: {
                        if (chatPage.deleteEnabled)
                            deleteConfirm.show()
                    }
                }
                ChatToolButton {
                    objectName: "selectionExit"
                    tip: "退出"
                    width: 44 * Theme.dp
                    normal: "qrc:/images/multip/icon_exit.svg"
                    hovered: "qrc:/images/multip/icon_exit_1.svg"
                    onClicked: chatPage.exitMultipleChoice()
                }
            }
        }
    }

    // Dropped files, or a dropped text as plain text, enter the input as a paste does.
    DropArea {
        anchors.fill: parent
        onDropped: {
            if (drop.hasUrls || drop.hasText) {
                ConversationService.dropToInputMessage(chatPage.itemKey, drop.hasUrls ? drop.urls : [],
                                                       drop.hasText ? drop.text : "")
                drop.acceptProposedAction()
            }
        }
    }

    PopupDialog {
        id: tipDialog
        objectName: "chatTip"
        anchors.centerIn: parent
        z: 10
    }

    Timer {
        id: screenshotDelay
        interval: 400
        onTriggered: chatPage.openScreenshot()
    }

    MessageDialog {
        id: deleteConfirm
        objectName: "deleteConfirm"
        contentText: "您是否删除选择的消息?"
        onOk: chatPage.deleteSelected()
    }

    FileDialog {
        id: fileDialogId
        title: "打开"
        selectMultiple: true
        nameFilters: ["All files (*.*)"]
        // The user's own folder, not the program's working folder.
        property url startFolder: shortcuts.home
        property bool placed: false
        onAccepted: {
            chatPage.insertFiles(fileUrls)
            chatPage.backToInput()
        }
        onRejected: chatPage.backToInput()
    }

    FileDialog {
        id: imageDialogId
        title: "打开"
        selectMultiple: true
        selectExisting: true
        nameFilters: ["Image files (*.jpg *.jpeg *.png *.gif *.bmp)",
            "Multimedia files (*.jpg *.jpeg *.png *.gif *.bmp)", "All files (*.*)"]
        // The user's pictures, else the user's own folder.
        property url startFolder: FileUrls.picturesFolderUrl()
        property bool placed: false
        onAccepted: {
            for (var i = 0; i < fileUrls.length; ++i)
                chatPage.insertPicture(String(fileUrls[i]))
            chatPage.backToInput()
        }
        onRejected: chatPage.backToInput()
    }
}
