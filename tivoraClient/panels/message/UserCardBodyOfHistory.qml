import QtQuick 2.12

// A user card in the history.
HistoryBodyFrame {
    text: "推荐联系人"
    menuKinds: ["retract", "resend"]
}
