import QtQuick 2.12
import QtTest 1.12
import TivoraUIEvents 1.0
import "qrc:/js/MessageText.js" as MessageText
import "qrc:/js/PhotoSource.js" as PhotoSource

// The shared conversions of the message bodies: received text to rich text, where links go, file icons and
// photo sources.
TestCase {
    name: "MessageText"

    function test_convertText_data() {
        return [
            {tag: "markup escaped", text: "<img src=x>&\"'", size: 24,
             html: "&lt;img src=x&gt;&amp;&quot;&#39;"},
            {tag: "line breaks", text: "a\nb\r\nc", size: 24, html: "a<br/>b<br/>c"},
            {tag: "emoji 24", text: "hi[微笑]", size: 24,
             html: "hi<img src=\"image://syncEmojiImage/[微笑]\" width=\"24\" height=\"24\"/>"},
            {tag: "emoji 32", text: "[666]", size: 32,
             html: "<img src=\"image://syncEmojiImage/[666]\" width=\"32\" height=\"32\"/>"},
            {tag: "unknown code stays", text: "[nothing]", size: 24, html: "[nothing]"},
            {tag: "scheme-less address", text: "see www.example.com/a?b=1&c=2 now", size: 24,
             html: "see <a href='www.example.com/a?b=1&amp;c=2'>www.example.com/a?b=1&amp;c=2</a> now"},
            {tag: "web address", text: "https://a.example.org", size: 24,
             html: "<a href='https://a.example.org'>https://a.example.org</a>"},
            {tag: "quote cannot leave href", text: "a.com/x'onclick=1", size: 24,
             html: "<a href='a.com/x&#39;onclick=1'>a.com/x&#39;onclick=1</a>"},
            {tag: "no address", text: "a.b c", size: 24, html: "a.b c"},
        ]
    }

    function test_convertText(data) {
        compare(MessageText.convertText(data.text, EmojiMap.emojiNames, data.size, false), data.html)
    }

    function test_robotPattern() {
        compare(MessageText.convertText("go www.a.com or http://b.cn/x?y=1", EmojiMap.emojiNames, 24, true),
                "go www.a.com or <a href='http://b.cn/x?y=1'>http://b.cn/x?y=1</a>")
    }

    function test_linkTarget_data() {
        return [
            {tag: "no scheme", link: "www.example.com/x", target: "https://www.example.com/x"},
            {tag: "port without scheme", link: "example.com:8080/x", target: "https://example.com:8080/x"},
            {tag: "http", link: "http://example.com", target: "http://example.com"},
            {tag: "HTTPS", link: "HTTPS://example.com", target: "HTTPS://example.com"},
            {tag: "ftp", link: "ftp://example.com/f", target: null},
            {tag: "rtsp", link: "rtsp://example.com/s", target: null},
            {tag: "mms", link: "mms://example.com/s", target: null},
            {tag: "file", link: "file:///etc/passwd", target: null},
            {tag: "empty", link: "", target: null},
        ]
    }

    function test_linkTarget(data) {
        compare(MessageText.linkTarget(data.link), data.target)
    }

    // The address pattern's time grows with the square of the run it scans, so the scan stops at a length:
    // a run over it is shown as it stands (whatever the machine's speed, the cost of one run is bounded by
    // that length), a run at it is still scanned, and text around a long run keeps its links.
    function test_longRunConvertedAtOnce() {
        var text = ""
        for (var i = 0; i < 30000; ++i)
            text += "a."
        var html = MessageText.convertText(text + " www.example.com", EmojiMap.emojiNames, 24, false)
        compare(html, text + " <a href='www.example.com'>www.example.com</a>", "the long run is left unlinked")

        var address = "www.example.com"
        var padding = ""
        while (padding.length < MessageText.maxLinkRun - address.length)
            padding += ","
        var atLimit = MessageText.convertText(padding + address, EmojiMap.emojiNames, 24, false)
        compare(atLimit, padding + "<a href='" + address + "'>" + address + "</a>", "a run at the limit is scanned")
        var overLimit = MessageText.convertText("," + padding + address, EmojiMap.emojiNames, 24, false)
        compare(overLimit, "," + padding + address, "a run over the limit is shown as it stands")
    }

    function test_shownFileName_data() {
        return [
            {"tag": "plain", "name": "会议纪要.txt", "shown": "会议纪要.txt"},
            {"tag": "right-to-left override", "name": "invoice\u202Egnp.txt", "shown": "invoice<U+202E>gnp.txt"},
            {"tag": "isolates and marks", "name": "a\u2067b\u2069\u200F.exe", "shown": "a<U+2067>b<U+2069><U+200F>.exe"},
            {"tag": "embedding and pop", "name": "\u202Bx\u202C.pdf", "shown": "<U+202B>x<U+202C>.pdf"},
            {"tag": "none", "name": undefined, "shown": ""}
        ]
    }

    function test_shownFileName(data) {
        compare(MessageText.shownFileName(data.name), data.shown)
    }

    function test_fileIcon_data() {
        return [
            {tag: "PDF upper case", name: "Report.PDF", icon: "qrc:/images/file/ico_file_type_pdf.svg"},
            {tag: "txt", name: "a.cpp", icon: "qrc:/images/file/ico_file_type_txt.svg"},
            {tag: "zip", name: "a.tar.gz", icon: "qrc:/images/file/ico_file_type_zip.svg"},
            {tag: "video", name: "clip.MKV", icon: "qrc:/images/file/ico_file_video.svg"},
            {tag: "word", name: "x.docx", icon: "qrc:/images/file/ico_file_type_word.svg"},
            {tag: "excel", name: "x.xls", icon: "qrc:/images/file/ico_file_type_excel.svg"},
            {tag: "ppt", name: "x.pptx", icon: "qrc:/images/file/ico_file_type_ppt.svg"},
            {tag: "music", name: "x.mp3", icon: "qrc:/images/file/ico_file_music.svg"},
            {tag: "no extension", name: "README", icon: "qrc:/images/file/ico_file_type_other.svg"},
            {tag: "other", name: "x.bin", icon: "qrc:/images/file/ico_file_type_other.svg"},
        ]
    }

    function test_fileIcon(data) {
        compare(MessageText.fileIcon(data.name), data.icon)
    }

    // person: the source of a person's or group's photo, a key on the file server taken from the server.
    function test_photoSource_data() {
        return [
            {tag: "http", photo: "http://h/p.png", source: "image://networkPicture/http://h/p.png",
             person: "image://networkPicture/http://h/p.png"},
            {tag: "https", photo: "https://h/p.png", source: "image://networkPicture/https://h/p.png",
             person: "image://networkPicture/https://h/p.png"},
            {tag: "qrc", photo: "qrc:/images/ico_default_head.svg", source: "qrc:/images/ico_default_head.svg",
             person: "qrc:/images/ico_default_head.svg"},
            {tag: "stored name", photo: "app/head/u1.png", source: "image://userPhotoProvider/app/head/u1.png",
             person: "server:app/head/u1.png"},
            {tag: "name holding http", photo: "/home/u/http_pics/a.png",
             source: "image://userPhotoProvider//home/u/http_pics/a.png",
             person: "image://userPhotoProvider//home/u/http_pics/a.png"},
            {tag: "none", photo: "", source: "", person: ""},
        ]
    }

    function test_photoSource(data) {
        compare(PhotoSource.photoSource(data.photo), data.source)
        compare(PhotoSource.personPhotoSource(data.photo, function (key) { return "server:" + key }), data.person)
    }

    function test_contentImagesOnlyFromTheWeb() {
        compare(PhotoSource.webImageSource("https://h/a.png", "qrc:/d.svg"), "image://networkPicture/https://h/a.png")
        compare(PhotoSource.webImageSource("file:///etc/a.png", "qrc:/d.svg"), "qrc:/d.svg")
        compare(PhotoSource.webImageSource("image://userPhotoProvider/x", "qrc:/d.svg"), "qrc:/d.svg")
        compare(PhotoSource.defaultHead(1, 0), "qrc:/images/ico_default_head_group.png")
        compare(PhotoSource.defaultHead(0, 0), "qrc:/images/ico_default_head.svg")
    }
}
