import QtQuick 2.12

// The stand-alone search page. This unit holds its place in the main page until it joins the client.
Rectangle {
    objectName: "searchPage"

    color: "#FFFFFF"
}
