pragma Singleton
import QtQuick 2.12
import TivoraThemeSupport 1.0

// The look of the client: the scale factor every size is multiplied by, and the shared colours and fonts.
QtObject {
    // Read once, when the theme is first used.
    readonly property real dp: ThemeScale.getDpiRate()

    readonly property color bgColor: "#3D7EFF"
    readonly property color hoverColor: "#6397FE"
    readonly property color sedColor: "#ffefe8"
    readonly property color fontColor: "#000000"
    readonly property color fontChildColor: "#666666"
    readonly property color fontHoverColor: "#ff9663"
    readonly property color fontSedColor: "#3D7EFF"

    readonly property color btnBgColor: "#3D7EFF"
    readonly property color btnHoverColor: "#ffffff"
    readonly property color btnSedColor: "#2F6DE8"
    readonly property color btnBorderColor: "#3D7EFF"
    readonly property color btnBorderHoverColor: "#CCCCCC"
    readonly property color btnBorderSedColor: "#2F6DE8"
    readonly property color btnFontColor: "#FFFFFF"
    readonly property color btnFontHoverColor: "#3D7EFF"
    readonly property color btnFontSedColor: "#FFFFFF"

    readonly property color switchColor: "#E3E7EF"
    readonly property color switchCheckColor: "#C0CEE2"

    readonly property color menuColor: "#FFFFFF"
    readonly property color menuHoverColor: "#6397FE"
    readonly property color menuFontColor: "#070707"
    readonly property color menuFontHoverColor: "#FFFFFF"
    readonly property color menuFontSedColor: "#999999"
    readonly property color menuBorderColor: "#E7EBF4"

    readonly property color tabBarItemBgColor: "#FFFFFF"
    readonly property color tabBarItemHoverColor: "#F2F5FA"
    readonly property color tabFontColor: "#666666"
    readonly property color tabFontHoverColor: "#6397FE"
    readonly property color tabFontSedColor: "#3D7EFF"

    readonly property color highlightFontColor: "#3D7EFF"
    readonly property color linkColor: "#E5E5E5"

    readonly property int btnFontSize: 12
    readonly property int menuFontSize: 12
    readonly property int tabBarFontSize: 14
    readonly property int highlightFontSize: 14

    readonly property string btnFontFamily: Qt.platform.os === "windows" ? "Microsoft YaHei" : "PingFang SC"

    Component.onCompleted: console.log("Theme init:", dp)
}
