import QtQuick 2.12

// The contacts tab: friends, groups and new friends. This unit holds its place in the main page until it joins the client.
Rectangle {
    objectName: "contactsListPage"

    color: "#FFFFFF"
}
