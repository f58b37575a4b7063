import QtQuick 2.12
import TivoraService 1.0

// After a change the customer-service web API gave no answer to: nobody knows whether the service made it, so the
// page asks the service what it holds (the read of readOperation, sent by ask()), at once and, while the page does
// not find its change there, again after a while, a few times (CustomerMannager.recheckDelayMs/recheckTries). Each
// answer comes to the page through answered(); the page calls again() to ask once more (false when the tries ran
// out) or stop() once it found what it looked for.
Item {
    id: recheck

    property string readOperation: ""
    property var ask: null
    property bool active: false
    property int triesLeft: 0

    signal answered(int code, var jsonObject, string reason, bool last)

    function start() {
        triesLeft = CustomerMannager.recheckTries()
        active = true
        timer.stop()
        send()
    }

    function send() {
        triesLeft--
        console.log("ServiceRecheck: asking the service again:", readOperation)
        Qt.callLater(ask)
    }

    function again() {
        if (!active || triesLeft <= 0) {
            active = false
            return false
        }
        timer.interval = CustomerMannager.recheckDelayMs()
        timer.restart()
        return true
    }

    function stop() {
        active = false
        timer.stop()
    }

    visible: false

    Timer {
        id: timer
        repeat: false
        onTriggered: {
            if (recheck.active)
                recheck.send()
        }
    }

    Connections {
        target: CustomerMannager
        function onSigWebReply(operation, code, jsonObject, reason) {
            if (!recheck.active || timer.running || operation !== recheck.readOperation)
                return
            recheck.answered(code, jsonObject, reason, recheck.triesLeft <= 0)
        }
    }
}
