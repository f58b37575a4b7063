.pragma library

// Why the customer-service web API did not do what was asked, for the agent to read: the reply's own "message", else
// what went wrong on the way (code -1: no reply within the wait; any other code as the reply gave it).
function refusal(code, reply) {
    if (reply && reply.message)
        return String(reply.message)
    return code === -1 ? "客服服务无应答" : "错误码 " + code
}
