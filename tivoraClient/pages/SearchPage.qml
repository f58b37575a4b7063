import QtQuick 2.12
import TivoraUIEvents 1.0
import TivoraService 1.0
import "qrc:/panels"

// The stand-alone search: the search field and its results.
Rectangle {
    id: searchPage
    objectName: "searchPage"

    color: "#FFFFFF"

    // Shown ("+" → 查找), the page takes the keys in its field: what the person types is the search.
    onVisibleChanged: {
        if (visible)
            searchPanel.txtSearch.forceActiveFocus()
    }

    function search(keywords) {
        searchContactPanel.keywords = keywords
        if (keywords === "")
            ConversationService.clearSearchContact()
        else
            ConversationService.searchContact(keywords)
    }

    SearchPanel {
        id: searchPanel
        anchors.top: parent.top
        width: parent.width
        onKeywordsChanged: searchPage.search(keywords)
    }

    SearchContactPanel {
        id: searchContactPanel
        anchors.top: searchPanel.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        onSearchItemClicked: {
            MainPageEvents.createConversation(args)
            searchPanel.keywords = ""
            searchPage.search("")
        }
    }
}
