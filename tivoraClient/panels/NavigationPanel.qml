import QtQuick 2.12
import QtGraphicalEffects 1.0
import TivoraUIEvents 1.0
import TivoraService 1.0
import "../controls"

// The blue bar on the left of the main page: the user's photo, the network state, and the entries of the
// messages (with the unread badge), contacts, notifications and settings.
Rectangle {
    id: navigationPanel
    objectName: "navigationPanel"

    property var currentUserModel: AccountSerivce.getCurrentUserModel()
    property string moduleName: "message"
    property string subModuleName: ""
    property int selectIndex: 0

    signal loadMenu(var moduleName)

    // The badge text of an unread count: the count, "99+" above 99.
    function badgeText(count) {
        return count > 99 ? "99+" : String(count)
    }

    function openPanel(url, properties) {
        var component = Qt.createComponent(url)
        if (component.status !== Component.Ready) {
            console.error("NavigationPanel could not load", url, component.errorString())
            return null
        }
        var panel = component.createObject(navigationPanel, properties || {})
        if (panel)
            panel.show ? panel.show() : panel.open()
        return panel
    }

    function selectModule(index, name) {
        navigationPanel.selectIndex = index
        navigationPanel.moduleName = name
        navigationPanel.loadMenu(name)
    }

    color: Theme.bgColor
    width: 70 * Theme.dp

    Item {
        id: head
        anchors.top: parent.top
        anchors.topMargin: Qt.platform.os === "osx" ? 40 * Theme.dp : 24 * Theme.dp
        anchors.horizontalCenter: parent.horizontalCenter
        width: 40 * Theme.dp
        height: 40 * Theme.dp

        Image {
            id: imgHead
            objectName: "navigationHead"
            anchors.fill: parent
            visible: false
            source: AppCommon.photoSource(navigationPanel.currentUserModel ? navigationPanel.currentUserModel.userPhoto : "")
            onStatusChanged: {
                if (status === Image.Error) {
                    console.log("NavigationPanel onSourceChanged source:", source)
                    source = "qrc:/images/ico_default_head.svg"
                }
            }
        }

        Rectangle {
            id: headMask
            anchors.fill: parent
            radius: width / 2
            visible: false
        }

        OpacityMask {
            anchors.fill: parent
            source: imgHead
            maskSource: headMask
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                var user = navigationPanel.currentUserModel
                openPanel("qrc:/panels/cards/SelfCardPopup.qml", {
                              "userId": user ? user.userId : "",
                              "userName": user ? user.userName : "",
                              "userPhoto": AppCommon.getUserPhotoPath(user ? user.userPhoto : ""),
                              "userSex": user ? user.sex : 0,
                              "userSign": user ? user.userSign : "",
                              "userArea": user ? user.province + " " + user.city : ""
                          })
            }
        }

        Rectangle {
            id: networkButton
            objectName: "navigationNetworkButton"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: -4 * Theme.dp
            anchors.bottomMargin: -4 * Theme.dp
            width: 18 * Theme.dp
            height: 18 * Theme.dp
            radius: width / 2
            color: "#FFFF2F2F"
            visible: !AppBackstageEvents.isOnline

            Image {
                anchors.centerIn: parent
                width: 12 * Theme.dp
                height: 12 * Theme.dp
                source: "qrc:/images/browse/woring.svg"
                visible: !AppBackstageEvents.reConnection
            }

            CustomizingBusyIndicator {
                anchors.centerIn: parent
                width: 14 * Theme.dp
                height: 14 * Theme.dp
                running: AppBackstageEvents.reConnection
                visible: AppBackstageEvents.reConnection
                bLines: 8
                bLength: 3 * Theme.dp
                bWidth: 2 * Theme.dp
                bRadius: 3 * Theme.dp
                bOpacity: 1
                bColor: "#FFA0A0"
                bHighlightColor: "#FFFFFF"
                bBgColor: "transparent"
            }

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: AppBackstageEvents.updateConnetionStatus(true)
            }
        }
    }

    Column {
        id: entries
        anchors.top: head.bottom
        anchors.topMargin: 24 * Theme.dp
        anchors.horizontalCenter: parent.horizontalCenter

        NavigationEntry {
            id: navMessage
            objectName: "navMessage"
            iconNormal: "qrc:/images/ico_nav_message.svg"
            iconHovered: "qrc:/images/ico_nav_message_hovered.svg"
            iconSelected: "qrc:/images/ico_nav_message_sed.svg"
            selected: navigationPanel.selectIndex === 0
            onClicked: {
                console.log("navMessage onClicked selectIndex1:", navigationPanel.selectIndex)
                selectModule(0, "message")
                console.log("navMessage onClicked selectIndex2:", navigationPanel.selectIndex)
            }
            onDoubleClicked: {
                console.log("NavigationPanel::DoubleClicked")
                MainPageEvents.doubleTopMessage()
            }

            RedPoint {
                id: messageRedPoint
                objectName: "navMessageRedPoint"
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.rightMargin: 10 * Theme.dp
                anchors.topMargin: 6 * Theme.dp
                visible: ConversationService.unreadMsgCount > 0
                text: navigationPanel.badgeText(ConversationService.unreadMsgCount)
            }
        }

        NavigationEntry {
            id: navContacts
            objectName: "navContacts"
            iconNormal: "qrc:/images/ico_nav_contacts.svg"
            iconHovered: "qrc:/images/ico_nav_contacts_hovered.svg"
            iconSelected: "qrc:/images/ico_nav_contacts_sed.svg"
            selected: navigationPanel.selectIndex === 1
            onClicked: {
                console.log("navContacts onClicked selectIndex1:", navigationPanel.selectIndex)
                GroupService.getMyGroupList()
                selectModule(1, "contacts")
                console.log("navContacts onClicked selectIndex2:", navigationPanel.selectIndex)
            }

            Rectangle {
                objectName: "navContactsRedPoint"
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.rightMargin: 16 * Theme.dp
                anchors.topMargin: 12 * Theme.dp
                width: 8 * Theme.dp
                height: 8 * Theme.dp
                radius: width / 2
                color: "#FF3E3D"
                visible: ContactService.isHasNewFriends
            }
        }

        NavigationEntry {
            id: navNotify
            objectName: "navNotify"
            iconNormal: "qrc:/images/ico_nav_notify.svg"
            iconHovered: "qrc:/images/ico_nav_notify_hovered.svg"
            iconSelected: "qrc:/images/ico_nav_notify_sed.svg"
            selected: navigationPanel.selectIndex === 2
            onClicked: selectModule(2, "notify")
        }
    }

    NavigationEntry {
        id: navSetting
        objectName: "navSetting"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16 * Theme.dp
        anchors.horizontalCenter: parent.horizontalCenter
        iconNormal: "qrc:/images/ico_nav_setting.svg"
        iconHovered: "qrc:/images/ico_nav_setting_hovered.svg"
        // The customer-service desk has no settings dialog: its settings are a module of the main page.
        onClicked: typeof SettingService.openSetSysGui === "function" ? SettingService.openSetSysGui()
                                                                       : selectModule(3, "setting")
    }

    Row {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 10 * Theme.dp
        spacing: 8 * Theme.dp
        visible: Qt.platform.os === "osx"

        Image {
            width: 12 * Theme.dp
            height: 12 * Theme.dp
            source: "qrc:/images/ico_mac_close.svg"
            MouseArea {
                anchors.fill: parent
                onClicked: MainWindowEvents.closeMainWindow()
            }
        }

        Image {
            width: 12 * Theme.dp
            height: 12 * Theme.dp
            source: "qrc:/images/ico_mac_min.svg"
            MouseArea {
                anchors.fill: parent
                onClicked: MainWindowEvents.minMainWindow()
            }
        }
    }

    MessageDialog {
        id: noNewVersionDialog
        contentText: "当前已是最新版本"
        isVisibleButtonCancel: false
    }

    Connections {
        target: MainPageEvents
        function onCreateConversation(args) {
            console.log("NavigationPanel onCreateConversation itemKey:", args.itemKey, "chatType:", args.chatType)
            if (args.chatType !== ChatType.FRIEND && args.chatType !== ChatType.FILEHELPER)
                return
            selectModule(0, "message")
            MainPageEvents.loadConversationContainer(args)
        }
    }

    Connections {
        target: ContactService
        function onSignalStartChatSession(jsonObject) {
            MainPageEvents.createConversation({
                                                  "chatMode": ChatMode.SINGLE,
                                                  "chatType": ChatType.FRIEND,
                                                  "userId": jsonObject.userId,
                                                  "userName": jsonObject.userName,
                                                  "userPhoto": jsonObject.userPhoto,
                                                  "userRemark": jsonObject.userRemark,
                                                  "userMobile": jsonObject.userMobile
                                              })
        }
        function onSignalAddFriendRequest(jsonObject) {
            openPanel("qrc:/panels/contact/AddFriendDialog.qml", {
                          "objectName": "addFriendDlg",
                          "friendId": jsonObject.userId,
                          "friendName": jsonObject.userName,
                          "friendPhoto": jsonObject.userPhoto,
                          "friendRemark": jsonObject.userRemark,
                          "text": "我是" + AccountSerivce.getLoginName()
                      })
        }
    }

    // "查看黑名单" of the settings window.
    Connections {
        target: SettingService
        // The customer-service desk's settings service has no settings window and no such signal.
        ignoreUnknownSignals: true
        function onOpenBlacklist() {
            openPanel("qrc:/panels/setting/BlacklistPanel.qml")
        }
    }

    Connections {
        target: ClientUpgrade
        function onCheckAppVersionResult(jsonObject) {
            // The general settings page answers the checks it started.
            if (typeof SettingService.isPageCheckResult === "function" && SettingService.isPageCheckResult())
                return
            console.log("GeneralSettingPage onCheckAppVersionResult jsonObject.code:", jsonObject.code)
            console.log("GeneralSettingPage onCheckAppVersionResult jsonObject.isHasNewVersion:", jsonObject.isHasNewVersion)
            console.log("GeneralSettingPage onCheckAppVersionResult jsonObject.versionCode:", jsonObject.versionCode)
            console.log("GeneralSettingPage onCheckAppVersionResult jsonObject.versionName:", jsonObject.versionName)
            if (jsonObject.code === 0 && jsonObject.isHasNewVersion) {
                openPanel("qrc:/pages/setting/NewVersionDialog.qml", {
                              "versionCode": jsonObject.versionCode,
                              "versionName": jsonObject.versionName,
                              "versionInfo": jsonObject.versionInfo,
                              "forcedUpdate": jsonObject.forcedUpdate
                          })
                return
            }
            // An offered version whose package this installation has no key to verify is said so.
            noNewVersionDialog.contentText = jsonObject.notInstallable ? "发现新版本，但无法验证更新包，不能安装"
                                                                       : "当前已是最新版本"
            noNewVersionDialog.show()
        }
    }
}
