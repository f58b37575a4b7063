import QtQuick 2.12

// Stands for the chat page in the container test: the properties the container creates it with.
Item {
    property string itemKey: ""
    property int chatMode: 0
    property int chatType: 0
    property string friendId: ""
    property bool isMsgTop: false
    property string itemName: ""
    property string itemPhoto: ""
    property bool isMsgDoNotDisturb: false
    property var conversationModel: null
}
