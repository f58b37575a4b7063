import QtQuick 2.12

// A video in the history: its preview with the play mark.
HistoryBodyFrame {
    readonly property string thumbnail: messageModel ? String(messageModel.thumbnailFilePath || "") : ""
    text: thumbnail === "" ? "[视频]" : ""
    picture: thumbnail === "" ? "" : "image://syncMessageImage/" + thumbnail
    playMark: picture !== ""
    menuKinds: ["forward", "open", "receive", "redownload", "resend", "saveAs", "delete"]
}
