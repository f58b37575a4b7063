import QtQuick 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/js/MessageText.js" as MessageText

// A received text as the bodies show it: converted (escaped, emoji pictures, links), selectable, read-only.
// Ctrl+C copies the selection through the service; a link opens in the browser when it is a web address.
TextEdit {
    id: textArea
    objectName: "messageText"

    property string source: ""
    property int emojiSize: 24
    property bool robot: false
    property real maxWidth: 300

    readOnly: true
    selectByMouse: true
    selectByKeyboard: true
    persistentSelection: false
    textFormat: TextEdit.RichText
    wrapMode: TextEdit.Wrap
    color: "#222222"
    font.pixelSize: 14 * Theme.dp
    text: MessageText.convertText(source, EmojiMap.emojiNames, emojiSize, robot)
    width: Math.min(Math.ceil(contentWidthProbe.implicitWidth) + 2, maxWidth)

    onLinkActivated: MessageText.openLink(link)

    Keys.onPressed: {
        if (event.matches(StandardKey.Copy)) {
            if (typeof ConversationService.copyMessage === "function")
                ConversationService.copyMessage(selectedText)
            else
                textArea.copy()
            event.accepted = true
        }
    }

    // The unwrapped width of the same text, which the body's width follows up to maxWidth.
    Text {
        id: contentWidthProbe
        visible: false
        textFormat: Text.RichText
        font: textArea.font
        text: textArea.text
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        cursorShape: textArea.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
}
