.pragma library

// The user's remark on a group is limited to 30 units: a CJK ideograph (U+4E00 to U+9FFF) counts 2, any other
// character 1.

var LIMIT = 30

function unitsOf(code) {
    return code >= 19968 && code <= 40959 ? 2 : 1
}

// The text cut before the character that passes the limit.
function limited(text, limit) {
    var max = limit === undefined ? LIMIT : limit
    var total = 0
    for (var i = 0; i < text.length; ++i) {
        total += unitsOf(text.charCodeAt(i))
        if (total > max)
            return text.substring(0, i)
    }
    return text
}
