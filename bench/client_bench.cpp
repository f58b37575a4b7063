// The client's conversation service over the engine benchmark's stored data (10,000 conversations of the user
// "bench"): the whole list from the engine's answer to both sorted views, against the engine's own answer; and
// one new message through the service until its row is on top, against a bare stable sort of the same rows; the
// first page of the 1,000,000-message conversation until the chat page has its tenth message, and a history of
// 1,000 of its messages until the history page is told, each against the engine's own answer to the same request.
// The engine benchmark writes the data; this program only reads it.

#include "benchdata.h"
#include "benchfigures.h"
#include "enginebench.h"
#include "qtbench.h"

#include "conversationservice/conversationservice.h"
#include "conversationservice/storedanswer.h"
#include "model/messagemodel.h"
#include "models/conversationlistmodel.h"
#include "models/objectlistmodel.h"
#include "tivorainfrastructure.h"

#include <QApplication>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

namespace tivora::bench {

namespace {

using Clock = std::chrono::steady_clock;

// The client's figures compare a short run of the client with the engine's own answer: their code is warmed by one
// unmeasured round of both sides, and the median is taken of nine repetitions.
constexpr int kRepetitions = 9;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A client figure against the engine's own answer to the same request: at most twice it, the median taken of the
// repetitions' ratios.
void addAgainstEngine(const std::string &name, const std::string &engineLabel, double clientMs, double engineMs)
{
    addSample({name, "ms", engineLabel, "<= 2x", [](const Sample &s) { return s.value <= 2 * s.reference; }, true},
              {clientMs, engineMs});
}

// A round starts on an idle event loop and an idle engine, as a person's click does: what the round before left to
// do on either is done first.
void settleRound()
{
    settle();
    waitForEngine();
    settle();
}

// One unmeasured round of both sides the first time a benchmark runs (warmed remembers it), then a measured
// round per repetition; false when a round failed (it told the state why).
template<typename Round> bool measureWarm(benchmark::State &state, bool &warmed, Round &&round)
{
    if (!std::exchange(warmed, true) && !round(false))
        return false;
    for (auto _ : state) {
        if (!round(true))
            return false;
    }
    return true;
}

bool prepare(benchmark::State &state)
{
    Engine &engine = Engine::instance();
    if (!engine.ok()) {
        state.SkipWithError(engine.error().c_str());
        return false;
    }
    Account account;
    account.userId = QString::fromLatin1(Engine::kUserId);
    account.userName = QStringLiteral("bench");
    TivoraInfrastructure::instance()->setCurrentAccount(account);
    return true;
}

// Loads the list through the service; the time until both views are sorted, or a negative value on failure.
double loadList()
{
    ConversationService *service = ConversationService::instance();
    QSignalSpy loaded(service, &ConversationService::sigGetConversationSuccess);
    const auto start = Clock::now();
    service->getConversationListModel();
    if (!waitFor([&] { return loaded.count() > 0; }))
        return -1;
    service->sortConversationListFilterRobot();
    return millisecondsSince(start);
}

void BM_ClientConversationList(benchmark::State &state)
{
    if (!prepare(state))
        return;
    Engine &engine = Engine::instance();
    // One round of both sides; false (the state told) on failure.
    const auto round = [&](bool measured) {
        settleRound();
        Completion list;
        auto start = Clock::now();
        engine.manager.getConversationList(list.callback());
        if (!list.wait() || list.code() != 0) {
            state.SkipWithError("the engine's conversation list did not complete");
            return false;
        }
        const double engineMs = millisecondsSince(start);

        const double clientMs = loadList();
        const int rows = ConversationService::instance()->conversationListModel()->rowCount();
        if (clientMs < 0 || rows < kConversations) {
            state.SkipWithError("the service did not list the bench data's conversations (run the engine "
                                "benchmark first, it writes them)");
            return false;
        }
        if (!measured)
            return true;
        state.SetIterationTime(clientMs / 1000);
        addAgainstEngine("client conversation list", "engine list", clientMs, engineMs);
        addNote("client conversation list", "rows: " + withThousands(rows));
        return true;
    };
    static bool warmed = false;
    if (!measureWarm(state, warmed, round))
        return;
    addNote("client conversation list",
            "cause when missed: the answer's parse (about 3 MB) and one ConversationModel per row, in parts side by "
            "side (one per core, at most eight), then the reset with both views' filter and sort on the GUI thread; "
            "the answer and the per-record lines reach the debug stream and the log afterwards, from the log's "
            "thread");
}
BENCHMARK(BM_ClientConversationList)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

bool newerFirst(const ConversationItem &a, const ConversationItem &b)
{
    if (a.topTime != b.topTime)
        return a.topTime > b.topTime;
    return a.lastMessageTime > b.lastMessageTime;
}

void BM_ClientNewMessage(benchmark::State &state)
{
    if (!prepare(state))
        return;
    ConversationService *service = ConversationService::instance();
    if (service->conversationListModel()->rowCount() < kConversations && loadList() < 0) {
        state.SkipWithError("the conversation list did not load");
        return;
    }
    QSortFilterProxyModel *view = service->getConversationListDataModel();
    int round = 0;
    for (auto _ : state) {
        // An unpinned conversation from the end of the sorted view, with a message newer than the top unpinned
        // row's last one, so the message moves it to the top of the unpinned rows. The stored data may hold a row
        // dated after the present (the ingest benchmark's messages are), and two repetitions may fall in one
        // millisecond: the present alone does not make a message the newest.
        int pinned = 0;
        while (pinned < view->rowCount() && view->index(pinned, 0).data(ConversationListModel::IsShowTopRole).toBool())
            ++pinned;
        const qint64 newestUnpinned =
            view->index(pinned, 0).data(ConversationListModel::LastMessageTimeRole).toDateTime().toMSecsSinceEpoch();
        const qint64 messageTime = std::max(QDateTime::currentMSecsSinceEpoch(), newestUnpinned + 1);
        const QModelIndex last = view->index(view->rowCount() - 1 - round++, 0);
        const QString conversationId = last.data(ConversationListModel::ConversationIdRole).toString();
        const QString peer = last.data(ConversationListModel::ItemIdRole).toString();
        auto *message = new MessageModel;
        message->setMsgId(QStringLiteral("bench-new-%1").arg(round));
        message->setFrom(peer);
        message->setTo(QString::fromLatin1(Engine::kUserId));
        message->setConversationId(conversationId);
        message->setChatMode(
            static_cast<ChatModeClass::ChatMode>(last.data(ConversationListModel::ChatModeRole).toInt() == 1 ? 1 : 0));
        message->setMsgTime(messageTime);
        message->setMsgContent(QStringLiteral("new"));

        auto start = Clock::now();
        service->slot_addNewMessage(message);
        const bool onTop =
            view->index(pinned, 0).data(ConversationListModel::ConversationIdRole).toString() == conversationId;
        const double clientMs = millisecondsSince(start);
        if (!onTop) {
            state.SkipWithError("the new message's row is not on top of the unpinned rows");
            return;
        }

        QList<ConversationItem> rows = service->conversationListModel()->getConversationList();
        start = Clock::now();
        std::stable_sort(rows.begin(), rows.end(), newerFirst);
        const double sortMs = millisecondsSince(start);

        state.SetIterationTime(clientMs / 1000);
        addSample({"client new message", "ms", "bare stable sort", "<= 3x",
                   [](const Sample &s) { return s.value <= 3 * s.reference; }},
                  {clientMs, sortMs});
    }
}
BENCHMARK(BM_ClientNewMessage)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The conversation of the bench data's 1,000,000 messages, opened in the service.
QString historyConversation()
{
    return QString::fromStdString(singleConversation(kHistoryPeer));
}

void BM_ClientFirstPage(benchmark::State &state)
{
    if (!prepare(state))
        return;
    Engine &engine = Engine::instance();
    ConversationService *service = ConversationService::instance();
    const QString key = historyConversation();
    const auto round = [&](bool measured) {
        settleRound();
        // The service's read report of the page before changes the stored messages, so the engine counts them
        // again on its next page: that first page is not measured, and both measured pages find the count.
        double engineMs = 0;
        for (int engineRound = 0; engineRound < 2; ++engineRound) {
            Completion page;
            const auto start = Clock::now();
            engine.manager.getConversationMessage(key.toStdString(), ConversationService::kPageSize, 0,
                                                  page.callback());
            if (!page.wait(std::chrono::seconds(120)) || page.code() != 0) {
                state.SkipWithError("the engine's first page did not complete");
                return false;
            }
            engineMs = millisecondsSince(start);
        }

        service->setCurrentConversationKey(key);
        QSignalSpy shown(service, &ConversationService::signalUIAddMessage);
        const auto start = Clock::now();
        service->getMessageListModel(key);
        if (!waitFor([&] { return shown.count() >= ConversationService::kPageSize; })) {
            state.SkipWithError("the chat page did not get the first page (run the engine benchmark first, it "
                                "writes the bench data)");
            return false;
        }
        const double clientMs = millisecondsSince(start);
        if (!measured)
            return true;
        state.SetIterationTime(clientMs / 1000);
        addAgainstEngine("client first page", "engine page", clientMs, engineMs);
        return true;
    };
    static bool warmed = false;
    if (!measureWarm(state, warmed, round))
        return;
    addNote("client first page", "messages: " + withThousands(ConversationService::kPageSize) + " of " +
                                     withThousands(static_cast<double>(kHistoryMessages)));
    addNote("client first page",
            "cause when missed: the engine answers a warm page in well under a millisecond, while the client parses "
            "it and makes ten message objects with their time labels and chat-page objects on the engine's thread "
            "(Qt's JSON objects cost most of it), then crosses to the GUI thread, which lists them and tells the "
            "chat page; a waking thread of a busy machine costs as much as a tenth of a millisecond");
}
BENCHMARK(BM_ClientFirstPage)->Iterations(1)->Repetitions(kRepetitions)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ClientHistory(benchmark::State &state)
{
    if (!prepare(state))
        return;
    constexpr int kHistoryCount = 1000;
    Engine &engine = Engine::instance();
    ConversationService *service = ConversationService::instance();
    const QString key = historyConversation();
    const auto round = [&](bool measured) {
        settleRound();
        const QDateTime now = QDateTime::currentDateTime();
        Completion history;
        auto start = Clock::now();
        engine.manager.getConversationMessageByType(key.toStdString(), static_cast<Brevanto::IM::HistoryMessageType>(0),
                                                    now.toMSecsSinceEpoch(), kHistoryCount, history.callback());
        if (!history.wait() || history.code() != 0) {
            state.SkipWithError("the engine's history did not complete");
            return false;
        }
        const double engineMs = millisecondsSince(start);

        QSignalSpy done(service, &ConversationService::requestChatHistorySuccessed);
        start = Clock::now();
        service->requestMessageHistoryListModel(key, 0, now);
        if (!waitFor([&] { return done.count() > 0; }) ||
            service->getMessageHistoryListModel()->cnt() != kHistoryCount) {
            state.SkipWithError("the history did not list 1,000 messages (run the engine benchmark first, it "
                                "writes the bench data)");
            return false;
        }
        const double clientMs = millisecondsSince(start);
        if (!measured)
            return true;
        state.SetIterationTime(clientMs / 1000);
        addAgainstEngine("client history", "engine history", clientMs, engineMs);

        // Where the time goes: reading the engine's text, then the values and the list on the GUI thread.
        start = Clock::now();
        StoredAnswer::Page parsed;
        QString unreadable;
        StoredAnswer::read(history.data().data(), static_cast<qsizetype>(history.data().size()), parsed, unreadable);
        const double parseMs = millisecondsSince(start);
        QSignalSpy listed(service, &ConversationService::requestChatHistorySuccessed);
        start = Clock::now();
        service->historyPageArrived(parsed);
        const double valuesMs = millisecondsSince(start);
        start = Clock::now();
        waitFor([&] { return listed.count() > 0; });
        const double listMs = millisecondsSince(start);
        addNote("client history", "parts (last run): parse " + milliseconds(parseMs) + ", values " +
                                      milliseconds(valuesMs) + ", list " + milliseconds(listMs) + " of " +
                                      milliseconds(clientMs));
        return true;
    };
    static bool warmed = false;
    if (!measureWarm(state, warmed, round))
        return;
    addNote("client history", "messages: " + withThousands(kHistoryCount));
    addNote("client history",
            "cause when missed: the engine writes its page as text, which the client reads (about 300 kB) and "
            "turns into one QObject value per message with its time label, in parts of 50 records side by side; the "
            "values are made and moved to the GUI thread by the engine's thread");
}
BENCHMARK(BM_ClientHistory)->Iterations(1)->Repetitions(kRepetitions)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

} // namespace tivora::bench

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(&tivora::bench::quietDebug);
    // The service registers its engine callbacks before the engine starts, as the program does.
    ConversationService::instance();
    return tivora::bench::runBenchmarks(argc, argv, [] { tivora::bench::Engine::stop(); });
}
