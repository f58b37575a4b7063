.pragma library

// The desk's dialogs are top-level windows: without a window manager that places them they would open at the
// screen's top left. showOver() shows one centred over the window it belongs to (the main window).
function showOver(dialog, owner) {
    if (owner && owner.visible) {
        dialog.x = owner.x + Math.round((owner.width - dialog.width) / 2)
        dialog.y = owner.y + Math.round((owner.height - dialog.height) / 2)
    }
    dialog.show()
    dialog.raise()
}
