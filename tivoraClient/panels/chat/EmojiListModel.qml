import QtQuick 2.12
import TivoraUIEvents 1.0

// The 100 built-in emoji in their fixed order, from the one emoji table: `code` is the row number as text,
// `name` what goes between the brackets of the emoji's code, `portrait` its picture's stem.
ListModel {
    id: emojiListModel

    Component.onCompleted: {
        for (var i = 0; i < EmojiMap.emojiNames.length; ++i)
            append({"code": String(i), "name": EmojiMap.emojiNames[i], "portrait": EmojiMap.emojiPortraits[i]})
    }
}
