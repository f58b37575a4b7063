.pragma library

// The customer-service web API's outcome as the manager reports it (CustomerMannager.sigWebReply): the reply's
// "code", or, when no answer could be read, -1 (no reply within the wait), -2 (the request failed on its way) or
// -3 (a reply that is no JSON object), with the reason why.

// No answer was read: the service may or may not have done what was asked.
function noAnswer(code) {
    return code < 0
}

// Why the service did not do what was asked, for the agent to read: the reply's own "message", else, without an
// answer, the reason the manager gave (the transport's, "客服服务无应答", …), else the code the reply gave.
function refusal(code, reply, reason) {
    if (reply && reply.message)
        return String(reply.message)
    if (noAnswer(code))
        return reason ? String(reason) : "客服服务无应答"
    return "错误码 " + code
}
