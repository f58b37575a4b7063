import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0

// A list of quick-reply texts in collapsible sections, one per category. Rows: sectionText, msgText,
// selected, and for the library page added and edit. A click on a text reports it; the library page shows
// an add button on each row instead.
ListView {
    id: replyList
    objectName: "quickReplyList"

    property bool showAddButtons: false
    // The agent's own texts: each row offers its pen (edit) and its × (delete).
    property bool editable: false
    // Collapsed categories, by name.
    property var collapsed: ({})

    signal textClicked(string msgText)
    signal addClicked(int row)
    signal editClicked(int relId, int categoryId, string msgText)
    signal deleteClicked(int relId, int categoryId, string msgText)

    function toggle(section) {
        var next = {}
        for (var key in collapsed)
            next[key] = collapsed[key]
        next[section] = !next[section]
        collapsed = next
    }

    // The sample entries every quick-reply list starts with, until the service's own arrive; none of them is
    // marked added (nothing says so yet).
    function fillSamples(model, withFlags) {
        var categories = ["分类一", "分类二", "分类三", "分类四", "分类五"]
        var texts = ["您好，对不起，让您久等了", "我是1024号客服，很高心为您服务"]
        var rows = []
        for (var c = 0; c < categories.length; ++c) {
            for (var t = 0; t < texts.length; ++t)
                rows.push({"categoryName": categories[c], "replyContent": texts[t]})
        }
        fillReplies(model, rows, withFlags, {})
    }

    // Rows from the service's texts ([{"categoryId", "categoryName", "contentId", "replyContent"}]); with flags,
    // a text whose contentId is among addedIds is marked added.
    function fillReplies(model, replies, withFlags, addedIds) {
        // One section per category: in the order of the categories, each keeping the order of its texts.
        var order = []
        for (var k = 0; k < replies.length; ++k)
            order.push(k)
        order.sort(function (a, b) {
            var byCategory = Number(replies[a].categoryId || 0) - Number(replies[b].categoryId || 0)
            return byCategory !== 0 ? byCategory : a - b
        })
        model.clear()
        for (var i = 0; i < order.length; ++i) {
            var reply = replies[order[i]]
            var row = {"sectionText": String(reply.categoryName || ""), "msgText": String(reply.replyContent || ""),
                       "selected": false, "categoryId": Number(reply.categoryId || 0),
                       "contentId": Number(reply.contentId || 0), "relId": Number(reply.relId || 0)}
            if (withFlags) {
                row.added = addedIds[row.contentId] === true
                row.edit = false
            }
            model.append(row)
        }
    }

    // {contentId: true} of the agent's own texts that came from the library.
    function addedIdsOf(replies) {
        var ids = {}
        for (var i = 0; i < replies.length; ++i) {
            if (replies[i].contentId)
                ids[Number(replies[i].contentId)] = true
        }
        return ids
    }

    // Fills model with the rows of source whose category or text contains text (every row for "").
    function fillMatching(model, source, text) {
        model.clear()
        for (var i = 0; i < source.count; ++i) {
            var row = source.get(i)
            if (text === "" || row.msgText.indexOf(text) !== -1 || row.sectionText.indexOf(text) !== -1)
                model.append({"sectionText": row.sectionText, "msgText": row.msgText, "selected": row.selected,
                              "categoryId": row.categoryId || 0, "contentId": row.contentId || 0,
                              "relId": row.relId || 0})
        }
    }

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    section.property: "sectionText"
    section.delegate: Rectangle {
        width: replyList.width
        height: 34 * Theme.dp
        color: "#F7F8FA"

        Text {
            anchors.left: parent.left
            anchors.leftMargin: 14 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: section
            color: "#333333"
            font.pixelSize: 13 * Theme.dp
        }

        Image {
            anchors.right: parent.right
            anchors.rightMargin: 14 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            width: 12 * Theme.dp
            height: 12 * Theme.dp
            source: replyList.collapsed[section] ? "qrc:/images/ico_arrow_down.svg" : "qrc:/images/ico_arrow_up.svg"
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: replyList.toggle(section)
        }
    }

    delegate: Rectangle {
        readonly property bool isExpansion: !replyList.collapsed[model.sectionText]
        width: replyList.width
        height: isExpansion ? 36 * Theme.dp : 0
        visible: isExpansion
        color: rowMouse.containsMouse ? "#F4F6F9" : "#FFFFFF"

        Text {
            anchors.left: parent.left
            anchors.leftMargin: 24 * Theme.dp
            anchors.right: addButton.visible ? addButton.left : (editButtons.visible ? editButtons.left : parent.right)
            anchors.rightMargin: 10 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: model.msgText
            elide: Text.ElideRight
            color: "#666666"
            font.pixelSize: 13 * Theme.dp
        }

        MouseArea {
            id: rowMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: replyList.textClicked(model.msgText)
        }

        Row {
            id: editButtons
            objectName: "ownReplyButtons"
            anchors.right: parent.right
            anchors.rightMargin: 14 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10 * Theme.dp
            visible: replyList.editable && model.relId > 0

            Image {
                objectName: "btnEditReply"
                width: 14 * Theme.dp
                height: 14 * Theme.dp
                source: "qrc:/images/ico_editor.svg"
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -4 * Theme.dp
                    cursorShape: Qt.PointingHandCursor
                    onClicked: replyList.editClicked(model.relId, model.categoryId, model.msgText)
                }
            }

            Image {
                objectName: "btnDeleteReply"
                width: 14 * Theme.dp
                height: 14 * Theme.dp
                source: deleteArea.containsMouse ? "qrc:/images/ico_list_delete_hover.svg"
                                                 : "qrc:/images/ico_list_delete_nor.svg"
                MouseArea {
                    id: deleteArea
                    anchors.fill: parent
                    anchors.margins: -4 * Theme.dp
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: replyList.deleteClicked(model.relId, model.categoryId, model.msgText)
                }
            }
        }

        Rectangle {
            id: addButton
            anchors.right: parent.right
            anchors.rightMargin: 14 * Theme.dp
            anchors.verticalCenter: parent.verticalCenter
            width: 56 * Theme.dp
            height: 24 * Theme.dp
            radius: 3 * Theme.dp
            visible: replyList.showAddButtons
            color: model.added ? "#F0F0F0" : "#3D7EFF"

            Text {
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: model.added ? "已添加" : "添加"
                color: model.added ? "#999999" : "#FFFFFF"
                font.pixelSize: 12 * Theme.dp
            }

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: replyList.addClicked(index)
            }
        }
    }
}
