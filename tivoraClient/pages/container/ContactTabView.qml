import QtQuick 2.12
import TivoraUIEvents 1.0

// The container of the contact pages: it holds one page at a time, made from the url the contacts tab asks for.
Item {
    id: contactContainer
    objectName: "contactTabView"

    property var page: null

    function clearPage() {
        if (page) {
            page.destroy()
            page = null
        }
    }

    Connections {
        target: MainPageEvents
        function onLoadContactContainer(url, args) {
            console.log("onLoadContactContainer url:", url)
            console.log("onLoadContactContainer args:", Object.keys(args || {}).join(","))
            contactContainer.clearPage()
            var component = Qt.createComponent(url)
            if (component.status === Component.Ready) {
                contactContainer.page = component.createObject(contactContainer, {"args": args})
                if (contactContainer.page)
                    contactContainer.page.anchors.fill = contactContainer
            } else if (component.status === Component.Error) {
                console.log("createComponent containerPage Error: Component.Error:", component.errorString())
            } else {
                console.log("createComponent containerPage Failed")
            }
        }
        function onClearContactContainer() {
            contactContainer.clearPage()
        }
    }
}
