import QtQuick 2.12

// The drawer's page holder: loadPage() shows one page with its arguments, clear() removes it.
Rectangle {
    id: drawerContainer
    objectName: "drawerContainer"

    property string url: ""
    property var args: ({})

    color: "#ffffff"

    function clear() {
        for (var i = drawerContainer.children.length - 1; i >= 0; --i)
            drawerContainer.children[i].destroy()
    }

    function loadPage(pageUrl, pageArgs) {
        drawerContainer.url = pageUrl
        drawerContainer.args = pageArgs || {}
        clear()
        var component = Qt.createComponent(pageUrl)
        if (component.status === Component.Ready) {
            var page = component.createObject(drawerContainer, {"args": drawerContainer.args})
            if (page)
                page.anchors.fill = drawerContainer
            return page
        }
        if (component.status === Component.Error)
            console.error("createComponent containerPage Error: Component.Error:", component.errorString())
        else
            console.error("createComponent containerPage Failed")
        return null
    }
}
