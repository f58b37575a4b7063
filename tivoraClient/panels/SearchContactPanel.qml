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
    // Nothing typed yet: the guide to what can be searched.
    property bool nonoFindContentGuiVisible: keywords === ""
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
        visible: !searchContactPanel.nonoFindContentGuiVisible
        height: visible ? implicitHeight : 0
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
                            ConversationService.findMessageHistory(searchContactPanel.keywords)
                        } else {
                            ContactService.startFindFriendTxtGui(searchContactPanel.keywords)
                            searchContactPanel.findFriendClick()
                        }
                    }
                }
            }
        }
    }

    Text {
        id: resultsTitle
        objectName: "searchResultsTitle"
        visible: searchListView.visible
        anchors.top: searchTools.bottom
        height: visible ? implicitHeight : 0
        textFormat: Text.PlainText
        leftPadding: 16 * Theme.dp
        topPadding: 8 * Theme.dp
        bottomPadding: 2 * Theme.dp
        text: "搜索结果"
        color: "#333333"
        font.pixelSize: 13 * Theme.dp
    }

    ListView {
        id: searchListView
        objectName: "searchListView"
        anchors.top: resultsTitle.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        visible: count > 0 && !searchContactPanel.nonoFindContentGuiVisible
        model: ConversationService.getSearchContactModel()
        ScrollBar.vertical: ScrollBar {}

        section.property: "chatMode"
        section.delegate: Text {
            textFormat: Text.PlainText
            leftPadding: 16 * Theme.dp
            topPadding: 6 * Theme.dp
            bottomPadding: 4 * Theme.dp
            text: section === "1" ? "群聊" : "联系人"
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

    Column {
        objectName: "searchGuide"
        visible: searchContactPanel.nonoFindContentGuiVisible
        anchors.top: parent.top
        anchors.topMargin: 60 * Theme.dp
        width: parent.width
        spacing: 10 * Theme.dp
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 48 * Theme.dp
            height: width
            source: parent.visible ? "qrc:/images/ico_search.svg" : ""
        }
        Text {
            objectName: "searchGuideTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: "搜索联系人/群名称"
            color: "#333333"
            font.pixelSize: 14 * Theme.dp
        }
        Text {
            objectName: "searchGuideHint"
            width: parent.width
            leftPadding: 20 * Theme.dp
            rightPadding: 20 * Theme.dp
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: "请输入想要搜索的好友昵称、备注名或群名称"
            color: "#999999"
            font.pixelSize: 12 * Theme.dp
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
