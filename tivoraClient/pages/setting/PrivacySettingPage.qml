import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0
import "../../controls"

// Privacy settings: whether private messages are received, and the blacklist.
Rectangle {
    id: rootRect
    objectName: "privacySettingPage"

    color: "#FFFFFF"

    function openBlacklist() {
        var component = Qt.createComponent("qrc:/panels/setting/BlacklistPanel.qml")
        if (component.status !== Component.Ready) {
            console.error("PrivacySettingPage could not load the blacklist window:", component.errorString())
            return null
        }
        var panel = component.createObject(rootRect)
        panel.loadData()
        panel.show()
        return panel
    }

    Column {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 30 * Theme.dp
        spacing: 24 * Theme.dp

        Row {
            spacing: 12 * Theme.dp

            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: 70 * Theme.dp
                text: "接收私信"
                color: "#333333"
                font.pixelSize: 14 * Theme.dp
            }

            ComboBox {
                id: comboboxPrivateMessage
                objectName: "comboboxPrivateMessage"
                width: 160 * Theme.dp
                editable: true
                model: ListModel {
                    id: privateMessageModel
                    ListElement { text: "接收" }
                    ListElement { text: "不接收" }
                }
                onAccepted: {
                    if (find(editText) === -1)
                        privateMessageModel.append({ "text": editText })
                }
            }
        }

        Row {
            spacing: 12 * Theme.dp

            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: 70 * Theme.dp
                text: "黑名单"
                color: "#333333"
                font.pixelSize: 14 * Theme.dp
            }

            FormButton {
                objectName: "btnShowBlacklist"
                width: 130 * Theme.dp
                text: "查看黑名单列表"
                onClicked: rootRect.openBlacklist()
            }
        }
    }
}
