import QtQuick 2.12
import QtTest 1.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/js/GroupRole.js" as GroupRole
import "qrc:/js/GroupRemark.js" as GroupRemark

// The group pages' own rules: roles mapped onto GroupUserPower, the remark limit, and the texts of the member
// editor, the invitation dialog, the approval view and the join-application page.
TestCase {
    id: testCase
    name: "GroupPages"
    when: windowShown
    visible: true
    width: 600
    height: 500

    function createUnit(url, properties) {
        var component = Qt.createComponent(url)
        compare(component.status, Component.Ready, component.errorString())
        return createTemporaryObject(component, testCase, properties || {})
    }

    function test_roleMapping_data() {
        return [
            {tag: "member", role: 1, power: GroupUserPower.GroupMember, owner: false, manager: false},
            {tag: "administrator", role: 2, power: GroupUserPower.GroupAdmin, owner: false, manager: true},
            {tag: "owner", role: 3, power: GroupUserPower.GroupOwner, owner: true, manager: true},
            {tag: "owner as text", role: "3", power: GroupUserPower.GroupOwner, owner: true, manager: true},
            {tag: "no longer a member", role: 0, power: GroupUserPower.GroupNoMember, owner: false, manager: false},
            {tag: "unknown", role: undefined, power: GroupUserPower.GroupNoMember, owner: false, manager: false},
        ]
    }

    function test_roleMapping(data) {
        compare(GroupRole.toUserPower(data.role), data.power)
        compare(GroupRole.isOwner(data.role), data.owner)
        compare(GroupRole.isManager(data.role), data.manager)
    }

    function test_remarkLimit_data() {
        var thirty = "abcdefghijklmnopqrstuvwxyzabcd"
        return [
            {tag: "thirty latin letters stay", text: thirty, kept: thirty},
            {tag: "the thirty-first goes", text: thirty + "e", kept: thirty},
            {tag: "fifteen CJK characters stay", text: "好好好好好好好好好好好好好好好", kept: "好好好好好好好好好好好好好好好"},
            {tag: "a CJK character that passes the limit goes", text: "a好好好好好好好好好好好好好好好",
             kept: "a好好好好好好好好好好好好好好"},
            {tag: "mixed", text: "群ab群", kept: "群ab群"},
        ]
    }

    function test_remarkLimit(data) {
        compare(GroupRemark.limited(data.text), data.kept)
    }

    function test_detailPageCutsTheRemarkAsTheUserTypes() {
        var page = createUnit("qrc:/pages/drawer/GroupDetailPage.qml", {"width": 400, "height": 800,
                                                                          "itemKey": "g-remark"})
        var remark = findChild(page, "txtGroupItemRemark")
        remark.forceActiveFocus()
        for (var i = 0; i < 16; ++i)
            keyClick("x")
        remark.insert(remark.length, "好好好好好好好好")
        remark.textEdited()
        compare(remark.text, "xxxxxxxxxxxxxxxx好好好好好好好", "the eighth CJK character passes 30 units")
    }

    function test_creatingWithOnePersonIsRefused() {
        var panel = createUnit("qrc:/panels/group/GroupMemberEditPanel.qml")
        panel.appendSelectedList({"userId": "a1", "userName": "Ann", "userPhoto": ""})
        panel.operatingGroup()
        compare(panel.tipsText, "您所创建的群，不足三人")
    }

    function test_invitationToADismissedGroup() {
        var dialog = createUnit("qrc:/panels/group/JoinGroupDialog.qml", {"groupId": "g1", "groupName": "Trip"})
        dialog.applyGroupInfo({"groupIdList": [{"groupId": "g1", "delFlag": 1, "selfRole": 0, "memberNum": 3}]})
        compare(dialog.tipsText, "该群已经解散,无法加入群聊!")
        compare(dialog.groupNumMember, 3)

        var member = createUnit("qrc:/panels/group/JoinGroupDialog.qml", {"groupId": "g2", "groupName": "Club"})
        member.applyGroupInfo({"groupIdList": [{"groupId": "g2", "delFlag": 0, "selfRole": 1, "memberNum": 9}]})
        verify(member.userIsInGroup)
        compare(member.tipsText, "")
    }

    function test_approvalButtonByPowerAndAnswer() {
        var view = createUnit("qrc:/panels/message/InviteJoinGroupView.qml",
                              {"groupId": "g1", "msgId": "inv-1", "userIdList": ["b1"]})
        compare(view.buttonText(), "暂无权限", "an ordinary member may not approve")
        verify(!view.mayApprove)
        view.ownPower = GroupUserPower.GroupAdmin
        compare(view.buttonText(), "同意邀请")
        view.ownPower = GroupRole.toUserPower(3)
        verify(view.mayApprove, "the owner may approve")

        GroupService.setJoinGroupStatus("inv-2", false)
        var answered = createUnit("qrc:/panels/message/InviteJoinGroupView.qml",
                                  {"groupId": "g1", "msgId": "inv-2", "userIdList": ["b1"]})
        answered.ownPower = GroupUserPower.GroupOwner
        compare(answered.buttonText(), "已通过")
    }

    function test_emptyJoinApplicationPage() {
        var page = createUnit("qrc:/pages/drawer/JoinGroupApplyPage.qml",
                              {"width": 400, "height": 600, "args": {"groupId": "g1", "groupNumMember": 3}})
        var empty = findChild(page, "joinGroupApplyEmpty")
        verify(empty.visible)
        compare(findChild(page, "joinGroupApplyEmptyText").text, "已全部处理")
    }
}
