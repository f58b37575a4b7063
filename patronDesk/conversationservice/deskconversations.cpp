/*
 * Keeps one session per conversation and derives from it which of two lists, in progress or
 * offline, holds the conversation's row. Notices, hand-overs, endings and manual moves first
 * record the session with keep() and then shift the row with move(); rows that turn up in the
 * active list are checked against the same sessions by placeRows(). Drafts travel beside this: a
 * changed one goes to the engine, and the engine's go back to rows that have none. The login
 * counter m_login ties delayed answers of the store and the engine to the login that asked for
 * them, so a late one is dropped.
 */
#include "conversationservice/deskconversations.h"

#include "accountevents.h"
#include "cache/tivoraappdatabase.h"
#include "contactservice/contactservice.h"
#include "conversationservice/conversationservice.h"
#include "customermannager/customermannager.h"
#include "model/conversationmodel.h"
#include "model/enumclasses.h"
#include "models/contactlistmodel.h"
#include "models/conversationlistmodel.h"
#include "models/conversationlistsortfilterproxymodel.h"
#include "tivorainfrastructure.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QtDebug>

namespace {

// The session status the customer-service web API is told when a conversation changes list.
constexpr int kSessionOffline = 0;
constexpr int kSessionOnline = 1;

// Unknown conversations count as in progress too, because sessionOf() hands out a default session
// for them.
bool inProgress(const DeskSession &session)
{
    return session.state == DeskSession::InSession;
}

// Names a state for the log only. The switch has no default, so a compiler that checks enum
// switches can point out a state added later; a value outside the enum falls through to the
// question mark.
const char *stateName(DeskSession::State state)
{
    switch (state) {
    case DeskSession::InSession:
        return "in session";
    case DeskSession::Left:
        return "left";
    case DeskSession::Ended:
        return "ended";
    case DeskSession::HandedOver:
        return "handed over";
    }
    return "?";
}

// A draft as the engine keeps it: its compact JSON, "" for none.
QString draftText(const QJsonObject &draft)
{
    // Equal drafts give equal text, as QJsonObject keeps its keys sorted; keepDraft() relies on
    // this to tell a real change from a repeated one.
    return draft.isEmpty() ? QString() : QString::fromUtf8(QJsonDocument(draft).toJson(QJsonDocument::Compact));
}

} // namespace

// The object is never deleted, so nothing of it runs during static destruction. Its constructor
// reaches for ConversationService, CustomerMannager and AccountEvents: a call of instance() from
// within that construction would re-enter the initialisation of the static, which C++ does not
// allow.
DeskConversations *DeskConversations::instance()
{
    static DeskConversations *const self = new DeskConversations;
    return self;
}

DeskConversations::DeskConversations()
    : m_offlineList(new ConversationListModel(this))
    , m_offlineProxy(new ConversationListSortFilterProxyModel(this))
{
    m_offlineProxy->setSourceModel(m_offlineList);
    m_offlineProxy->setFilterKeyColumn(0);
    m_offlineProxy->setSortRoles({{ConversationListModel::TopTimeRole, Qt::AscendingOrder},
                                  {ConversationListModel::LastMessageTimeRole, Qt::AscendingOrder}});

    // A customer moves only when the service says so.
    connect(CustomerMannager::instance(), &CustomerMannager::sigUIConversationNotice, this,
            &DeskConversations::applyNotice);
    connect(AccountEvents::instance(), &AccountEvents::login, this, &DeskConversations::onLogin);
    connect(AccountEvents::instance(), &AccountEvents::logout, this, &DeskConversations::onLogout);

    // The rows of the conversations in progress stand where their sessions say, whenever they come: a login's
    // list, a conversation that begins. The lists tell of their changes while they hold their lock: what follows
    // runs once they are done.
    ConversationListModel *active = ConversationService::instance()->conversationListModel();
    // A reset replaces every row, so the whole list is placed again, and the new rows are offered
    // the drafts the engine kept.
    connect(
        active, &QAbstractItemModel::modelReset, this,
        [this] {
            placeRows(0, -1);
            askKeptDrafts();
        },
        Qt::QueuedConnection);
    connect(
        active, &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex &, int first, int last) { placeRows(first, last); }, Qt::QueuedConnection);
    // Both lists are watched, since a conversation can have its draft changed in either.
    for (ConversationListModel *list : {active, m_offlineList}) {
        connect(
            list, &QAbstractItemModel::dataChanged, this,
            [this, list](const QModelIndex &from, const QModelIndex &to, const QVector<int> &roles) {
                if (!roles.contains(ConversationListModel::DraftMessageRole))
                    return;
                // The call is queued, so the list may have shrunk since the change was signalled;
                // the row count is tested on each step to stay inside it.
                for (int row = from.row(); row <= to.row() && row < list->rowCount(); ++row)
                    keepDraft(list->row(row).conversationId);
            },
            Qt::QueuedConnection);
    }
    // These two signals share one signature and can stand in one list; modelReset has another and
    // needs its own connect. Several queued recounts in a row do no harm, as countOffline() counts
    // from scratch.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_offlineList, signal, this, &DeskConversations::countOffline, Qt::QueuedConnection);
    connect(m_offlineList, &QAbstractItemModel::modelReset, this, &DeskConversations::countOffline,
            Qt::QueuedConnection);
}

QSortFilterProxyModel *DeskConversations::offlineProxy() const
{
    return m_offlineProxy;
}

// Starts the agent's state from nothing, then fills it from the store when the load answers. The
// containers are emptied before open(), so that whatever is recorded from then on belongs to this
// login.
void DeskConversations::onLogin()
{
    // The new number makes every answer still under way for an earlier login fail its comparison.
    const quint64 login = ++m_login;
    m_sessions.clear();
    m_changedSinceLogin.clear();
    m_keptDrafts.clear();
    m_loaded = false;
    // In the desk's own database folder, under the agent's id (its MD5, as the client names its users' folders).
    const QString agent = TivoraInfrastructure::instance()->getCurrentAccount().userId;
    const QString agentFolder =
        QString::fromLatin1(QCryptographicHash::hash(agent.toUtf8(), QCryptographicHash::Md5).toHex());
    m_store.open(TivoraAppDatabase::folder(), agentFolder, [this, login](const DeskSessionStore::Sessions &kept) {
        if (login != m_login)
            return;
        // What changed since the login is newer than the store. If a notice set a conversation to
        // Left while the load was running and the store still says in session, Left stays.
        for (auto it = kept.cbegin(); it != kept.cend(); ++it)
            if (!m_changedSinceLogin.contains(it.key()))
                m_sessions.insert(it.key(), it.value());
        m_loaded = true;
        qDebug() << "DeskConversations: the kept sessions are in:" << kept.size();
        // The active list may have been filled before the load came in, when no session was known
        // and placeRows() had nothing to go by.
        placeRows(0, -1);
        for (auto it = kept.cbegin(); it != kept.cend(); ++it)
            emit sessionChanged(it.key());
        // A loaded session can be a handed-over one, which changes the count without any row being
        // moved.
        countOffline();
    });
}

// Counting the login up first cuts off the answers still on their way, which would otherwise put
// the old agent's sessions or drafts into the emptied state.
void DeskConversations::onLogout()
{
    ++m_login;
    m_store.close();
    m_sessions.clear();
    m_changedSinceLogin.clear();
    m_keptDrafts.clear();
    m_loaded = false;
    // The next agent must not see this agent's customers.
    m_offlineList->clear();
    // Counted at once, so the number is 0 when this returns; the recount queued by the clearing
    // then finds no difference and signals nothing.
    countOffline();
}

// value() returns a default session for an unknown conversation and adds no entry. After a logout
// every conversation therefore counts as in progress until sessions are recorded or loaded again.
DeskSession DeskConversations::sessionOf(const QString &conversationId) const
{
    return m_sessions.value(conversationId);
}

QString DeskConversations::handedOverTo(QString conversationId) const
{
    const DeskSession session = sessionOf(conversationId);
    return session.state == DeskSession::HandedOver ? session.agentName : QString();
}

bool DeskConversations::inSession(QString conversationId) const
{
    return inProgress(sessionOf(conversationId));
}

// Works by exclusion: whoever is neither the agent nor found among the contacts is a customer. It
// looks at the user id alone, so callers must check for themselves that the conversation is
// one-to-one.
bool DeskConversations::isCustomer(QString userId) const
{
    if (userId.isEmpty() || userId == TivoraInfrastructure::instance()->getCurrentAccount().userId)
        return false;
    QSortFilterProxyModel *contacts = ContactService::instance()->getContactModel();
    auto *list = contacts ? qobject_cast<ContactListModel *>(contacts->sourceModel()) : nullptr;
    // While there is no contact list to ask, everyone else counts as a customer. A contact with an
    // empty userId means the list does not know the id.
    return !list || list->getContactByUserId(userId).userId.isEmpty();
}

// The one place where a changed session is recorded, saved and announced. The row is not touched
// here; callers follow up with move().
void DeskConversations::keep(const QString &conversationId, const DeskSession &session)
{
    // Marked even when the session turns out to be the same, because a load that answers later
    // could still bring an older state for it.
    m_changedSinceLogin.insert(conversationId);
    // A missing entry is not treated as equal to a default session: a first "in session" is saved
    // too, as the store may still hold an earlier "left" that has not been loaded yet.
    if (m_sessions.contains(conversationId) && m_sessions.value(conversationId) == session)
        return;
    // Stored before the signal goes out, so that a slot asking inSession() or handedOverTo() gets
    // the new state.
    m_sessions.insert(conversationId, session);
    qDebug().noquote() << "DeskConversations: the session of" << conversationId << "is" << stateName(session.state);
    m_store.save(conversationId, session);
    emit sessionChanged(conversationId);
    // Turning a session that already stands offline into a handed-over one, or back, changes the
    // count though no row moves.
    countOffline();
}

void DeskConversations::applyNotice(const QJsonObject &notice)
{
    const QString conversationId = notice.value(QStringLiteral("conversationId")).toString();
    const QJsonValue status = notice.value(QStringLiteral("conversationStatus"));
    const QString own = TivoraInfrastructure::instance()->getCurrentAccount().userId;
    // Accepts the numbers 0 and 1 only; toInt(-1) turns a fraction such as 0.5 into -1, which is
    // refused. The agent's id must stand between underscores: for agent 15, 2_15_27 passes, while
    // 2_27_15 and 2_115_27 do not.
    if (conversationId.isEmpty() || !status.isDouble() ||
        (status.toInt(-1) != kSessionOffline && status.toInt(-1) != kSessionOnline) ||
        !conversationId.contains(QLatin1Char('_') + own + QLatin1Char('_'))) {
        qWarning() << "DeskConversations: a conversation notice that names no session of this agent:" << notice;
        return;
    }
    const bool offline = status.toInt() == kSessionOffline;
    // A new session with the customer makes the conversation this agent's again, whatever became of the last.
    keep(conversationId, DeskSession{offline ? DeskSession::Left : DeskSession::InSession, QString()});
    // The session was recorded above even if no row is found here, so a row that arrives later is
    // placed by it.
    ConversationListModel *holder = ConversationService::instance()->rowListOf(conversationId);
    // Equal sides mean the row already stands where the notice wants it. An "online" notice for a
    // row in the active list compares false with false and ends here, without a report.
    if (!holder || (holder == m_offlineList) == offline) {
        qDebug().noquote() << "DeskConversations: the service's notice on" << conversationId << "("
                           << (offline ? "offline" : "online") << ") moves nothing";
        return;
    }
    qDebug().noquote() << "ConversationService: conversation notice" << conversationId
                       << (offline ? "offline" : "online");
    // The session had to change before this: a row put back into the active list is checked by
    // placeRows(), which would take it out again if it were still marked as left.
    move(conversationId, offline);
    CustomerMannager::instance()->setConversationStatus(conversationId, offline ? kSessionOffline : kSessionOnline);
}

// The row goes to the offline list like that of any finished session, but countOffline() leaves it
// out because of its state. A missing row is no obstacle; the session is kept for when it appears.
void DeskConversations::handOver(QString conversationId, QString toName)
{
    if (conversationId.isEmpty())
        return;
    qDebug().noquote() << "ConversationService::handOverConversation" << conversationId << "to" << toName;
    keep(conversationId, DeskSession{DeskSession::HandedOver, toName});
    // The service moved the session itself: nothing is reported.
    move(conversationId, true);
}

// Recording Ended rather than Left matters later: setOffline() leaves such a session as it is. The
// status is reported even when no row was there to move.
void DeskConversations::endSession(QString conversationId)
{
    if (conversationId.isEmpty())
        return;
    keep(conversationId, DeskSession{DeskSession::Ended, QString()});
    move(conversationId, true);
    CustomerMannager::instance()->setConversationStatus(conversationId, kSessionOffline);
}

void DeskConversations::setOffline(const QString &conversationId, bool offline)
{
    // A session another agent took or the agent ended stays so when its row moves under 已离线.
    const DeskSession now = sessionOf(conversationId);
    // Going back online replaces whatever was kept, including the name of an agent who took over,
    // with a default session. Going offline only turns a session in progress into Left; an Ended
    // one matches neither branch, yet its row is still moved and the status reported.
    if (!offline)
        keep(conversationId, DeskSession{});
    else if (inProgress(now))
        keep(conversationId, DeskSession{DeskSession::Left, QString()});
    move(conversationId, offline);
    CustomerMannager::instance()->setConversationStatus(conversationId, offline ? kSessionOffline : kSessionOnline);
}

// Works in two passes, first gathering the customers and then stopping them one by one, because
// endSession() takes rows out of the very list the first pass walks.
DeskConversations::Ending DeskConversations::endSessionsInProgress()
{
    QStringList customers;
    QStringList conversations;
    for (const ConversationItem &item :
         ConversationService::instance()->conversationListModel()->getConversationList()) {
        // The two lists are filled together, so the same index names a customer and his
        // conversation in both.
        if (item.chatMode == ChatModeClass::SINGLE && isCustomer(item.itemId) && inSession(item.conversationId)) {
            customers << item.itemId;
            conversations << item.conversationId;
        }
    }
    Ending ending;
    // With nobody to end, the default result stands: an empty text and allEnded true.
    if (customers.isEmpty())
        return ending;
    // Each stop waits for its answer; the manager reports it as it does to the pages.
    int code = 0;
    QString why;
    // The lambda writes into locals of this function by reference. It must see each reply before
    // the stop call returns, and it must be disconnected before the function ends.
    const QMetaObject::Connection watch = connect(
        CustomerMannager::instance(), &CustomerMannager::sigWebReply, this,
        [&code, &why](const QString &operation, int replyCode, const QJsonObject &reply, const QString &reason) {
            // Replies to other operations arrive on the same signal and must not overwrite the
            // result of the stop.
            if (operation != QLatin1String("stopCustomConversation"))
                return;
            code = replyCode;
            // The reason shown is the reply's own message, else the reason given with the signal,
            // else the bare reply code.
            why = reply.value(QStringLiteral("message")).toString();
            if (why.isEmpty())
                why = reason.isEmpty() ? QStringLiteral("错误码 %1").arg(replyCode) : reason;
        });
    int ended = 0;
    QStringList reasons;
    for (int i = 0; i < customers.size(); ++i) {
        // Cleared for each customer, so that a stop without a reply is not taken for the success
        // of the one before.
        code = 0;
        why.clear();
        CustomerMannager::instance()->stopCustomConversation(customers.at(i));
        // Here 1 means success, unlike the engine's callbacks below, where 0 does. Only a
        // confirmed stop marks the session as ended; a refused one keeps its row and state.
        if (code == 1) {
            endSession(conversations.at(i));
            ++ended;
        } else if (!reasons.contains(why)) {
            // Each reason is listed once. With 5 customers, 3 ended and 2 refused for the same
            // reason, left is 2, allEnded is false and the text names that reason a single time.
            reasons << why;
        }
    }
    // Without this, a later reply would write into variables that no longer exist.
    disconnect(watch);
    qDebug() << "DeskConversations: sessions ended before the clearing:" << ended << "of" << customers.size();
    const int left = customers.size() - ended;
    ending.allEnded = left == 0;
    ending.text =
        left == 0 ? QStringLiteral("进行中的%1个会话已结束").arg(ended)
                  : QStringLiteral("%1个进行中的会话未能结束（%2）").arg(left).arg(reasons.join(QStringLiteral("；")));
    return ending;
}

void DeskConversations::placeRows(int first, int last)
{
    // Without any kept session all rows count as in progress, and there is nothing to look for.
    if (m_sessions.isEmpty())
        return;
    ConversationListModel *active = ConversationService::instance()->conversationListModel();
    // Turns "every row" into a real range and cuts one that outran the list: with 4 rows, 0 and -1
    // become 0 to 3. An empty list gives -1, and the loop does not run.
    if (last < 0 || last >= active->rowCount())
        last = active->rowCount() - 1;
    // Ids are gathered instead of row numbers, which would shift with every row that is moved.
    QStringList away;
    for (int row = std::max(first, 0); row <= last; ++row)
        if (!inProgress(sessionOf(active->row(row).conversationId)))
            away << active->row(row).conversationId;
    if (away.isEmpty())
        return;
    // Once the list has told every view of its new rows; the sessions are looked at again then.
    QMetaObject::invokeMethod(
        this,
        [this, away, login = m_login] {
            // The agent may have changed between the gathering and this queued call.
            if (login != m_login)
                return;
            for (const QString &conversationId : away) {
                // A notice may have brought the session back in the meantime, and the row may
                // already be gone; either way the conversation is passed over without a log line.
                if (inProgress(sessionOf(conversationId)) || !move(conversationId, true))
                    continue;
                qDebug().noquote() << "DeskConversations:" << conversationId << "stands under 已离线 ("
                                   << stateName(sessionOf(conversationId).state) << ")";
            }
        },
        Qt::QueuedConnection);
}

// The row is copied to the other list before it is removed from its own, since the copy is read
// from the source list. It changes neither the session nor the reported status; callers see to
// those.
bool DeskConversations::move(const QString &conversationId, bool offline)
{
    ConversationService *service = ConversationService::instance();
    ConversationListModel *active = service->conversationListModel();
    ConversationListModel *from = offline ? active : m_offlineList;
    ConversationListModel *to = offline ? m_offlineList : active;
    const int row = from->rowOf(conversationId);
    // Also the normal answer when the row already stands in the target list, so a repeated move is
    // harmless.
    if (row < 0)
        return false;
    // At once, so that no second move of the row meets it in both lists; the unread total follows.
    if (to->rowOf(conversationId) < 0)
        to->prepend(from->row(row));
    // When the target already held the conversation, only this removal happens, which leaves one
    // row instead of two.
    from->remove(conversationId);
    service->resetUnreadMsgCount();
    return true;
}

// Five offline rows, two of them handed over, count as 3. The signal goes out only when the number
// differs from the last one, so bindings are not woken for nothing.
void DeskConversations::countOffline()
{
    int count = 0;
    for (int row = 0; row < m_offlineList->rowCount(); ++row)
        if (sessionOf(m_offlineList->row(row).conversationId).state != DeskSession::HandedOver)
            ++count;
    if (count == m_offlineCount)
        return;
    m_offlineCount = count;
    emit offlineCountChanged();
}

// Reads the draft from the row as it is now, not as it was when the change was signalled, so
// several queued changes of one draft end in a single send.
void DeskConversations::keepDraft(const QString &conversationId)
{
    ConversationListModel *list = ConversationService::instance()->rowListOf(conversationId);
    if (!list)
        return;
    const QString text = draftText(list->getConversationItem(conversationId).draftMessage);
    // A conversation without an entry compares as an empty text, so a row that never had a draft
    // sends nothing. A draft that was emptied differs from its entry and is sent as "".
    if (m_keptDrafts.value(conversationId) == text)
        return;
    m_keptDrafts.insert(conversationId, text);
    qDebug().noquote() << "DeskConversations: the draft of" << conversationId << "is kept, length" << text.size();
    // The callback captures the id by value and nothing of this object, so it does not depend on
    // the thread or the moment it runs in.
    m_engine.setConversationDraft(conversationId.toStdString(), text.toStdString(),
                                  Brevanto::IM::BIMCommCallback(
                                      [conversationId](int code, const char *error, const char *, const void *) {
                                          if (code != 0)
                                              qWarning().noquote()
                                                  << "DeskConversations: the engine did not keep the draft of"
                                                  << conversationId << "code" << code << (error ? error : "");
                                      },
                                      nullptr));
}

void DeskConversations::askKeptDrafts()
{
    // A list emptied (a logout) has no row to give a draft to.
    if (ConversationService::instance()->conversationListModel()->rowCount() == 0)
        return;
    // Taken now and carried through both hops, so that an answer meant for one login cannot fill
    // the rows of the next.
    const quint64 login = m_login;
    QPointer<DeskConversations> self(this);
    // The engine answers on a thread of its own; the answer is read there, and only the drafts come over.
    m_engine.getConversationList(Brevanto::IM::BIMCommCallback(
        [self, login](int code, const char *error, const char *data, const void *) {
            if (code != 0) {
                qWarning().noquote() << "DeskConversations: the engine gave no drafts, code" << code
                                     << (error ? error : "");
                return;
            }
            QHash<QString, QJsonObject> drafts;
            const QJsonArray rows =
                QJsonDocument::fromJson(QByteArray(data ? data : "")).object().value(QStringLiteral("data")).toArray();
            // A draft is JSON text inside the JSON of the row and is parsed a second time.
            // Missing, empty or unreadable text gives an empty object, which is left out.
            for (const QJsonValue &row : rows) {
                const QString text = row.toObject().value(QStringLiteral("draftMsg")).toString();
                const QJsonObject draft = QJsonDocument::fromJson(text.toUtf8()).object();
                if (!draft.isEmpty())
                    drafts.insert(row.toObject().value(QStringLiteral("conversationId")).toString(), draft);
            }
            // The members may only be touched on the GUI thread, so the login is compared there,
            // after the hop, and not here.
            QMetaObject::invokeMethod(
                DeskConversations::instance(),
                [self, login, drafts] {
                    if (self && self->m_login == login)
                        self->applyKeptDrafts(drafts);
                },
                Qt::QueuedConnection);
        },
        nullptr));
}

// Fills only rows that exist and have no draft yet: what the agent typed before the answer came is
// newer and stays.
void DeskConversations::applyKeptDrafts(const QHash<QString, QJsonObject> &drafts)
{
    ConversationService *service = ConversationService::instance();
    for (auto it = drafts.cbegin(); it != drafts.cend(); ++it) {
        ConversationListModel *list = service->rowListOf(it.key());
        ConversationModel *model = list ? list->getConversationItem(it.key()).conversationModel : nullptr;
        if (!model || !model->getDraftMessage().isEmpty())
            continue;
        // Noted before the model is set, so that when the change of the row reaches keepDraft(),
        // it finds the same text and does not send the draft back to the engine.
        m_keptDrafts.insert(it.key(), draftText(it.value()));
        model->setDraftMessage(it.value());
    }
    // The number is that of the drafts received, including those passed over above.
    qDebug() << "DeskConversations: drafts kept from before:" << drafts.size();
}
