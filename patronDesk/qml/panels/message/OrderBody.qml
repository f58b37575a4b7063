import QtQuick 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/js/PhotoSource.js" as PhotoSource
import "qrc:/controls"

// An order card: the goods' picture, name, variant and price, the order number and its status. A left
// click opens the order's page in the browser, when it is a web address.
MessageFrame {
    id: body
    objectName: "orderBody"

    readonly property var statusTexts: ["待审核", "待寄回商品", "待商家收货", "待平台处理", "退款中", "已退款",
        "商家撤回", "已关闭", "待商家寄回", "商家已寄回", "已完结", "待付款", "待发货", "待收货", "已完成"]
    readonly property var messageContent: bodyContent()
    readonly property var order: orderOf(messageContent)

    property string bizno: String(order.bizno || "")
    property string orderUrl: String(order.orderUrl || "")
    property string orderName: String(order.goodsname || "")
    property string orderSpec: String(order.spec || "")
    property string erpshopurl: String(order.skuimage || "")
    property string orderPrice: String(order.salesprice === undefined ? "" : order.salesprice)
    property int orderStatus: parseInt(order.orderStatus, 10) || 0

    bubbled: false
    menuKinds: [{text: "复制", action: copyOrder}, "delete", "forward", "multi", "resend", "receive", "retract"]

    // The order of a message: "data"'s "content", a JSON text.
    function orderOf(content) {
        var data = content && content.data ? content.data : {}
        if (typeof data === "string")
            data = parseObject(data, "order data")
        return parseObject(data.content, "order content")
    }

    // Only web pages are opened: any other scheme (a file, a program's address) is refused.
    function webUrl(url) {
        var text = String(url || "").trim()
        var lower = text.toLowerCase()
        return lower.indexOf("http://") === 0 || lower.indexOf("https://") === 0 ? text : ""
    }

    function openOrder() {
        var url = webUrl(orderUrl)
        if (url === "") {
            console.warn("OrderBody: order page not opened, not a web address: an address of", String(orderUrl).length,
                         "characters")
            return false
        }
        return Qt.openUrlExternally(url)
    }

    function copyOrder() {
        serviceCall("copyMessage", [orderName + " " + orderSpec + " ￥ " + orderPrice + " 订单编号：" + bizno])
    }

    Rectangle {
        id: card
        objectName: "orderCard"
        width: 250 * Theme.dp
        height: column.height + 20 * Theme.dp
        radius: 4 * Theme.dp
        color: "#FFFFFF"
        border.color: "#E5E5E5"

        Column {
            id: column
            x: 10 * Theme.dp
            y: 10 * Theme.dp
            width: parent.width - 20 * Theme.dp
            spacing: 6 * Theme.dp

            Text {
                visible: body.chatMode === ChatMode.GROUP
                textFormat: Text.PlainText
                text: body.senderName
                color: "#666666"
                font.pixelSize: 12 * Theme.dp
            }

            Row {
                spacing: 8 * Theme.dp
                width: parent.width

                Image {
                    id: goodsPicture
                    objectName: "goodsPicture"
                    width: 56 * Theme.dp
                    height: 56 * Theme.dp
                    asynchronous: true
                    fillMode: Image.PreserveAspectCrop
                    sourceSize: Qt.size(112, 112)
                    source: status === Image.Error ? "qrc:/images/ico_msg_load_error.svg"
                                                   : PhotoSource.webImageSource(body.erpshopurl, "")
                    CustomizingBusyIndicator {
                        anchors.centerIn: parent
                        width: 20 * Theme.dp
                        height: 20 * Theme.dp
                        running: goodsPicture.status === Image.Loading
                        visible: running
                    }
                }

                Column {
                    width: parent.width - goodsPicture.width - 8 * Theme.dp
                    spacing: 4 * Theme.dp
                    Text {
                        objectName: "goodsName"
                        width: parent.width
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        text: body.orderName
                        color: "#333333"
                        font.pixelSize: 13 * Theme.dp
                    }
                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        text: body.orderSpec
                        color: "#999999"
                        font.pixelSize: 12 * Theme.dp
                    }
                    Text {
                        objectName: "goodsPrice"
                        textFormat: Text.PlainText
                        text: "￥ " + body.orderPrice
                        color: "#FF5858"
                        font.pixelSize: 13 * Theme.dp
                    }
                }
            }

            Rectangle {
                width: parent.width
                height: 1
                color: "#CFD4DF"
            }

            Text {
                text: "商品"
                color: "#999999"
                font.pixelSize: 12 * Theme.dp
            }

            Item {
                width: parent.width
                height: numberText.height
                Text {
                    id: numberText
                    objectName: "orderNumber"
                    textFormat: Text.PlainText
                    text: "订单编号：" + body.bizno
                    color: "#666666"
                    font.pixelSize: 12 * Theme.dp
                }
                Text {
                    objectName: "orderStatusText"
                    anchors.right: parent.right
                    textFormat: Text.PlainText
                    text: body.statusTexts[body.orderStatus] || ""
                    color: "#FF9D33"
                    font.pixelSize: 12 * Theme.dp
                }
            }
        }

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                if (mouse.button === Qt.RightButton)
                    body.openMenu(mouse.x + card.x, mouse.y + card.y)
                else
                    body.openOrder()
            }
        }
    }
}
