pragma Singleton
import QtQuick 2.12

// Requests between the parts of the main page; the receivers do the work.
QtObject {
    signal loadSubMenu(var moduleName)
    signal loadConversationContainer(var args)
    signal clearConversationContainer()
    signal loadPrivateMessageConversationContainer(var args)
    signal clearPrivateMessageConversationContainer()
    signal loadContactContainer(var url, var args)
    signal clearContactContainer()
    signal createConversation(var args)
    signal createAtInfo(var atUser, var userId)
    signal doubleTopMessage()
    signal setWindowRemark(var remark)
}
