.pragma library

// Windows made without a parent (createObject(null)) belong to the JavaScript engine: once no variable holds one,
// its garbage collector may take the window's context away at any moment, even while the window is shown and
// making its rows, and the program crashes. keep() holds such a window until it is hidden (closed), then
// destroys it.

var kept = []

function keep(window) {
    if (!window)
        return window
    kept.push(window)
    window.visibleChanged.connect(function () {
        if (window.visible)
            return
        var at = kept.indexOf(window)
        if (at < 0)
            return
        kept.splice(at, 1)
        window.destroy()
    })
    return window
}
