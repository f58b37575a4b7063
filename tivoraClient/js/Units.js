.pragma library

// Creates the unit at url under parent and sets the given properties that the unit has (a unit that does not
// declare one is not refused for it). A unit that cannot be created is logged with who asked and its error;
// null then. Popups and windows are opened, and live until they are closed: each opening makes a new one.
// Component.Ready: type names of QML are not in scope in a shared library script.
var componentReady = 1

function create(who, url, parent, properties, open) {
    var component = Qt.createComponent(url)
    if (component.status !== componentReady) {
        console.warn(who + ": " + url + " could not be created:", component.errorString())
        return null
    }
    var object = component.createObject(parent)
    if (object === null) {
        console.warn(who + ": " + url + " could not be created:", component.errorString())
        return null
    }
    var given = properties || {}
    for (var key in given) {
        if (key in object)
            object[key] = given[key]
        else
            console.warn(who + ": " + url + " has no property " + key)
    }
    if (open !== false) {
        if (typeof object.closed === "function")
            object.closed.connect(function () { object.destroy() })
        else if (typeof object.visibleChanged === "function")
            object.visibleChanged.connect(function () {
                if (!object.visible)
                    object.destroy()
            })
        if (typeof object.open === "function")
            object.open()
        else if (typeof object.show === "function")
            object.show()
    }
    return object
}
