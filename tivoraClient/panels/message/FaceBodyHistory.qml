import QtQuick 2.12

// A sticker in the history.
HistoryBodyFrame {
    picture: localFile !== "" ? "image://syncMessageImage/" + localFile : "qrc:/images/gif/gif_default.png"
    menuKinds: ["forward", "receive", "redownload", "resend"]
}
