import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0

// The quick-reply categories, one row each with its settings icon: the sample rows until the customer-service web
// API lists the agent's own.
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
        Qt.callLater(CustomerMannager.getCustomCategorys)
    }

    Connections {
        target: CustomerMannager
        function onSigWebReply(operation, code, jsonObject, reason) {
            if (operation !== "getCustomCategorys" || code !== 1 || !Array.isArray(jsonObject.data))
                return
            categoryModel.clear()
            for (var i = 0; i < jsonObject.data.length; ++i)
                categoryModel.append({"categoryText": String(jsonObject.data[i].categoryName || "")})
        }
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
