.pragma library

// Opens the member editor (a window of its own) in a mode: "create" (a new group from contacts), "fromUserCreate"
// (a new group starting with the chat's friend: itemId and itemName name the friend), "add" or "remove" (itemId
// names the group). The editor reads its mode when it is completed, so the properties are given at its creation;
// it is put away when it is closed. who names the opener in the log; parent should outlive the editor's answers (the
// opener's window rather than a drawer page, which goes when a new conversation opens).
// Component.Ready: type names of QML are not in scope in a shared library script.
var componentReady = 1

function open(who, parent, properties) {
    console.log("open GroupMemberEditPanel", Object.keys(properties || {}).join(","))
    var component = Qt.createComponent("qrc:/panels/group/GroupMemberEditPanel.qml")
    var editor = component.status === componentReady ? component.createObject(parent, properties) : null
    if (!editor) {
        console.error(who + " could not load GroupMemberEditPanel:", component.errorString())
        return null
    }
    // Closed by a person or by its own answer; an editor still open when its parent goes goes with it.
    editor.closing.connect(function () { editor.destroy() })
    editor.show()
    editor.requestActivate()
    return editor
}
