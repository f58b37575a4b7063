import QtQuick 2.12
import QtQuick.Controls 2.12
import TivoraUIEvents 1.0

// The card of the user's own profile. This unit holds its interface until the contact pages join the
// client.
Popup {
    id: dialog
    objectName: "selfCardPopup"

    property string userName: ""
    property string userPhoto: ""
    property int userSex: 0
    property string userArea: ""
    property string userSign: ""
    property string userId: ""

    width: 280 * Theme.dp
    height: 200 * Theme.dp
}
