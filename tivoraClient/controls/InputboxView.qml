import QtQuick 2.12
import TivoraUIEvents 1.0

// The chat page's message input. This form holds its interface only; typing, mentions, the clipboard and
// sending join it with the chat page.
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
}
