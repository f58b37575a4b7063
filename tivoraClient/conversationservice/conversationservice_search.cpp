// The search of the conversation service: friends, groups and group members for every search box, and the
// search over the conversation rows. Everything here runs on the GUI thread except the member search's
// completion, which only parses and posts.

#include "bimsdk/bimcallback.h"
#include "contactservice/contactservice.h"
#include "conversationservice/conversationcallbacks.h"
#include "conversationservice/conversationservice.h"
#include "conversationservice/conversationtexts.h"
#include "model/groupmodel.h"
#include "models/contactlistmodel.h"
#include "models/conversationlistmodel.h"
#include "pinyinutil.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSortFilterProxyModel>

#include <algorithm>

using Brevanto::IM::BIMCommCallback;

namespace {

// Rows a folded section shows. refreshSearchContactModel cuts its lists at this number, and the
// getRemain methods count what lies beyond it, so both must use the same constant.
constexpr int kFoldRows = 5;

QString sectionFriends()
{
    return QStringLiteral("好友");
}

QString sectionGroups()
{
    return QStringLiteral("群组");
}

// Texts from peers are escaped before the highlight markup goes around the matched part.
QString highlighted(const QString &before, const QString &part, const QString &after)
{
    // The arg call touches only the markup template; before and after are joined on later, so a
    // "%1" in a peer's name stays plain text. A name part such as "a<b" comes out as "a&lt;b" and
    // cannot open a tag.
    return before.toHtmlEscaped() + ConversationTexts::keywordHighlight().arg(part.toHtmlEscaped()) +
           after.toHtmlEscaped();
}

// The contact service hands out a proxy, so the full list is taken from the source model beneath
// it, whatever the proxy filters. Without a proxy, or with a source of another type, the result is
// an empty list and searches find no friends.
QList<Contact> friendList()
{
    auto *proxy = ContactService::instance()->getContactModel();
    auto *contacts = proxy ? qobject_cast<ContactListModel *>(proxy->sourceModel()) : nullptr;
    return contacts ? contacts->getContactList() : QList<Contact>();
}

// The search row of a group, with its model's names and photo.
SearchContactItem groupRow(const QString &groupId, const GroupModel *group)
{
    // group must not be null; slot_searchGroupMember checks this before calling. searchFocus and
    // reserveField are left for the caller, because they depend on which text matched.
    SearchContactItem row;
    row.id = groupId;
    row.remark = group->getGroupRemark();
    row.name = group->getGroupName();
    row.headPhoto = group->getGroupPhoto();
    row.chatMode = 1;
    row.sectionText = sectionGroups();
    row.chatType = 0;
    return row;
}

QStringList keywordParts(const QString &keywords)
{
    // Empty pieces are kept: "a  b" with two spaces gives "a", "" and "b". highlightListMatch
    // skips the empty ones. Keywords without a space come back as a single part.
    return keywords.split(QLatin1Char(' '));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Highlighting

bool ConversationService::highlightKeyword(const QString &keyword, const QString &source, QString &out)
{
    // out is cleared before source is read, so the two must not be the same string. Thanks to the
    // clearing, a failed try leaves an empty text behind, which callers trying several fields rely
    // on.
    out.clear();
    const int at = source.indexOf(keyword);
    // indexOf finds an empty keyword at position 0, so without the isEmpty test an empty keyword
    // would match each source.
    if (keyword.isEmpty() || at < 0)
        return false;
    // Only the first occurrence is marked, and case counts. For "an" in "banana", at is 1: "b"
    // stays plain, "an" is marked and "ana" follows plain.
    out = highlighted(source.left(at), keyword, source.mid(at + keyword.size()));
    return true;
}

// Matches only when source equals the keyword in full; the whole text is then marked, with nothing
// before or after it.
bool ConversationService::highlightWholeMatch(const QString &source, const QString &keyword, QString &out)
{
    out.clear();
    if (source.isEmpty() || source != keyword)
        return false;
    out = highlighted(QString(), source, QString());
    return true;
}

// Used for keywords with a space. The full text is tried first, then the pieces in their order,
// and the first that occurs decides. For "li wang" in "wang li", the full text fails and "li" is
// marked; "wang" stays plain. One matching piece is enough.
bool ConversationService::highlightListMatch(const QString &keyword, const QString &source, const QStringList &parts,
                                             QString &out)
{
    out.clear();
    if (source.isEmpty())
        return false;
    if (highlightKeyword(keyword, source, out))
        return true;
    for (const QString &part : parts) {
        if (!part.isEmpty() && highlightKeyword(part, source, out))
            return true;
    }
    return false;
}

// Tries three ways in turn: the text itself, the readings, then the initials. Each pair holds a
// piece of source and its reading, which may be empty; pinyin must be built from the same pairs,
// since the marked text is put together from them and not from source.
bool ConversationService::highlightSearchMatch(const QString &keyword, const QString &source, const QString &pinyin,
                                               const QVector<QPair<QString, QString>> &pairs, QString &out)
{
    if (highlightKeyword(keyword, source, out))
        return true;
    if (keyword.isEmpty())
        return false;

    // Through the readings: the characters whose readings spell the keyword form one group.
    if (pinyin.contains(keyword)) {
        // rest is the part of the keyword still to be spelled. For "zhangs" over 张 (zhang) and 三
        // (san), the first reading uses up "zhang"; "san" then starts with the remaining "s", so
        // both characters are marked.
        QString rest = keyword;
        QString front;
        QString group;
        QString after;
        for (const auto &pair : pairs) {
            // A character without a reading, such as a digit or a Latin letter, stands for itself.
            const QString &reading = pair.second.isEmpty() ? pair.first : pair.second;
            if (rest.isEmpty()) {
                after += pair.first;
            } else if (reading.startsWith(rest)) {
                // The last reading may be spelled only in part, which is why this case clears
                // rest; characters that follow go to after.
                group += pair.first;
                rest.clear();
            } else if (!reading.isEmpty() && rest.startsWith(reading)) {
                group += pair.first;
                rest.remove(0, reading.size());
            } else if (group.isEmpty()) {
                front += pair.first;
            } else {
                after += pair.first;
            }
        }
        // A keyword that begins inside a reading, as "ang" does in "zhang", can pass the contains
        // test yet form no group. The search then goes on to the initials.
        if (!group.isEmpty()) {
            out = highlighted(front, group, after);
            return true;
        }
    }

    // Through the initials, one letter per character.
    QString initials;
    for (const auto &pair : pairs) {
        const QString &reading = pair.second.isEmpty() ? pair.first : pair.second;
        initials += reading.left(1);
    }
    const int at = initials.indexOf(keyword);
    // Positions in initials are used as positions in pairs, which holds only with exactly one
    // letter per pair. A pair with neither text nor reading would shift them, so the sizes must
    // agree.
    if (at < 0 || initials.size() != pairs.size())
        return false;
    QString front;
    QString group;
    QString after;
    // For 张三 the initials are "zs". The keyword "zs" is not part of "zhangsan", but is found here
    // at 0, so pairs 0 and 1 form the marked group.
    for (int i = 0; i < pairs.size(); ++i) {
        if (i < at)
            front += pairs.at(i).first;
        else if (i < at + keyword.size())
            group += pairs.at(i).first;
        else
            after += pairs.at(i).first;
    }
    out = highlighted(front, group, after);
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Friends, groups and members

void ConversationService::searchContact(QString keywords, bool bNoMember)
{
    // Empty keywords leave the results of the previous search standing; clearSearchContact is the
    // way to empty them.
    if (keywords.isEmpty())
        return;
    m_searchContactList.clear();
    m_searchGroupList.clear();

    const bool withSpace = keywords.contains(QLatin1Char(' '));
    const QStringList parts = keywordParts(keywords);
    // One list per searchFocus, stored at searchFocus - 1: remark, name, tivoraId, mobile. Joined
    // in this order, remark hits come first whatever the order of the friend list.
    QList<SearchContactItem> byFocus[4];
    for (const Contact &contact : friendList()) {
        SearchContactItem row;
        row.id = contact.userId;
        row.remark = contact.remark;
        row.name = contact.userName;
        row.headPhoto = contact.headPhoto;
        row.chatMode = 0;
        row.sectionText = sectionFriends();
        row.chatType = 0;
        QString text;
        // The fields are tried in a fixed order and the first match wins, so a friend appears once
        // even when remark and name both match. The readings come ready with the contact; for
        // groups they are worked out below.
        if (withSpace
                ? highlightListMatch(keywords, contact.remark, parts, text)
                : highlightSearchMatch(keywords, contact.remark, contact.remarkPinyin, contact.remarkCodes, text)) {
            row.searchFocus = 1;
        } else if (withSpace ? highlightListMatch(keywords, contact.userName, parts, text)
                             : highlightSearchMatch(keywords, contact.userName, contact.namePinyin, contact.nameCodes,
                                                    text)) {
            row.searchFocus = 2;
        } else if (withSpace ? highlightListMatch(keywords, contact.tivoraId, parts, text)
                             : highlightKeyword(keywords, contact.tivoraId, text)) {
            // A mobile number has to match in full, so typing part of one finds nobody. The row
            // carries the number in userMobile and has no highlighted text.
            row.searchFocus = 3;
        } else if (keywords == contact.userMobile) {
            row.searchFocus = 4;
            row.userMobile = contact.userMobile;
            text.clear();
        } else {
            continue;
        }
        row.reserveField = text;
        byFocus[row.searchFocus - 1].append(row);
    }
    for (const auto &list : byFocus)
        m_searchContactList += list;
#ifdef TIVORA_PATRONDESK
    // This must follow the joining of the friends, because customerRows leaves out ids already in
    // m_searchContactList.
    m_searchContactList += customerRows(keywords);
#endif

    // A group's remark and name match as a friend's do: by their pieces when the keywords have a space, else by
    // the text itself, its readings or their initials.
    const auto groupMatch = [&](const QString &source, QString &text) {
        if (withSpace)
            return highlightListMatch(keywords, source, parts, text);
        // The readings are computed anew for each group text in each search. The same codes give
        // both the joined pinyin and the pairs, which keeps the two in step as
        // highlightSearchMatch requires.
        QVector<QPair<QString, QString>> codes;
        PinyinUtil::toPinyinComplete(source, codes);
        return highlightSearchMatch(keywords, source, ContactService::joinPinyin(codes), codes, text);
    };
    QList<SearchContactItem> remarkRows;
    QList<SearchContactItem> nameRows;
    for (GroupModel *group : qAsConst(m_conversationGroupHash)) {
        const SearchContactItem row = groupRow(group->getGroupId(), group);
        QString text;
        if (groupMatch(row.remark, text)) {
            SearchContactItem hit = row;
            hit.searchFocus = 1;
            hit.reserveField = text;
            remarkRows.append(hit);
        }
        // This is no else branch: a group whose remark and name both match gets a row in each
        // list, with searchFocus 1 and 2.
        if (groupMatch(row.name, text)) {
            SearchContactItem hit = row;
            hit.searchFocus = 2;
            hit.reserveField = text;
            nameRows.append(hit);
        }
    }

    // The keyword is stored before the signal starts the engine's search, because
    // postMemberSearchHits compares its hits with it. Clearing it for a search without members
    // also makes hits still on their way from an earlier search be dropped.
    if (bNoMember) {
        m_memberSearchKeyword.clear();
    } else {
        m_memberSearchKeyword = keywords;
        emit sigStartSearchGroupMember(keywords);
    }
    m_searchGroupList = remarkRows + nameRows;
    // Clears and refills the model. Member hits are posted to the event queue and so are appended
    // after this, behind the friends and groups.
    refreshSearchContactModel();
}

#ifdef TIVORA_PATRONDESK
// Finds people from the conversation rows who are not among the friends found so far. Name and id
// are compared as plain text only, without readings, and the rows use the focus numbers of a
// friend's name and id.
QList<SearchContactItem> ConversationService::customerRows(const QString &keywords)
{
    QList<SearchContactItem> rows;
    for (ConversationListModel *list : rowLists()) {
        for (const ConversationItem &item : list->getConversationList()) {
            if (item.chatMode == ChatModeClass::GROUP)
                continue;
            QString text;
            SearchContactItem row;
            if (highlightKeyword(keywords, item.itemName, text))
                row.searchFocus = 2;
            else if (highlightKeyword(keywords, item.itemId, text))
                row.searchFocus = 3;
            else
                continue;
            // Compares by id with the friends already found, so somebody who is both a friend and
            // in a conversation keeps the friend's row.
            const bool listed = std::any_of(m_searchContactList.cbegin(), m_searchContactList.cend(),
                                            [&](const SearchContactItem &found) { return found.id == item.itemId; });
            if (listed)
                continue;
            row.id = item.itemId;
            row.name = item.itemName;
            row.headPhoto = item.itemPhoto;
            row.chatMode = item.chatMode;
            row.chatType = item.chatType;
            row.tivoraId = item.itemId;
            row.sectionText = sectionFriends();
            row.reserveField = text;
            rows.append(row);
        }
    }
    return rows;
}
#endif

// Rebuilds the model from the two stored lists without searching again, contacts before groups,
// each cut by its own fold flag. With 8 contacts folded and 3 groups, 5 + 3 = 8 rows are shown.
void ConversationService::refreshSearchContactModel()
{
    m_searchContactModel->clear();
    const int friends = m_isContactFold ? qMin(kFoldRows, m_searchContactList.size()) : m_searchContactList.size();
    for (int i = 0; i < friends; ++i)
        m_searchContactModel->append(m_searchContactList.at(i));
    const int groups = m_isGroupFold ? qMin(kFoldRows, m_searchGroupList.size()) : m_searchGroupList.size();
    for (int i = 0; i < groups; ++i)
        m_searchContactModel->append(m_searchGroupList.at(i));
}

void ConversationService::clearSearchContact()
{
    m_searchContactList.clear();
    m_searchGroupList.clear();
    // With the keyword empty, member hits that arrive later are dropped instead of filling the
    // cleared model.
    m_memberSearchKeyword.clear();
    m_searchContactModel->clear();
    // Both sections end up unfolded, so a search box that wants folded sections has to call
    // markSearchGui again before its next search.
    m_isGroupFold = false;
    m_isContactFold = false;
}

// Sets the flags without rebuilding the model; the folding shows with the next searchContact or
// refresh.
void ConversationService::markSearchGui()
{
    m_isContactFold = true;
    m_isGroupFold = true;
}

int ConversationService::getRemainContact()
{
    // Counts the rows a folded section hides, whether or not it is folded now: 8 contacts give 3,
    // and 5 or fewer give 0.
    return m_searchContactList.size() > kFoldRows ? m_searchContactList.size() - kFoldRows : 0;
}

int ConversationService::getRemainGroup()
{
    return m_searchGroupList.size() > kFoldRows ? m_searchGroupList.size() - kFoldRows : 0;
}

void ConversationService::setContactFoldOrUnfold(bool isFold)
{
    // The argument is stored inverted: true shows the whole section and false cuts it to
    // kFoldRows. setGroupFoldOrUnfold does the same for groups.
    m_isContactFold = !isFold;
    refreshSearchContactModel();
}

void ConversationService::setGroupFoldOrUnfold(bool isFold)
{
    m_isGroupFold = !isFold;
    refreshSearchContactModel();
}

// Runs two engine searches for the same pieces: type 0, whose hits show the member's userRemark,
// and type 1, whose hits show group_member_name. They complete independently of each other.
void ConversationService::slot_startSearchGroupMember(const QString &keyword)
{
    std::vector<std::string> parts;
    for (const QString &part : keywordParts(keyword))
        parts.push_back(part.toStdString());
    for (int type : {0, 1}) {
        // Each search needs its own context, because searchGroupMembersCallback deletes the one it
        // receives. A shared one would be freed twice.
        auto *context = new SearchGroupMemberContext{type, keyword};
        m_bimMgr.searchGroupMembers(type, parts, BIMCommCallback(&searchGroupMembersCallback, context));
    }
}

// Called on the engine's thread by the completion. The work is queued to the service's thread,
// where m_memberSearchKeyword changes, so the comparison there needs no lock. Each hit must hold
// four texts: group id, member id, shown name and highlight.
void ConversationService::postMemberSearchHits(int type, const QString &keyword, const QList<QStringList> &hits)
{
    QPointer<ConversationService> service(this);
    QMetaObject::invokeMethod(
        this,
        [service, type, keyword, hits] {
            // The service can be gone by the time the queued work runs; the QPointer is then null.
            if (!service)
                return;
            // When "li" is followed by "lin", late hits for "li" no longer equal the stored
            // keyword and are dropped. The isEmpty test is needed because an empty keyword would
            // equal one that has been cleared.
            if (keyword.isEmpty() || keyword != service->m_memberSearchKeyword) {
                qDebug() << "searchGroupMembersCallback, hits of an earlier search dropped, keyword:" << keyword;
                return;
            }
            for (const QStringList &hit : hits)
                emit service->sigSearchGroupMember(type, hit.at(0), hit.at(1), hit.at(2), hit.at(3));
        },
        Qt::QueuedConnection);
}

void searchGroupMembersCallback(int code, const char *error, const char *data, const void *userData)
{
    const QByteArray bytes(data ? data : "");
    const QString errorText = QString::fromUtf8(error ? error : "");
    const auto *context = static_cast<const SearchGroupMemberContext *>(userData);
    if (!context) {
        qWarning() << "searchGroupMembersCallback,memberData is NULL";
        return;
    }
    // Type and keyword are copied before the context is deleted, and this happens ahead of the
    // early returns below, so none of them leaks it.
    const int type = context->type;
    const QString keyword = context->keyword;
    delete context;
    const QString line = QStringLiteral("searchGroupMembersCallback,code: %1, error: %2, data: %3, type: %4, "
                                        "keyword: %5")
                             .arg(code)
                             .arg(errorText, QString::fromUtf8(bytes))
                             .arg(type)
                             .arg(keyword);
    // The engine answers a search that matches no member with the JSON text null.
    if (code == 0 && bytes.trimmed() == "null") {
        qDebug().noquote() << line << "(no member matches)";
        return;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (code != 0 || parseError.error != QJsonParseError::NoError) {
        qWarning().noquote() << line << "parse:" << parseError.errorString();
        return;
    }
    qDebug().noquote() << line;
    if (type != 0 && type != 1)
        return;
    QList<QStringList> hits;
    const QJsonArray members = document.object().value(QStringLiteral("members")).toArray();
    for (const QJsonValue &value : members) {
        const QJsonObject member = value.toObject();
        const QJsonValue idValue = member.value(QStringLiteral("groupId"));
        const QJsonValue memberValue = member.value(QStringLiteral("groupMemberId"));
        // Ids may come as strings or numbers. Format 'f' with no decimals writes 12345678 in full,
        // where the default format would give 1.23457e+07 and the group would not be found.
        const QString groupId = idValue.isString() ? idValue.toString() : QString::number(idValue.toDouble(), 'f', 0);
        const QString memberId =
            memberValue.isString() ? memberValue.toString() : QString::number(memberValue.toDouble(), 'f', 0);
        const QString show =
            member.value(type == 0 ? QStringLiteral("userRemark") : QStringLiteral("group_member_name")).toString();
        QString highlight;
        // If the shown name does not contain the keyword as typed, highlight stays empty, but the
        // hit is still passed on: the engine decides what matches.
        ConversationService::highlightKeyword(keyword, show, highlight);
        hits.append({groupId, memberId, show, highlight});
    }
    if (!hits.isEmpty())
        ConversationService::instance()->postMemberSearchHits(type, keyword, hits);
}

void ConversationService::slot_searchGroupMember(int type, const QString &groupId, const QString &groupMemberId,
                                                 const QString &memberName, const QString &keyword)
{
    // keyword: the highlighted text of the hit.
    for (const SearchContactItem &row : m_searchContactModel->getSearchContactList()) {
        // Both searches can return the same member of the same group. Whichever arrives first
        // keeps its row and its focus.
        if (row.id == groupId && row.memberId == groupMemberId)
            return;
    }
    qDebug().noquote() << QStringLiteral("slot_searchGroupMember,type: %1,groupId: %2, memberId: %3, show: %4, "
                                         "highlight: %5")
                              .arg(type)
                              .arg(groupId, groupMemberId, memberName, keyword);
    const QString itemKey = groupKey(groupId);
    // The hash is keyed by groupKey's form of the id, not by the bare id. value returns a null
    // pointer for an unknown group, and such a hit is logged and left out.
    GroupModel *group = m_conversationGroupHash.value(itemKey);
    if (!group) {
        qWarning().noquote() << "slot_searchGroupMember error,itemKey: " + itemKey;
        return;
    }
    SearchContactItem row = groupRow(groupId, group);
    row.memberId = groupMemberId;
    row.reserveField = keyword;
    // Continues the numbers used by searchContact: 5 for a hit by the member's remark, 6 for one
    // by the name in the group.
    row.searchFocus = type == 0 ? 5 : 6;
    // The row goes straight into the model and not into m_searchGroupList, so getRemainGroup does
    // not count it.
    m_searchContactModel->append(row);
}

// ---------------------------------------------------------------------------------------------------------------
// Conversation rows

void ConversationService::searchConversation(QString keywords)
{
    if (!m_conversationListModel) {
        qWarning().noquote() << "ConversationService::searchConversation,keywords: " + keywords;
        return;
    }
    // The hits of this search go directly into the model, without the stored lists or the fold
    // flags. Empty keywords give an empty model, since no highlighter accepts them.
    m_searchContactModel->clear();
    const QList<ConversationItem> rows = m_conversationListModel->getConversationList();
    const QList<Contact> friends = friendList();
    const bool withSpace = keywords.contains(QLatin1Char(' '));
    const QStringList parts = keywordParts(keywords);

    // The searchFocus of a one-to-one row whose friend is peer, or 0 when it does not match.
    const auto singleFocus = [&](const ConversationItem &item, const Contact &peer, QString &text) {
        if (withSpace)
            return highlightListMatch(keywords, item.itemName, parts, text) ? 1 : 0;
        if (item.itemName.isEmpty())
            return 0;
        // The conversation row has no readings, so the friend's are used. They must belong to the
        // text shown: with remark readings the row is taken to show the remark (focus 1),
        // otherwise the user name (focus 2).
        if (!peer.remarkPinyin.isEmpty())
            return highlightSearchMatch(keywords, item.itemName, peer.remarkPinyin, peer.remarkCodes, text) ? 1 : 0;
        if (!peer.namePinyin.isEmpty())
            return highlightSearchMatch(keywords, item.itemName, peer.namePinyin, peer.nameCodes, text) ? 2 : 0;
        return 0;
    };
    // The same for a group row: its shown name alone when it has one, else its true name.
    const auto groupFocus = [&](const ConversationItem &item, QString &text) {
        if (withSpace && !m_conversationGroupHash.contains(item.conversationId))
            return 0;
        const bool named = !item.itemName.isEmpty();
        const QString &source = named ? item.itemName : item.itemTrueName;
        if (source.isEmpty())
            return 0;
        const bool hit =
            withSpace ? highlightListMatch(keywords, source, parts, text) : highlightKeyword(keywords, source, text);
        // Focus 1 says that the shown name matched, 2 the true name. Without a space this is a
        // plain text match; readings are not tried for groups here.
        return hit ? (named ? 1 : 2) : 0;
    };

    QList<SearchContactItem> singleHits;
    QList<SearchContactItem> groupHits;
    for (const ConversationItem &item : rows) {
        SearchContactItem row;
        // The id is that of the conversation, whereas searchContact puts the user or group id
        // here. Code that handles a chosen row must know which search filled the model.
        row.id = item.conversationId;
        row.remark = item.itemName;
        row.name = item.itemTrueName;
        row.headPhoto = item.itemPhoto;
        row.chatMode = item.chatMode;
        row.chatType = 0;
        if (item.chatMode == 0 || item.chatMode == 3) {
            // One-to-one rows need their friend for the readings, so a row whose peer is not in
            // the friend list is left out.
            auto peer = std::find_if(friends.cbegin(), friends.cend(),
                                     [&item](const Contact &contact) { return contact.userId == item.itemId; });
            if (peer == friends.cend())
                continue;
            row.sectionText = sectionFriends();
            // The highlighted text is written straight into the row. A miss returns 0 and the row
            // is discarded with whatever it holds.
            row.searchFocus = singleFocus(item, *peer, row.reserveField);
            if (row.searchFocus > 0)
                singleHits.append(row);
        } else if (item.chatMode == 1) {
            row.sectionText = sectionGroups();
            row.searchFocus = groupFocus(item, row.reserveField);
            if (row.searchFocus > 0)
                groupHits.append(row);
        }
    }
    // One-to-one hits come before group hits, each in the order of the conversation list, so the
    // rows of a section stay together.
    for (const SearchContactItem &row : singleHits + groupHits)
        m_searchContactModel->append(row);
}
