import QtQuick 2.12
import TivoraUIEvents 1.0
import "qrc:/js/MessageText.js" as MessageText
import "qrc:/js/PhotoSource.js" as PhotoSource

// A link card: title, summary and picture of a web page; a click opens the page.
MessageFrame {
    id: body
    objectName: "linkCardBody"

    bubbled: false
    newStyleMenu: true
    menuKinds: ["forward", "multi", "retract", "resend", "delete"]
    readonly property var messageContent: bodyContent()
    readonly property var messageBody: parseObject(messageContent.data, "link card data")

    CardFrame {
        heading: "链接卡片"
        fallbackPicture: "qrc:/images/browse/link.svg"
        picture: PhotoSource.webImageSource(body.messageBody.imgUrl, "")
        title: String(body.messageBody.title || "")
        detail: String(body.messageBody.content || "")
        onClicked: MessageText.openLink(body.messageBody.url)
    }
}
