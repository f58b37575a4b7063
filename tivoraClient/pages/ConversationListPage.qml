import QtQuick 2.12

// The list of conversations. This unit holds its place in the main page until it joins the client.
Rectangle {
    objectName: "conversationListPage"

    color: "#FFFFFF"
}
