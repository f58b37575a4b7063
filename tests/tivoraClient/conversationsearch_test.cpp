// The conversation service's search: the highlight functions, friends and groups folded into the search
// model, group members found by the engine in its stored members, and the search over the conversation rows.

#include "client_engine_fixture.h"
#include "clienttest_support.h"
#include "contactservice/contactservice.h"
#include "conversationservice/conversationservice.h"
#include "models/contactlistmodel.h"
#include "models/conversationlistmodel.h"
#include "models/searchcontactmodel.h"

#include <QSortFilterProxyModel>

#include <atomic>

using tivora::peers::WebAnswer;
using tivora::test::ClientEngineFixture;
using tivora::test::waitUntil;

namespace {

using Codes = QVector<QPair<QString, QString>>;

// The markup a hit is expected to carry. The part goes in unescaped, so a case whose hit itself
// holds markup must pass the escaped form, as the "<i>" keyword does with "&lt;i&gt;".
QString hl(const QString &part)
{
    return QStringLiteral("<font color=\"#24bdf3\">%1</font>").arg(part);
}

// One pair for each character of 张三丰 in name order, the character first and its reading second.
// The readings joined together give the "zhangsanfeng" that the highlight test passes beside these
// pairs.
const Codes kZhangSanFeng = {{QStringLiteral("张"), QStringLiteral("zhang")},
                             {QStringLiteral("三"), QStringLiteral("san")},
                             {QStringLiteral("丰"), QStringLiteral("feng")}};

// The joined reading is built from the codes, so the two cannot disagree: kZhangSanFeng gives
// "zhangsanfeng". Without codes nothing is added to it, and the contact carries only its id and
// name.
Contact friendNamed(const QString &userId, const QString &name, const Codes &codes = {})
{
    Contact contact;
    contact.userId = userId;
    contact.userName = name;
    contact.nameCodes = codes;
    for (const auto &code : codes)
        contact.namePinyin += code.second;
    return contact;
}

// The contact service hands out a proxy, so the list is set on the source model behind it. A
// failed ASSERT_NE leaves only this helper; the calling test runs on with the friends it had
// before.
void setFriends(const QList<Contact> &friends)
{
    auto *contacts = qobject_cast<ContactListModel *>(ContactService::instance()->getContactModel()->sourceModel());
    ASSERT_NE(contacts, nullptr);
    contacts->setContactList(friends);
}

// Writes each row as id/member/focus/text, so "f1//2/..." is a row without a member. Id and member
// are filled in by one call and the text comes last, so a percent sign in any of them is not taken
// for a placeholder.
QStringList rowsOf(SearchContactModel *model)
{
    QStringList rows;
    for (const SearchContactItem &row : model->getSearchContactList())
        rows << QStringLiteral("%1/%2/%3/%4").arg(row.id, row.memberId).arg(row.searchFocus).arg(row.reserveField);
    return rows;
}

} // namespace

TEST(ConversationSearchHighlight, MatchesHighlightTheFirstHitAndEscapeThePeersText)
{
    // Selects which of the four highlight functions a case runs through; the switch below gives
    // each its own arguments.
    enum Kind
    {
        Keyword,
        List,
        Search,
        Whole
    };
    struct Case
    {
        const char *name;
        Kind kind;
        QString keyword;
        QString source;
        bool found;
        // Empty for a case that is not found. As the output starts out as "stale", such a case
        // also requires the function to clear it.
        QString out;
    };
    const QString zsf = QStringLiteral("张三丰");
    // Readings count by character: "zs" takes the z of zhang and the s of san and marks 张三, while
    // "sanf" takes all of san and the f of feng and marks 三丰. Only the first hit is marked, so
    // "ab" in "xabab" leaves the second "ab" plain. Letter case must agree in the plain and whole
    // matches.
    const QList<Case> cases = {
        {"reading of one character", Search, QStringLiteral("san"), zsf, true,
         QStringLiteral("张") + hl(QStringLiteral("三")) + QStringLiteral("丰")},
        {"initials", Search, QStringLiteral("zs"), zsf, true, hl(QStringLiteral("张三")) + QStringLiteral("丰")},
        {"a reading and the start of the next", Search, QStringLiteral("sanf"), zsf, true,
         QStringLiteral("张") + hl(QStringLiteral("三丰"))},
        {"the characters themselves", Search, QStringLiteral("三丰"), zsf, true,
         QStringLiteral("张") + hl(QStringLiteral("三丰"))},
        {"no reading or initials", Search, QStringLiteral("li"), zsf, false, QString()},
        {"second part of a spaced keyword", List, QStringLiteral("李 三"), QStringLiteral("张三"), true,
         QStringLiteral("张") + hl(QStringLiteral("三"))},
        {"no part matches", List, QStringLiteral("李 四"), QStringLiteral("张三"), false, QString()},
        {"first of two occurrences", Keyword, QStringLiteral("ab"), QStringLiteral("xabab"), true,
         QStringLiteral("x") + hl(QStringLiteral("ab")) + QStringLiteral("ab")},
        {"other letter case", Keyword, QStringLiteral("AB"), QStringLiteral("xabab"), false, QString()},
        {"markup in a name", Keyword, QStringLiteral("Bo"), QStringLiteral("<b>Bo</b>"), true,
         QStringLiteral("&lt;b&gt;") + hl(QStringLiteral("Bo")) + QStringLiteral("&lt;/b&gt;")},
        {"a %1 in a name stays", Keyword, QStringLiteral("a"), QStringLiteral("a%1b"), true,
         hl(QStringLiteral("a")) + QStringLiteral("%1b")},
        {"a keyword holding markup", Keyword, QStringLiteral("<i>"), QStringLiteral("x<i>"), true,
         QStringLiteral("x") + hl(QStringLiteral("&lt;i&gt;"))},
        {"the whole source", Whole, QStringLiteral("13800000001"), QStringLiteral("13800000001"), true,
         hl(QStringLiteral("13800000001"))},
        {"only part of the source", Whole, QStringLiteral("1380"), QStringLiteral("13800000001"), false, QString()},
        {"the whole source in other letter case", Whole, QStringLiteral("ANN"), QStringLiteral("Ann"), false,
         QString()},
        {"a whole source with markup", Whole, QStringLiteral("<b>"), QStringLiteral("<b>"), true,
         hl(QStringLiteral("&lt;b&gt;"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A value no case expects, so a function that leaves its output untouched fails the
        // comparison.
        QString out = QStringLiteral("stale");
        bool found = false;
        switch (c.kind) {
        case Keyword:
            found = ConversationService::highlightKeyword(c.keyword, c.source, out);
            break;
        case List:
            // The keyword is passed whole and split at spaces. "李 三" gives 李 and 三; the first is
            // not in 张三, the second is and gets the mark.
            found =
                ConversationService::highlightListMatch(c.keyword, c.source, c.keyword.split(QLatin1Char(' ')), out);
            break;
        case Search:
            // The reading and the codes are fixed to those of 张三丰, so a Search case has to use
            // that name as its source.
            found = ConversationService::highlightSearchMatch(c.keyword, c.source, QStringLiteral("zhangsanfeng"),
                                                              kZhangSanFeng, out);
            break;
        case Whole:
            // This function takes the source before the keyword, the reverse of the other three.
            // Swapped arguments would still compile, as both are strings.
            found = ConversationService::highlightWholeMatch(c.source, c.keyword, out);
            break;
        }
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(out, c.out);
    }
}

// Adds access to the search result to the engine fixture. Contact, member and conversation
// searches are all checked through this one model.
class ConversationSearchTest : public ClientEngineFixture
{
protected:
    SearchContactModel *model() const { return service()->getSearchContactModel(); }
};

TEST_F(ConversationSearchTest, FriendsFoldToFiveAMobileMatchesWholeAndAGroupMatchesByNameAndRemark)
{
    // Seven friends match "Ann", two more than the folded list shows, so that the fold has
    // something to hide.
    QList<Contact> friends;
    for (int i = 1; i <= 7; ++i)
        friends << friendNamed(QStringLiteral("f%1").arg(i), QStringLiteral("Ann%1").arg(i));
    // "Carl" does not contain "Ann", so this friend stays out of the first search and its counts
    // and is reached by mobile number alone.
    Contact mobile = friendNamed(QStringLiteral("m1"), QStringLiteral("Carl"));
    mobile.userMobile = QStringLiteral("13800000000");
    friends << mobile;
    setFriends(friends);
    addGroupModel(QStringLiteral("g1"), QStringLiteral("Ann team"), QStringLiteral("Ann & co"));
    addGroupModel(QStringLiteral("g2"), QStringLiteral("Others"), QString());

    service()->markSearchGui();
    service()->searchContact(QStringLiteral("Ann"), true);
    QStringList rows = rowsOf(model());
    // Five of the seven friends plus two rows for g1, one for its remark and one for its name.
    // "Others" does not match.
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows.first(), QStringLiteral("f1//2/") + hl(QStringLiteral("Ann")) + QStringLiteral("1"));
    // Focus 1 marks a hit in the group's remark and focus 2 one in its name; the remark's row
    // comes first. The "&" outside the hit is escaped as well.
    EXPECT_EQ(rows.at(5), QStringLiteral("g1//1/") + hl(QStringLiteral("Ann")) + QStringLiteral(" &amp; co"));
    EXPECT_EQ(rows.at(6), QStringLiteral("g1//2/") + hl(QStringLiteral("Ann")) + QStringLiteral(" team"));
    // Seven matching friends less the five shown. Both rows of g1 are visible, so no group
    // remains.
    EXPECT_EQ(service()->getRemainContact(), 2);
    EXPECT_EQ(service()->getRemainGroup(), 0);

    service()->setContactFoldOrUnfold(true);
    // Unfolded, all seven friends stand beside the two group rows. The remaining count stays at 2,
    // as it tells how many the fold can hide and not how many are hidden now.
    EXPECT_EQ(model()->rowCount(), 9);
    EXPECT_EQ(service()->getRemainContact(), 2);
    service()->setContactFoldOrUnfold(false);
    EXPECT_EQ(model()->rowCount(), 7);

    // Empty keywords change nothing.
    service()->searchContact(QString(), true);
    EXPECT_EQ(model()->rowCount(), 7);

    service()->searchContact(QStringLiteral("13800000000"), true);
    ASSERT_EQ(model()->rowCount(), 1);
    const SearchContactItem hit = model()->getSearchContactList().first();
    EXPECT_EQ(hit.id, QStringLiteral("m1"));
    // Focus 4 is the hit by mobile number. Such a row carries the number in its own field and
    // leaves the highlighted text empty.
    EXPECT_EQ(hit.searchFocus, 4);
    EXPECT_EQ(hit.userMobile, QStringLiteral("13800000000"));
    EXPECT_TRUE(hit.reserveField.isEmpty());
    service()->searchContact(QStringLiteral("1380000"), true);
    EXPECT_EQ(model()->rowCount(), 0) << "a mobile number matches only as a whole";

    service()->clearSearchContact();
    EXPECT_EQ(model()->rowCount(), 0);
    EXPECT_EQ(service()->getRemainContact(), 0);
}

TEST_F(ConversationSearchTest, GroupsAreFoundByTheReadingsOfTheirNamesAndRemarksAsFriendsAre)
{
    // Without friends the expected rows come from the group alone.
    setFriends({});
    addGroupModel(QStringLiteral("g1"), QStringLiteral("回环技术群"), QStringLiteral("技术交流"));
    // "hhjs" is the initials of 回环技术 and "jl" those of 交流. "jishu" occurs in both remark and name
    // and so gives two rows for one group.
    const struct
    {
        const char *keyword;
        QStringList rows;
    } cases[] = {
        {"huihuan", {QStringLiteral("g1//2/") + hl(QStringLiteral("回环")) + QStringLiteral("技术群")}},
        {"hhjs", {QStringLiteral("g1//2/") + hl(QStringLiteral("回环技术")) + QStringLiteral("群")}},
        {"jl", {QStringLiteral("g1//1/技术") + hl(QStringLiteral("交流"))}},
        {"jishu",
         {QStringLiteral("g1//1/") + hl(QStringLiteral("技术")) + QStringLiteral("交流"),
          QStringLiteral("g1//2/回环") + hl(QStringLiteral("技术")) + QStringLiteral("群")}},
        {"zhang", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keyword);
        service()->markSearchGui();
        service()->searchContact(QString::fromLatin1(c.keyword), true);
        // The rows are compared unsorted, so for "jishu" the remark's row has to come before the
        // name's.
        EXPECT_EQ(rowsOf(model()), c.rows);
    }
}

TEST_F(ConversationSearchTest, MemberHitsComeFromTheEnginesStoredMembersOncePerMemberAndStaleHitsAreDropped)
{
    Json::Value data;
    data["maxSequence"] = 3;
    // std::pair deduces const char * for the literals, so names of different lengths still give
    // one element type for the braced list.
    for (const auto &[id, name] : {std::pair{"u7", "Bobby"}, std::pair{"u8", "Bob"}, std::pair{"u9", "Alice"}}) {
        Json::Value member;
        member["groupMemberId"] = id;
        member["groupMemberName"] = name;
        data["dataList"].append(member);
    }
    // The answer must be in place before the list is requested below, since the engine fetches the
    // members from this peer.
    web.setAnswer("/v3/group/syncGroupMemberList", WebAnswer::envelope(0, "success", data));
    std::atomic<int> loaded{0};
    // The lambda captures nothing and reaches its counter through the user data pointer. Only code
    // 0 counts, so a failed request shows up as a wait that runs out.
    auto counter = [](int code, const char *, const char *, const void *userData) {
        if (code == 0)
            ++*static_cast<std::atomic<int> *>(const_cast<void *>(userData));
    };
    // One request is expected to report success twice, and the test goes on only after the second
    // report. The counter is handed over by address and has to outlive both.
    engine.getGroupMemberInfoList("g1", Brevanto::IM::BIMCommCallback(counter, &loaded));
    ASSERT_TRUE(waitUntil([&] { return loaded.load() == 2; })) << "the members are stored";
    addGroupModel(QStringLiteral("g1"), QStringLiteral("Team"), QString());

    // Hits of a search that a newer one replaced never reach the model.
    service()->searchContact(QStringLiteral("Bob"));
    // "Zed" matches neither the group nor a member, so any row that appears now can only be a late
    // hit for "Bob".
    service()->searchContact(QStringLiteral("Zed"), true);
    std::atomic<int> flushed{0};
    // The same member search made directly on the engine with its own counter serves as a marker:
    // its answer shows that the engine has worked through a search issued after the replaced one.
    engine.searchGroupMembers(1, {"Bob"}, Brevanto::IM::BIMCommCallback(counter, &flushed));
    ASSERT_TRUE(waitUntil([&] { return flushed.load() == 1; }));
    // Hits may still be waiting in the event queue after the engine has answered; these rounds
    // deliver them before the model is checked.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(model()->rowCount(), 0) << rowsOf(model()).join(QLatin1Char('\n')).toStdString();

    // "Bob" is in "Bobby" and "Bob" but not in "Alice", hence two rows. No third search follows,
    // so these hits are current and must be kept.
    service()->searchContact(QStringLiteral("Bob"));
    ASSERT_TRUE(waitUntil([&] { return model()->rowCount() == 2; })) << rowsOf(model()).join('\n').toStdString();
    QStringList rows = rowsOf(model());
    // The order in which members arrive is not part of the check. Focus 6 marks a member row, the
    // only kind here that fills the second field.
    rows.sort();
    EXPECT_EQ(rows, QStringList({QStringLiteral("g1/u7/6/") + hl(QStringLiteral("Bob")) + QStringLiteral("by"),
                                 QStringLiteral("g1/u8/6/") + hl(QStringLiteral("Bob"))}));
    EXPECT_EQ(service()->getRemainGroup(), 0) << "member rows are not counted";

    // The same member again adds nothing; a member of a group without a model is dropped.
    emit service()->sigSearchGroupMember(1, QStringLiteral("g1"), QStringLiteral("u8"), QStringLiteral("Bob"),
                                         QStringLiteral("x"));
    emit service()->sigSearchGroupMember(1, QStringLiteral("g5"), QStringLiteral("u8"), QStringLiteral("Bob"),
                                         QStringLiteral("x"));
    EXPECT_EQ(model()->rowCount(), 2);
}

TEST_F(ConversationSearchTest, ASearchNoStoredMemberMatchesIsAnEmptyAnswerNotAnUnreadableOne)
{
    addGroupModel(QStringLiteral("g1"), QStringLiteral("Team"), QString());
    // The capture has to exist before the search starts, or the answers could be logged before
    // anyone listens.
    tivora::test::MessageCapture messages;
    service()->searchContact(QStringLiteral("Zed"));
    // Both kinds of member search (remarks and names in the groups) are answered.
    ASSERT_TRUE(waitUntil([&] {
        return messages.text().count(QStringLiteral("searchGroupMembersCallback,code: 0")) == 2;
    })) << messages.text().toStdString();
    // A search without hits must be answered with code 0 and must not be logged as an answer that
    // could not be parsed.
    EXPECT_FALSE(messages.text().contains(QStringLiteral("parse:"))) << messages.text().toStdString();
    EXPECT_EQ(model()->rowCount(), 0);
}

TEST_F(ConversationSearchTest, ConversationRowsMatchTheirOwnFriendAndGroupsByKey)
{
    // Only u2 is a friend. The row of u22 bears the same name and its key "0_u1_u22" begins with
    // "0_u1_u2", so a match by part of the key would bring it into the results.
    setFriends({friendNamed(QStringLiteral("u2"), QStringLiteral("张三丰"), kZhangSanFeng)});
    addRow(0, QStringLiteral("u2"), QStringLiteral("张三丰"));
    // u22 is no friend, though the friend's id is part of its conversation's id.
    addRow(0, QStringLiteral("u22"), QStringLiteral("张三丰"));
    // g9 has a conversation row but no group model, while g8 has both. This is what separates the
    // two in the cases below.
    addRow(1, QStringLiteral("g9"), QStringLiteral("三人组"));
    addRow(1, QStringLiteral("g8"), QString(), QStringLiteral("三剑客"));
    addGroupModel(QStringLiteral("g8"), QStringLiteral("三剑客"), QString());

    struct Case
    {
        const char *name;
        QString keywords;
        QStringList rows;
    };
    // The focus depends on the path taken: u2 is found with focus 2 by "三" but with focus 1 by "李
    // 三". g9 is found by its row's name without a space and drops out once the keyword has one.
    const QList<Case> cases = {
        {"initials", QStringLiteral("zs"), {QStringLiteral("0_u1_u2//2/") + hl(QStringLiteral("张三")) + "丰"}},
        {"without a space",
         QStringLiteral("三"),
         {QStringLiteral("0_u1_u2//2/张") + hl(QStringLiteral("三")) + "丰",
          QStringLiteral("1_u1_g8//2/") + hl(QStringLiteral("三")) + "剑客",
          QStringLiteral("1_u1_g9//1/") + hl(QStringLiteral("三")) + "人组"}},
        {"with a space: groups need their model",
         QStringLiteral("李 三"),
         {QStringLiteral("0_u1_u2//1/张") + hl(QStringLiteral("三")) + "丰",
          QStringLiteral("1_u1_g8//2/") + hl(QStringLiteral("三")) + "剑客"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing is cleared between the cases, so each search has to replace the rows of the one
        // before.
        service()->searchConversation(c.keywords);
        QStringList rows = rowsOf(model());
        // Sorting by the leading conversation key gives the order used in the expected lists: u2,
        // then g8, then g9.
        rows.sort();
        EXPECT_EQ(rows, c.rows);
    }
}
