import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/panels/search"

// The search results: friends and groups in sections, each section's fold footer, the rows that search the
// chat history or the network, and the empty states.
Rectangle {
    id: searchContactPanel
    objectName: "searchContactPanel"

    property string keywords: ""
    property string showAllUserTextText: ""
    property string showAllUserGroupTextText: ""
    property bool showAllUserTextVisible: false
    property bool showAllUserGroupTextVisible: false
    property bool searchListViewVisible: searchListView.count > 0
    property bool noContentGuiVisible: keywords !== "" && searchListView.count === 0
    property bool nonoFindContentGuiVisible: false
    property bool hasChinese: /[\u4e00-\u9fa5]/.test(keywords)
    property alias listView: searchListView

    signal searchItemClicked(var args)
    signal foldOrUnfold(string str)
    signal findFriendClick()

    function getSearchListViewCount() {
        return searchListView.count
    }

    // Whether row is the last of its section (where its fold footer goes).
    function isLastOfSection(row) {
        var model = searchListView.model
        if (!model || row < 0)
            return false
        var mode = model.data(model.index(row, 0), 262)
        return row === model.rowCount() - 1 || model.data(model.index(row + 1, 0), 262) !== mode
    }

    function openResult(id, name, photo, mode) {
        if (mode === ChatMode.GROUP) {
            GroupService.getGroupInfo(id)
            searchItemClicked({"chatMode": ChatMode.GROUP, "chatType": ChatType.FRIEND, "userId": id,
                               "userName": name, "userPhoto": photo})
        } else {
            searchItemClicked({"chatMode": ChatMode.SINGLE, "chatType": ChatType.FRIEND, "userId": id,
                               "userName": name, "userPhoto": photo})
        }
    }

    color: "#FFFFFF"

    Column {
        id: searchTools
        width: parent.width
        Repeater {
            model: [{text: "搜索聊天记录", objectName: "searchHistoryRow", icon: "qrc:/images/ico_search_message.svg"},
                    {text: "网络查找Tivora号/手机号", objectName: "findFriendRow", icon: "qrc:/images/ico_search_add.svg"}]
            delegate: Rectangle {
                objectName: modelData.objectName
                width: searchTools.width
                height: 44 * Theme.dp
                color: toolArea.containsMouse ? "#F2F5FA" : "#FFFFFF"
                Image {
                    id: toolIcon
                    x: 16 * Theme.dp
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24 * Theme.dp
                    height: width
                    source: modelData.icon
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.left: toolIcon.right
                    anchors.leftMargin: 10 * Theme.dp
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.text
                    font.pixelSize: 13 * Theme.dp
                }
                MouseArea {
                    id: toolArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        if (index === 0) {
                            ConversationService.findMessageHistory()
                        } else {
                            ContactService.startFindFriendTxtGui(searchContactPanel.keywords)
                            searchContactPanel.findFriendClick()
                        }
                    }
                }
            }
        }
    }

    ListView {
        id: searchListView
        objectName: "searchListView"
        anchors.top: searchTools.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        visible: count > 0
        model: ConversationService.getSearchContactModel()
        ScrollBar.vertical: ScrollBar {}

        section.property: "chatMode"
        section.delegate: Text {
            textFormat: Text.PlainText
            leftPadding: 16 * Theme.dp
            topPadding: 6 * Theme.dp
            bottomPadding: 4 * Theme.dp
            text: section === "1" ? "群组" : "好友"
            color: "#999999"
            font.pixelSize: 12 * Theme.dp
        }

        delegate: Column {
            width: searchListView.width
            readonly property bool lastOfSection: searchContactPanel.isLastOfSection(index)
            SearchItem {
                width: parent.width
                itemId: model.id
                itemRemark: model.remark
                itemName: model.name
                itemReserve: model.reserveField
                itemPhoto: model.headPhoto
                itemMobile: model.userMobile
                itemTivoraId: model.tivoraId
                itemMemberRemark: model.memberRemark
                itemMemberName: model.memberName
                itemType: model.chatMode
                itemSectionText: model.sectionText
                itemChatType: model.chatType
                itemSearchFocus: model.searchFocus
                onClicked: searchContactPanel.openResult(model.id, model.remark !== "" ? model.remark : model.name,
                                                         model.headPhoto, model.chatMode)
            }
            Text {
                objectName: model.chatMode === ChatMode.GROUP ? "groupFoldFooter" : "friendFoldFooter"
                readonly property bool group: model.chatMode === ChatMode.GROUP
                visible: parent.lastOfSection && (group ? searchContactPanel.showAllUserGroupTextVisible
                                                        : searchContactPanel.showAllUserTextVisible)
                height: visible ? 30 * Theme.dp : 0
                textFormat: Text.PlainText
                leftPadding: 16 * Theme.dp
                verticalAlignment: Text.AlignVCenter
                text: group ? searchContactPanel.showAllUserGroupTextText : searchContactPanel.showAllUserTextText
                color: "#3D7EFF"
                font.pixelSize: 12 * Theme.dp
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: searchContactPanel.foldOrUnfold(parent.group ? "group" : "user")
                }
            }
        }
    }

    Text {
        objectName: "noSearchResult"
        visible: searchContactPanel.noContentGuiVisible
        anchors.top: searchTools.bottom
        anchors.topMargin: 40 * Theme.dp
        anchors.horizontalCenter: parent.horizontalCenter
        textFormat: Text.PlainText
        text: " 无匹配结果"
        color: "#999999"
        font.pixelSize: 13 * Theme.dp
    }
}
