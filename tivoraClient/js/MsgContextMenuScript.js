.import QtQml 2.12 as QtQml
.import "MsgMenuRules.js" as Rules

// Builds a message body's context menu. Each body imports this script, so the entries below belong to the
// menu of that body: add functions create an entry (after a separator, unless their name ends in
// "_noSeparator") and connect it to the body's handler; clearMenu takes out all the script added. A component
// that is not ready gives no entry and the rest of the menu is built.

var deleteMenuAction = null
var deleteMenuSeparator = null
var forwardMenuAction = null
var forwardMenuSeparator = null
var multipleChoice = null
var multipleChoiceSeparator = null
var openMenuAction = null
var openMenuSeparator = null
var receiveAgainMenuAction = null
var receiveAgainMenuSeparator = null
var redownloadMenuAction = null
var redownloadMenuSeparator = null
var resendMenuAction = null
var resendMenuSeparator = null
var retractMenuAction = null
var retractMenuSeparator = null
var saveAsMenuAction = null
var saveAsMenuSeparator = null
var toFaceMenuAction = null
var toFaceMenuSeparator = null
var retractMenuActionIsRemoved = false
var resendMenuActionIsRemoved = false

// Every item the script put into the menu, so that clearMenu takes out exactly those.
var created = []

function createFrom(url, menu) {
    var component = Qt.createComponent(url)
    if (component.status !== QtQml.Component.Ready) {
        console.warn("MsgContextMenuScript: " + url + " not ready: " + component.errorString())
        return null
    }
    var item = component.createObject(menu.contentItem)
    if (item)
        created.push(item)
    return item
}

function addSeparator(menu) {
    var separator = createFrom("qrc:/panels/message/MsgContextMenuSeparator.qml", menu)
    if (separator)
        menu.addItem(separator)
    return separator
}

function addAction(menu, text, handler) {
    var action = createFrom("qrc:/panels/message/MsgContextMenuAction.qml", menu)
    if (!action)
        return null
    action.actionText = text
    if (handler)
        action.clicked.connect(handler)
    menu.addItem(action)
    return action
}

function handlerOf(body, name) {
    return body && typeof body[name] === "function" ? body[name] : null
}

function addDeleteMenuAction(menu, body) {
    deleteMenuSeparator = addSeparator(menu)
    addDeleteMenuAction_noSeparator(menu, body)
}
function addDeleteMenuAction_noSeparator(menu, body) {
    deleteMenuAction = addAction(menu, "删除", handlerOf(body, "deleteMenuActionFuntion"))
}
function addForwardMenuAction(menu, body) {
    forwardMenuSeparator = addSeparator(menu)
    addForwardMenuAction_noSeparator(menu, body)
}
function addForwardMenuAction_noSeparator(menu, body) {
    forwardMenuAction = addAction(menu, "转发", handlerOf(body, "forwardMenuActionFuntion"))
}
function addMultipleChoiceMenuAction(menu, body) {
    multipleChoiceSeparator = addSeparator(menu)
    addMultipleChoiceMenuAction_noSeparator(menu, body)
}
function addMultipleChoiceMenuAction_noSeparator(menu, body) {
    multipleChoice = addAction(menu, "多选", handlerOf(body, "addMultipleMenuActionFuntion"))
}
function addOpenMenuAction(menu, body) {
    openMenuSeparator = addSeparator(menu)
    openMenuAction = addAction(menu, "查看", handlerOf(body, "openMenuActionFuntion"))
}
function addOpenUrlMenuAction(menu, body) {
    openMenuSeparator = addSeparator(menu)
    openMenuAction = addAction(menu, "打开", handlerOf(body, "openMenuActionFuntion"))
}
function addReceiveAgainMenuAction(menu, body) {
    receiveAgainMenuSeparator = addSeparator(menu)
    receiveAgainMenuAction = addAction(menu, "重新接收", handlerOf(body, "receiveAgainMenuActionFuntion"))
}
function addRedownloadMenuAction(menu, body) {
    redownloadMenuSeparator = addSeparator(menu)
    redownloadMenuAction = addAction(menu, "重新下载", handlerOf(body, "redownloadMenuActionFuntion"))
}
function addResendMenuAction(menu, body) {
    resendMenuSeparator = addSeparator(menu)
    addResendMenuAction_noSeparator(menu, body)
}
function addResendMenuAction_noSeparator(menu, body) {
    resendMenuAction = addAction(menu, "重新发送", handlerOf(body, "redsendMenuActionFuntion"))
    resendMenuActionIsRemoved = false
}
function addRetractMenuAction(menu, body) {
    retractMenuSeparator = addSeparator(menu)
    addRetractMenuAction_noSeparator(menu, body)
}
function addRetractMenuAction_noSeparator(menu, body) {
    retractMenuAction = addAction(menu, "撤回", handlerOf(body, "retractActionFuntion"))
    retractMenuActionIsRemoved = false
}
function addSaveAsMenuAction(menu, body) {
    saveAsMenuSeparator = addSeparator(menu)
    saveAsMenuAction = addAction(menu, "另存为", handlerOf(body, "saveAsMenuActionFuntion"))
}
function addToFaceMenuAction(menu, body) {
    toFaceMenuSeparator = addSeparator(menu)
    addToFaceMenuAction_noSeparator(menu, body)
}
function addToFaceMenuAction_noSeparator(menu, body) {
    toFaceMenuAction = addAction(menu, "添加到表情", handlerOf(body, "addToFaceMenuActionFunction"))
}

function addChoiceSeparator(menu) { multipleChoiceSeparator = addSeparator(menu) }
function addDeleteSeparator(menu) { deleteMenuSeparator = addSeparator(menu) }
function addForwardSeparator(menu) { forwardMenuSeparator = addSeparator(menu) }
function addResendSeparator(menu) { resendMenuSeparator = addSeparator(menu) }
function addRetractSeparator(menu) { retractMenuSeparator = addSeparator(menu) }
function addToFaceSeparator(menu) { toFaceMenuSeparator = addSeparator(menu) }

// Takes one item out of the menu (walking its entries) and destroys it.
function takeOut(menu, item) {
    if (!item)
        return
    for (var i = menu.count - 1; i >= 0; --i) {
        if (menu.itemAt(i) === item) {
            menu.removeItem(item)
            break
        }
    }
    var index = created.indexOf(item)
    if (index >= 0)
        created.splice(index, 1)
}

function removeRetractMenuAction(menu) {
    takeOut(menu, retractMenuAction)
    takeOut(menu, retractMenuSeparator)
    retractMenuAction = null
    retractMenuSeparator = null
    retractMenuActionIsRemoved = true
}

function removerResendMenuAction(menu) {
    takeOut(menu, resendMenuAction)
    takeOut(menu, resendMenuSeparator)
    resendMenuAction = null
    resendMenuSeparator = null
    resendMenuActionIsRemoved = true
}

function clearMenu(menu) {
    var items = created.slice()
    for (var i = 0; i < items.length; ++i)
        takeOut(menu, items[i])
    created = []
    deleteMenuAction = deleteMenuSeparator = forwardMenuAction = forwardMenuSeparator = null
    multipleChoice = multipleChoiceSeparator = openMenuAction = openMenuSeparator = null
    receiveAgainMenuAction = receiveAgainMenuSeparator = redownloadMenuAction = redownloadMenuSeparator = null
    resendMenuAction = resendMenuSeparator = retractMenuAction = retractMenuSeparator = null
    saveAsMenuAction = saveAsMenuSeparator = toFaceMenuAction = toFaceMenuSeparator = null
}

// Which entries a message's menu offers, by its state: the shared rules.
function retractApplies(message) { return Rules.retractApplies(message) }
function resendApplies(message) { return Rules.resendApplies(message) }
function redownloadApplies(message) { return Rules.redownloadApplies(message) }

// The add functions of each kind of entry: [with its separator, without one].
var kindAdders = {
    "retract": [addRetractMenuAction, addRetractMenuAction_noSeparator],
    "resend": [addResendMenuAction, addResendMenuAction_noSeparator],
    "forward": [addForwardMenuAction, addForwardMenuAction_noSeparator],
    "delete": [addDeleteMenuAction, addDeleteMenuAction_noSeparator],
    "multi": [addMultipleChoiceMenuAction, addMultipleChoiceMenuAction_noSeparator],
    "toFace": [addToFaceMenuAction, addToFaceMenuAction_noSeparator],
    "open": [addOpenMenuAction, null],
    "openUrl": [addOpenUrlMenuAction, null],
    "saveAs": [addSaveAsMenuAction, null],
    "redownload": [addRedownloadMenuAction, null],
    "receive": [addReceiveAgainMenuAction, null]
}

// Builds the menu afresh from the body's kinds of entries ("retract", "resend", "forward", "delete", "multi",
// "toFace", "open", "openUrl", "saveAs", "redownload", "receive"), in their order, leaving out those for which
// applies(kind) is false. Each entry follows a separator, except the first of a menu without the fixed "复制"
// (withoutCopy). Returns the number of entries added.
function buildMenu(menu, body, kinds, applies, withoutCopy) {
    clearMenu(menu)
    var added = 0
    for (var i = 0; i < kinds.length; ++i) {
        var adders = kindAdders[kinds[i]]
        if (!adders || !applies(kinds[i]))
            continue
        if (withoutCopy && added === 0 && adders[1])
            adders[1](menu, body)
        else
            adders[0](menu, body)
        ++added
    }
    return added
}
