// The client's conversation service over the engine benchmark's stored data (10,000 conversations of the user
// "bench"): the whole list from the engine's answer to both sorted views, against the engine's own answer; and
// one new message through the service until its row is on top, against a bare stable sort of the same rows.
// The engine benchmark writes the data; this program only reads it.

#include "benchfigures.h"
#include "enginebench.h"

#include "conversationservice/conversationservice.h"
#include "model/messagemodel.h"
#include "models/conversationlistmodel.h"
#include "tivorainfrastructure.h"

#include <QApplication>
#include <QSignalSpy>
#include <QSortFilterProxyModel>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace tivora::bench {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kConversations = 10000;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The service's step lines would measure the terminal: they are dropped here, warnings still go to the log.
void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Runs the event loop until the condition holds; false after 60 s.
bool waitFor(const std::function<bool()> &condition)
{
    const auto start = Clock::now();
    while (!condition()) {
        if (millisecondsSince(start) > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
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
    for (auto _ : state) {
        Completion list;
        auto start = Clock::now();
        engine.manager.getConversationList(list.callback());
        if (!list.wait() || list.code() != 0) {
            state.SkipWithError("the engine's conversation list did not complete");
            return;
        }
        const double engineMs = millisecondsSince(start);

        const double clientMs = loadList();
        const int rows = ConversationService::instance()->conversationListModel()->rowCount();
        if (clientMs < 0 || rows < kConversations) {
            state.SkipWithError("the service did not list the bench data's conversations (run the engine "
                                "benchmark first, it writes them)");
            return;
        }
        state.SetIterationTime(clientMs / 1000);
        addSample({"client conversation list", "ms", "engine list", "<= 2x",
                   [](const Sample &s) { return s.value <= 2 * s.reference; }},
                  {clientMs, engineMs});
        addNote("client conversation list", "rows: " + withThousands(rows));
    }
    addNote("client conversation list",
            "cause when missed: the whole answer written to the debug stream and the log, and its parse "
            "(~0.5 s), the per-record debug lines and one ConversationModel per row (~0.5 s), and the row "
            "models' connections with both proxies' re-filter and re-sort (~0.4 s)");
}
BENCHMARK(BM_ClientConversationList)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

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
        // An unpinned conversation from the end of the sorted view, so the message moves it to the top of the
        // unpinned rows.
        int pinned = 0;
        while (pinned < view->rowCount() && view->index(pinned, 0).data(ConversationListModel::IsShowTopRole).toBool())
            ++pinned;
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
        message->setMsgTime(QDateTime::currentMSecsSinceEpoch() + round);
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
BENCHMARK(BM_ClientNewMessage)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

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
