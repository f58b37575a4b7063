.pragma library

// The title and text of a group notice message: its first body's content carries them in "data", a JSON text
// (as the chat's notice card reads them); content holding them itself is read as well. An unreadable notice gives
// empty texts and a warning naming who read it.
function parsed(value, who, what) {
    if (value === undefined || value === null || value === "")
        return {}
    if (typeof value === "object")
        return value
    try {
        var object = JSON.parse(String(value))
        return object && typeof object === "object" ? object : {}
    } catch (error) {
        console.warn(who + ": unreadable group notice " + what + ": " + error)
        return {}
    }
}

function noticeOf(message, who) {
    var bodies = message ? parsed(message.msgBody, who, "body") : null
    var content = bodies && bodies.length > 0 ? parsed(bodies[0]["msgContent"], who, "content") : {}
    var data = content.data !== undefined ? parsed(content.data, who, "data") : content
    return {"title": data.title === undefined || data.title === null ? "" : String(data.title),
            "content": data.content === undefined || data.content === null ? "" : String(data.content)}
}
