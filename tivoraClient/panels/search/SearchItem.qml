import QtQuick 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/controls"
import "qrc:/js/PhotoSource.js" as PhotoSource

// One search result: photo, name and, by what matched, a second line with the highlighted text.
Rectangle {
    id: searchItem
    objectName: "searchItem"

    property string itemId: ""
    property string itemReserveId: ""
    property string itemRemark: ""
    property string itemName: ""
    property string itemReserve: ""
    property string itemPhoto: ""
    property string itemMobile: ""
    property string itemTivoraId: ""
    property string itemMemberRemark: ""
    property string itemMemberName: ""
    property int itemType: 0
    property string itemSectionText: ""
    property int itemChatType: 0
    property int itemSearchFocus: 0

    signal clicked()

    // The first line: the highlighted text when the name or remark matched, else the plain name.
    readonly property bool firstLineHighlighted: itemSearchFocus === 1 || itemSearchFocus === 2
    // The second line's label by what matched; "" for none.
    function secondLabel() {
        switch (itemSearchFocus) {
        case 1:
            return itemType === ChatMode.GROUP ? "" : "昵称: "
        case 3:
            return "Tivora号: "
        case 4:
            return "手机号: "
        case 5:
        case 6:
            return "包含群成员: "
        }
        return ""
    }

    height: 56 * Theme.dp
    color: area.containsMouse ? "#F2F5FA" : "#FFFFFF"

    RoundImage {
        id: photo
        x: 12 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        width: 36 * Theme.dp
        height: width
        defaultSource: PhotoSource.defaultHead(searchItem.itemType, searchItem.itemChatType)
        source: PhotoSource.photoSource(searchItem.itemPhoto)
    }

    Column {
        anchors.left: photo.right
        anchors.leftMargin: 10 * Theme.dp
        anchors.right: parent.right
        anchors.rightMargin: 12 * Theme.dp
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2 * Theme.dp
        Text {
            objectName: "searchItemName"
            width: parent.width
            elide: Text.ElideRight
            textFormat: searchItem.firstLineHighlighted ? Text.StyledText : Text.PlainText
            text: searchItem.firstLineHighlighted ? searchItem.itemReserve
                                                   : (searchItem.itemRemark !== "" ? searchItem.itemRemark
                                                                                   : searchItem.itemName)
            font.pixelSize: 14 * Theme.dp
        }
        Row {
            visible: searchItem.secondLabel() !== ""
            width: parent.width
            Text {
                id: label
                objectName: "searchItemLabel"
                textFormat: Text.PlainText
                text: searchItem.secondLabel()
                color: "#999999"
                font.pixelSize: 12 * Theme.dp
            }
            Text {
                objectName: "searchItemDetail"
                width: parent.width - label.width
                elide: Text.ElideRight
                // The remark hit shows the plain name; the others the service's highlighted (escaped) text.
                textFormat: searchItem.itemSearchFocus === 1 ? Text.PlainText : Text.StyledText
                text: searchItem.itemSearchFocus === 1 ? searchItem.itemName
                      : searchItem.itemSearchFocus === 4 ? searchItem.itemReserve || searchItem.itemMobile
                                                         : searchItem.itemReserve
                color: "#999999"
                font.pixelSize: 12 * Theme.dp
            }
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: searchItem.clicked()
    }
}
