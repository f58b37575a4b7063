import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0

// The quick-reply categories, one row each with its settings icon.
DeskDialogFrame {
    id: eidtCategoryPage
    objectName: "eidtCategoryPage"

    title: "分类管理"
    showCancel: false
    width: 360 * Theme.dp
    height: 380 * Theme.dp

    Component.onCompleted: {
        var categories = ["分类一", "分类二", "分类三", "分类四", "分类五"]
        for (var i = 0; i < categories.length; ++i)
            categoryModel.append({"categoryText": categories[i]})
    }

    ListModel { id: categoryModel }

    ListView {
        anchors.fill: parent
        clip: true
        model: categoryModel
        delegate: Item {
            width: ListView.view.width
            height: 36 * Theme.dp

            Image {
                id: settingIcon
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: 16 * Theme.dp
                height: 16 * Theme.dp
                source: "qrc:/images/ico_quick_setting.svg"
            }

            Text {
                anchors.left: settingIcon.right
                anchors.leftMargin: 10 * Theme.dp
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: model.categoryText
                color: "#333333"
                font.pixelSize: 13 * Theme.dp
            }

            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: "#F0F0F0"
            }
        }
    }
}
