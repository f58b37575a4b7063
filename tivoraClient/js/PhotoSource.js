.pragma library

// Where the pages take a photo from. A web address goes through the network picture provider (fetched to a file,
// decoded within the bound at the size shown), a resource address is shown as it is; anything else (a stored file
// name, a server path) goes through the user photo provider. The tests are prefix
// tests: a local name that merely contains "http" is not a web address.

var networkPicture = "image://networkPicture/"
var defaultHeadPerson = "qrc:/images/ico_default_head.svg"
var defaultHeadGroup = "qrc:/images/ico_default_head_group.png"
var defaultHeadFileHelper = "qrc:/images/ico_file_helper.png"

function text(value) {
    return value === undefined || value === null ? "" : String(value)
}

// The source of a photo address; "" for none.
function photoSource(address) {
    var photo = text(address)
    if (photo.length === 0)
        return ""
    if (photo.indexOf("http://") === 0 || photo.indexOf("https://") === 0)
        return networkPicture + photo
    if (photo.indexOf("qrc:") === 0)
        return photo
    return "image://userPhotoProvider/" + photo
}

// Whether the address is a key on the file server ("head/20001.png"): no scheme and no absolute path. Such a photo
// is fetched from the file server (AppCommon.photoSource), never read as a local file.
function isServerKey(address) {
    var photo = text(address)
    return photo.length > 0 && photo.charAt(0) !== "/" && photo.indexOf(":") < 0
}

// The source of a person's or a group's photo as the rows and messages carry it: a key on the file server through
// serverSource (the pages pass AppCommon.photoSource), any other address as photoSource gives it.
function personPhotoSource(address, serverSource) {
    var photo = text(address)
    return isServerKey(photo) ? serverSource(photo) : photoSource(photo)
}

// The picture shown when a photo is missing or fails to load: chatMode 1 is a group, chatType 3 the file helper.
function defaultHead(chatMode, chatType) {
    if (chatMode === 1)
        return defaultHeadGroup
    if (chatType === 3)
        return defaultHeadFileHelper
    return defaultHeadPerson
}

// An address from message content (card photo, link picture) used as an image source (through the network
// picture provider) only when it is a web address; fallback otherwise.
function webImageSource(address, fallback) {
    var url = text(address).trim()
    var lower = url.toLowerCase()
    if (lower.indexOf("http://") === 0 || lower.indexOf("https://") === 0)
        return networkPicture + url
    return fallback
}
