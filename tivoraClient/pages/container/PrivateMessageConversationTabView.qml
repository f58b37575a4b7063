import QtQuick 2.12

// The container of the private-message chat pages. This unit holds its place in the main page until it joins the client.
Rectangle {
    objectName: "privateMessageConversationTabView"

    color: "#FFFFFF"
}
