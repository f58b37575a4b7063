.pragma library
.import "ExternalLinks.js" as ExternalLinks
.import TivoraService 1.0 as TivoraService

// Received message text to the rich text of the message bodies, and the file icons of the file bodies.
//
// The text is HTML-escaped before any markup is added, so nothing a peer writes becomes markup. Links are looked
// for per run of non-blank characters: the address pattern backtracks, and its time grows with the square of
// the text it scans, so a run longer than maxLinkRun characters stays plain text.

var maxLinkRun = 2048

var webAddress = new RegExp(
    "((https|http|ftp|rtsp|mms)?://)?" +
    "(([0-9a-z_!~*'().&=+$%-]+: )?[0-9a-z_!~*'().&=+$%-]+@)?" +
    "(([0-9]{1,3}\\.){3}[0-9]{1,3}" +
    "|" +
    "([0-9a-z_!~*'()-]+\\.)*" +
    "([0-9a-z][0-9a-z-]{0,61})?[0-9a-z]\\." +
    "(com|xyz|xin|vip|win|red|net|org|wang|gov|edu|mil|co|biz|name|info|mobi|pro|travel|club|museum|int|aero|post|rec|asia|cn))" +
    "(:[0-9]{1,5})?" +
    "((/|(\\?))[\\w\\-./!~*'();?:@&=+$,%#]*)?", "gmi")

// The robots' own, narrower pattern.
var robotWebAddress = /(http:\/\/|https:\/\/)((\w|=|\?|\.|\/|&|-)+)/g

function escapeHtml(value) {
    return String(value).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
        .replace(/"/g, "&quot;").replace(/'/g, "&#39;")
}

// Escaped text with the emoji codes of emojiNames turned into pictures of size pixels.
function emojiMarkup(value, emojiNames, size) {
    return escapeHtml(value).replace(/\[([^\[\]]{1,16})\]/g, function (code, name) {
        // The names were escaped with the text; emoji names hold no character that escaping changes.
        if (emojiNames.indexOf(name) < 0)
            return code
        return "<img src=\"image://syncEmojiImage/" + code + "\" width=\"" + size + "\" height=\"" + size + "\"/>"
    })
}

function linkMarkup(address) {
    var shown = escapeHtml(address)
    return "<a href='" + shown + "'>" + shown + "</a>"
}

// One run of non-blank characters: its links, and emoji between them.
function convertRun(run, emojiNames, size, pattern) {
    if (run.length > maxLinkRun)
        return emojiMarkup(run, emojiNames, size)
    var out = ""
    var last = 0
    pattern.lastIndex = 0
    var match
    while ((match = pattern.exec(run)) !== null) {
        if (match[0].length === 0) {
            pattern.lastIndex += 1
            continue
        }
        out += emojiMarkup(run.substring(last, match.index), emojiNames, size) + linkMarkup(match[0])
        last = match.index + match[0].length
    }
    return out + emojiMarkup(run.substring(last), emojiNames, size)
}

// The rich text of a received message: escaped, line breaks as <br/>, emoji codes as size-pixel pictures, web
// addresses as links (robot: only http and https ones, with the robots' pattern).
function convertText(value, emojiNames, size, robot) {
    var source = value === undefined || value === null ? "" : String(value)
    var names = emojiNames || []
    var pattern = robot ? robotWebAddress : webAddress
    var out = ""
    var runs = source.split(/(\s+)/)
    for (var i = 0; i < runs.length; ++i) {
        var run = runs[i]
        if (run.length === 0)
            continue
        if (i % 2 === 1)
            out += escapeHtml(run).replace(/\r\n|\r|\n/g, "<br/>")
        else
            out += convertRun(run, names, size, pattern)
    }
    return out
}

// The address a link opens: one without a scheme gets "https://"; null for one with a scheme other than http(s).
function linkTarget(link) {
    var url = String(link === undefined || link === null ? "" : link).trim()
    if (url.length === 0)
        return null
    var lower = url.toLowerCase()
    if (lower.indexOf("http://") === 0 || lower.indexOf("https://") === 0)
        return url
    if (/^[a-z][a-z0-9+.-]*:/.test(lower) && !/^[^/]*:[0-9]/.test(lower))
        return null
    if (lower.indexOf("://") >= 0)
        return null
    return "https://" + url
}

// Opens a link of a message in the browser; false when it is not a web address.
function openLink(link) {
    var target = linkTarget(link)
    if (target === null) {
        console.warn("MessageText: link not opened, not a web address: a link of", String(link).length, "characters")
        return false
    }
    return ExternalLinks.open(target)
}

var fileIcons = [
    [["txt", "h", "hpp", "m", "c", "cpp", "sh", "cmd", "sql", "php", "java", "jsp", "asp", "htm", "html", "js", "cs",
      "as", "css", "scss", "sass", "json", "tpl", "xml", "reg", "bat", "vbs", "less", "py", "lua", "erl", "pl",
      "ini", "inc", "inf", "conf", "htaccess", "tsv"], "qrc:/images/file/ico_file_type_txt.svg"],
    [["rar", "zip", "7z", "tar", "gz", "bz2", "xz", "iso", "cab", "wim", "lzh"], "qrc:/images/file/ico_file_type_zip.svg"],
    [["wmv", "avi", "dat", "asf", "mpeg", "mpg", "rm", "rmvb", "ram", "flv", "mp4", "3gp", "mov", "divx", "dv", "vob",
      "mkv"], "qrc:/images/file/ico_file_video.svg"],
    [["doc", "docx"], "qrc:/images/file/ico_file_type_word.svg"],
    [["xls", "xlsx"], "qrc:/images/file/ico_file_type_excel.svg"],
    [["pdf"], "qrc:/images/file/ico_file_type_pdf.svg"],
    [["ppt", "pptx"], "qrc:/images/file/ico_file_type_ppt.svg"],
    [["mp3"], "qrc:/images/file/ico_file_music.svg"]
]

// A received file name as it is shown, as the save dialogs propose it (FileUrls.shownFileName): the characters
// that change the direction of the text after them and the control characters are shown as their code point, so
// that "report\u202Egnp.txt" reads "report<U+202E>gnp.txt" and cannot pass for "reporttxt.png".
function shownFileName(fileName) {
    var name = String(fileName === undefined || fileName === null ? "" : fileName)
    return TivoraService.FileUrls.shownFileName(name)
}

// The icon of a file by the lower-case text after the last "." of its name.
function fileIcon(fileName) {
    var name = String(fileName === undefined || fileName === null ? "" : fileName)
    var dot = name.lastIndexOf(".")
    var ext = dot < 0 ? "" : name.substring(dot + 1).toLowerCase()
    for (var i = 0; i < fileIcons.length; ++i) {
        if (fileIcons[i][0].indexOf(ext) >= 0)
            return fileIcons[i][1]
    }
    return "qrc:/images/file/ico_file_type_other.svg"
}

// A size in bytes as the file bodies show it.
function formatFileSize(bytes) {
    var size = Number(bytes) || 0
    if (size < 1024)
        return size + "B"
    if (size < 1024 * 1024)
        return (size / 1024).toFixed(1) + "KB"
    if (size < 1024 * 1024 * 1024)
        return (size / 1024 / 1024).toFixed(1) + "MB"
    return (size / 1024 / 1024 / 1024).toFixed(1) + "GB"
}
