import QtQuick 2.12
import QtQuick.Window 2.12
import QtTest 1.12
import TivoraService 1.0

// The desk's pages against the customer-service peer: the add-agent form's checks, the transfer list and its
// search, the transfer request window's keys, the status chooser, and the main page's answer to a transfer.
Item {
    id: root
    width: 800
    height: 600

    // The unit at url, created under root; a unit that cannot be made ends the test.
    function create(url, properties) {
        var component = Qt.createComponent(url)
        if (component.status !== Component.Ready)
            throw new Error(url + ": " + component.errorString())
        var object = component.createObject(root, properties || {})
        if (object === null)
            throw new Error(url + ": not created")
        return object
    }

    function findChild(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        var children = item.data || item.children || []
        for (var i = 0; i < children.length; ++i) {
            var found = findChild(children[i], name)
            if (found)
                return found
        }
        if (item.contentItem && item.contentItem !== item) {
            found = findChild(item.contentItem, name)
            if (found)
                return found
        }
        return null
    }

    TestCase {
        name: "AddCustomerPage"
        when: windowShown

        function fill(page, values) {
            var names = ["mobileField", "passwordField", "confirmField", "realNameField", "accountNameField",
                         "onlineNumberField"]
            for (var i = 0; i < names.length; ++i)
                findChild(page.contentItem, names[i]).text = values[i]
        }

        function test_checksInOrderAndSendsOnlyACompleteForm() {
            var page = create("qrc:/pages/setting/AddCustomerPage.qml")
            page.show()
            var hint = findChild(page.contentItem, "hintText")
            var cases = [
                {"values": ["", "a", "b", "", "", ""], "hint": "手机号不能为空!"},
                {"values": ["13800000000", "a", "b", "", "", ""], "hint": "密码不一致!"},
                {"values": ["13800000000", " a ", "a", "", "", ""], "hint": "请输入真实姓名!"},
                {"values": ["13800000000", "a", "a", "张三", "", ""], "hint": "请输入客服名称!"},
                {"values": ["13800000000", "a", "a", "张三", "客服9", ""], "hint": "请输入最大会客量!"}
            ]
            for (var i = 0; i < cases.length; ++i) {
                fill(page, cases[i].values)
                page.submit()
                compare(hint.text, cases[i].hint, JSON.stringify(cases[i].values))
            }
            wait(200)
            compare(deskPeer.count("/csAccount/v1/pc/addCustomer"), 0, "nothing sent for a faulty form")

            fill(page, ["13800000000", "pw", "pw", "张三", "客服9", "12"])
            page.submit()
            tryCompare(page, "visible", false, 5000)
            compare(deskPeer.count("/csAccount/v1/pc/addCustomer"), 1)
            var body = deskPeer.lastBody("/csAccount/v1/pc/addCustomer")
            compare(body.accountNo, "13800000000")
            compare(body.accountName, "客服9")
            compare(body.realName, "张三")
            compare(body.onlineNum, 12)
            compare(body.roleId, 1)
            page.destroy()
        }

    }

    TestCase {
        name: "TransferList"
        when: windowShown

        function names(model) {
            var result = []
            for (var i = 0; i < model.count; ++i)
                result.push(model.get(i).userName)
            return result
        }

        function test_searchEmptiesAndRestoresTheList() {
            var dialog = create("qrc:/panels/cards/TransferListDialog.qml", {"refreshDelayMs": 10})
            dialog.show()
            var model = findChild(dialog.contentItem, "customerList").model
            // The signed-in agent (1234, 客服001) is not offered a transfer to himself.
            tryCompare(model, "count", 2, 5000)
            compare(names(model), ["客服002", "Night Desk"])
            compare(model.get(0).userId, "1235")
            // Filed under the pinyin initial of 客 (K), not under the character itself.
            compare(model.get(0).pinyinCode.charAt(0), "K")
            compare(model.get(1).pinyinCode.charAt(0), "N")

            var search = findChild(dialog.contentItem, "searchField")
            search.text = "nobody"
            compare(model.count, 0)
            compare(findChild(dialog.contentItem, "emptyReason").text, "没有名字含“nobody”的在线客服")
            search.text = "客服"
            compare(names(model), ["客服002"])
            search.text = "night"
            compare(model.count, 0, "the search is case-sensitive")
            search.text = ""
            compare(names(model), ["客服002", "Night Desk"])

            var chosen = []
            dialog.sigOk.connect(function (id) { chosen.push(id) })
            dialog.accept()
            compare(chosen.length, 0, "no agent chosen, nothing reported")
            compare(findChild(dialog.contentItem, "choiceHint").text, "请选择要转移的客服")
            verify(findChild(dialog.contentItem, "choiceHint").visible)
            dialog.userId = "1236"
            dialog.accept()
            compare(chosen, ["1236"])
            dialog.destroy()
        }
    }

    TestCase {
        name: "ConversationTransferPopup"
        when: windowShown

        function test_enterAcceptsAndEscapeRefuses() {
            var keys = [Qt.Key_Return, Qt.Key_Enter, Qt.Key_Escape]
            var expected = ["ok", "ok", "cancel"]
            for (var i = 0; i < keys.length; ++i) {
                var popup = create("qrc:/panels/cards/ConversationTransferPopup.qml", {"contentText": "客服002"})
                var answers = []
                popup.ok.connect(function () { answers.push("ok") })
                popup.cancel.connect(function () { answers.push("cancel") })
                popup.show()
                compare(findChild(popup.contentItem, "askText").text, "客服002 向您申请会话转移")
                verify(deskPeer.keyClickIn(popup, keys[i]), "the popup gets the keyboard")
                compare(answers, [expected[i]])
                compare(popup.visible, false)
                popup.destroy()
            }
        }
    }

    TestCase {
        name: "CustomStatusDialog"
        when: windowShown

        function test_choosingAStatusReportsItAndCloses() {
            var dialog = create("qrc:/controls/CustomStatusDialog.qml")
            var reported = []
            dialog.sigUpdateStatus.connect(function (status) { reported.push(status) })
            dialog.open()
            tryCompare(dialog, "opened", true)
            var busy = findChild(dialog.contentItem, "statusEntry2")
            verify(busy && busy.visible)
            verify(!findChild(dialog.contentItem, "statusEntry0").visible, "离线 is not offered")
            mouseClick(busy)
            compare(reported, [2])
            tryCompare(dialog, "visible", false)
            dialog.destroy()
        }
    }

    TestCase {
        name: "MainPageStatus"
        when: windowShown

        function test_statusAndTransferAnswersReachTheService() {
            var page = create("qrc:/pages/MainPage.qml", {"width": 1000, "height": 640})
            var before = deskPeer.count("/csAccount/v1/pc/SetOnlineStatus")
            page.updateStatus(2)
            compare(deskPeer.count("/csAccount/v1/pc/SetOnlineStatus"), before + 1)
            compare(deskPeer.lastBody("/csAccount/v1/pc/SetOnlineStatus").status, 2)
            compare(findChild(page, "agentStatus").text, "忙碌")
            // A status the service refuses is not shown; the refusal is.
            deskPeer.answer("/csAccount/v1/pc/SetOnlineStatus", '{"code":0,"message":"服务暂停"}')
            page.updateStatus(1)
            compare(findChild(page, "agentStatus").text, "忙碌")
            var notice = findChild(page, "mainNotice")
            verify(notice.visible)
            verify(notice.text.indexOf("服务暂停") >= 0, notice.text)
            deskPeer.answer("/csAccount/v1/pc/SetOnlineStatus", '{"code":1}')

            deskPeer.pushTransferRequest({"toId": "1234", "fromId": "1235", "itemKey": "2_1235_77",
                                          "conversationId": "2_1235_77", "userName": "客服002"})
            tryVerify(function () { return page.transferPopup !== null && page.transferPopup.visible }, 5000)
            compare(page.transferPopup.contentText, "客服002")
            verify(deskPeer.keyClickIn(page.transferPopup, Qt.Key_Return), "the popup gets the keyboard")
            var path = "/csIMSession/v1/pc/transfer/approve"
            tryVerify(function () { return deskPeer.count(path) === 1 }, 5000)
            var body = deskPeer.lastBody(path)
            compare(body.toId, "1235")
            compare(body.conversationId, "2_1235_77")
            compare(body.approvStatus, 1)
            compare(body.userId, 1234)
            compare(body.clientType, 4)
            page.destroy()
        }
    }

    TestCase {
        name: "OrderBody"
        when: windowShown

        function test_onlyWebPagesAreOpened() {
            var content = {"data": {"content": JSON.stringify({"goodsname": "Tea", "spec": "500g",
                                                               "salesprice": "12.5", "skuimage": ""})}}
            var body = create("qrc:/panels/message/OrderBody.qml", {"messageModel": {
                "msgType": 258, "msgBody": JSON.stringify([{"msgType": 258, "msgContent": content}])}})
            compare(body.orderName, "Tea")
            compare(body.orderPrice, "12.5")
            var cases = [["https://shop.example/o/1", "https://shop.example/o/1"], ["HTTP://a.b/c", "HTTP://a.b/c"],
                         ["file:///etc/passwd", ""], ["javascript:alert(1)", ""], ["shop.example/o/1", ""],
                         ["", ""]]
            for (var i = 0; i < cases.length; ++i)
                compare(body.webUrl(cases[i][0]), cases[i][1], cases[i][0])
            body.destroy()
        }

        // Every field of a customer's order is shown as written: markup in it is text, and loads nothing.
        function test_fieldsWithMarkupAreShownAsWritten() {
            var markup = "<img src=\"http://127.0.0.1:9/beacon.ico\" width=1 height=1><font color=\"#ff0000\">!</font>"
            var order = {"goodsname": "Tea" + markup, "spec": "500g" + markup, "salesprice": "12.5" + markup,
                         "bizno": "NO" + markup, "skuimage": "", "orderStatus": 1}
            var body = create("qrc:/panels/message/OrderBody.qml", {"messageModel": {
                "msgType": 258, "senderName": "顾客" + markup,
                "msgBody": JSON.stringify([{"msgType": 258, "msgContent": {"data": {"content": JSON.stringify(order)}}}])}})
            var texts = []
            var pending = [body]
            while (pending.length > 0) {
                var item = pending.pop()
                if (item.text !== undefined && item.textFormat !== undefined && String(item.text).indexOf("beacon.ico") >= 0)
                    texts.push(item)
                for (var i = 0; i < item.children.length; ++i)
                    pending.push(item.children[i])
            }
            verify(texts.length >= 4, "the order's fields: " + texts.length)
            for (var j = 0; j < texts.length; ++j)
                compare(texts[j].textFormat, Text.PlainText, texts[j].text)
            body.destroy()
        }
    }

    TestCase {
        name: "CustomerServerTimeSettingPage"
        when: windowShown

        // A wrong time is said in the hint; ticking 24小时 makes it moot, and the hint goes with it.
        function test_theHintGoesWhenTheAllDayBoxIsTicked() {
            var page = create("qrc:/pages/setting/CustomerServerTimeSettingPage.qml")
            page.show()
            findChild(page.contentItem, "startTimeField").text = "25:00"
            mouseClick(findChild(page.contentItem, "btnOk"))
            compare(page.hint, "请输入正确的服务时间")
            mouseClick(findChild(page.contentItem, "allDayBox"))
            compare(page.hint, "")
            page.destroy()
        }
    }

    TestCase {
        name: "ConversationItemOffline"
        when: windowShown

        // A customer's words, whatever they say, move nothing: the row reports no session status. A conversation
        // handed to another agent says to whom in place of its last message.
        function test_aCustomersWordsMoveNothingAndAHandoverIsNamed() {
            var path = "/csIMSession/v1/pc/imSession/setStatus"
            var before = deskPeer.count(path)
            var row = create("qrc:/panels/chat/ConversationItem.qml", {
                                 "conversationKey": "2_1234_c9", "userOrGroupId": "c9",
                                 "itemMessageId": "m1", "itemMessage": "你们客服是不是已离线了？",
                                 "itemMessageSenderUserId": "c9"})
            row.itemMessage = "客户已离线"
            row.itemMessageId = "m2"
            wait(100)
            compare(deskPeer.count(path), before, "a customer's words reported a status")
            var message = findChild(row, "conversationMessage")
            compare(message.text, "客户已离线")
            DeskConversations.handOver("2_1234_c9", "客服002")
            compare(message.text, "已转移给客服002")
            compare(deskPeer.count(path), before, "a handover reported a status")
            row.destroy()
        }
    }
}
