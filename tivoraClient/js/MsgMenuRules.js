.pragma library
.import TivoraService 1.0 as Service

// Which state-bound entries a message's context menu offers. The chat panel's bodies (MessageFrame) and the
// menus built through MsgContextMenuScript.js (the history drawer, the sticker menu) both ask here, so the
// rules live once. message: {isSelfMsg, msgState, msgTime}.

function isFailed(state) {
    return state === Service.MsgState.FAIL || state === Service.MsgState.FAILUNNORMAL
}

function isUndelivered(state) {
    return state === Service.MsgState.UnDownload || state === Service.MsgState.DownloadFail
}

// An own message the server took, still inside the recall window.
function retractApplies(message) {
    if (!message.isSelfMsg || message.msgState !== Service.MsgState.SUCCESS)
        return false
    return Service.ConversationService.checkRetractMsg(message.msgTime) === true
}

// An own message that failed.
function resendApplies(message) {
    return message.isSelfMsg === true && isFailed(message.msgState)
}

// Received media that did not arrive: receive again and download again.
function redownloadApplies(message) {
    return !message.isSelfMsg && isUndelivered(message.msgState)
}
