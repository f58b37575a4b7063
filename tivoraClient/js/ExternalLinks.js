.pragma library

// Addresses the client hands to the desktop's browser. Only web addresses (http and https) are opened: a
// text or page must never make the desktop open a local file, start a program or follow another scheme.

function isWebAddress(url) {
    var text = String(url === undefined || url === null ? "" : url).trim().toLowerCase()
    return text.indexOf("http://") === 0 || text.indexOf("https://") === 0
}

// Opens the address in the browser; false (with a warning) for anything but a web address.
function open(url) {
    if (!isWebAddress(url)) {
        console.warn("ExternalLinks: not opened, not a web address: an address of", String(url).length, "characters")
        return false
    }
    return Qt.openUrlExternally(String(url).trim())
}
