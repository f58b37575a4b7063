import QtQuick 2.12
import QtTest 1.12
import TivoraUIEvents 1.0
import TivoraService 1.0

// The own profile card: the sex icon, the photo that cannot be loaded and the message button.
TestCase {
    id: testCase
    name: "SelfCardPopup"
    when: windowShown
    visible: true
    width: 400
    height: 300

    SignalSpy {
        id: createSpy
        target: MainPageEvents
        signalName: "createConversation"
    }

    function openCard(properties) {
        var component = Qt.createComponent("qrc:/panels/cards/SelfCardPopup.qml")
        compare(component.status, Component.Ready, component.errorString())
        var card = createTemporaryObject(component, testCase, properties)
        card.open()
        tryCompare(card, "opened", true)
        return card
    }

    function test_sexIcon_data() {
        return [{tag: "male", sex: 1, shown: true, icon: "qrc:/images/ico_sex_man.svg"},
                {tag: "unknown", sex: 0, shown: false},
                {tag: "female", sex: 2, shown: true, icon: "qrc:/images/ico_sex_woman.svg"}]
    }

    // An unknown sex shows no sign (not the woman's).
    function test_sexIcon(data) {
        var card = openCard({userSex: data.sex, userName: "名字"})
        var sign = findChild(card.contentItem, "imgSex")
        compare(sign.visible, data.shown)
        if (data.shown)
            compare(String(sign.source), data.icon)
    }

    function test_photoThatFailsShowsTheDefaultHead() {
        ignoreWarning(/QML Image: Cannot open: file:\/\/\/nowhere\/missing\.png$/)
        var card = openCard({userPhoto: "file:///nowhere/missing.png"})
        var photo = findChild(card.contentItem, "imgUserHeader")
        tryCompare(photo, "source", "qrc:/images/ico_default_head.svg")
    }

    // A click on the photo shows it in the picture viewer (a web address goes through the network picture
    // provider there: tst_chat.qml).
    function test_photoOpensInTheViewer() {
        var card = openCard({userId: "u9", userName: "九", userPhoto: "qrc:/images/ico_default_head.svg"})
        mouseClick(findChild(card.contentItem, "photoArea"))
        var viewer = findChild(testCase, "pictureBrowseView")
        verify(viewer !== null, "the viewer")
        tryCompare(viewer, "visible", true)
        compare(viewer.imageSource, "qrc:/images/ico_default_head.svg")
        viewer.close()
        viewer.destroy()
    }

    function test_messageButtonOpensTheConversation() {
        createSpy.clear()
        // A photo that loads here: an address on the network would log its failure whenever the look-up ends.
        var card = openCard({userId: "u9", userName: "九", userPhoto: "qrc:/images/ico_default_head.svg"})
        var icon = findChild(card.contentItem, "imgMessage")
        mouseClick(icon)
        compare(createSpy.count, 1)
        var args = createSpy.signalArguments[0][0]
        compare(args.chatMode, ChatMode.SINGLE)
        compare(args.chatType, 0)
        compare(args.userId, "u9")
        compare(args.userName, "九")
        compare(args.userPhoto, "qrc:/images/ico_default_head.svg")
        tryCompare(card, "opened", false)
    }
}
