// The contact list of the client against doing the same work by hand: 5,000 friends with Chinese, Latin and symbol
// names, half of them with remarks, handed as one reply text to the friend-list completion on a worker thread as
// the engine does, timed until the sorted view holds every row (the first load, then a reload while the view
// sorts); against parsing the same text and building the same rows in one pass, one setContactList and one sort.
// And the group-member search over those rows against a bare loop with the same three tests over a plain copy.

#include "benchfigures.h"
#include "benchfolders.h"

#include "contactservice/contactservice.h"
#include "conversationservice/conversationservice.h"
#include "groupservice/groupservice.h"
#include "models/contactlistmodel.h"
#include "models/conversationlistsortfilterproxymodel.h"

#include "tivorainfrastructure.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSortFilterProxyModel>
#include <QThread>

#include <benchmark/benchmark.h>

#include <map>
#include <thread>

namespace {

constexpr int kFriends = 5000;

// The friend-list reply of the engine: Chinese, Latin and symbol names in turn, every other friend with a remark.
const QByteArray &friendListText()
{
    static const QByteArray text = [] {
        const QString chinese = QStringLiteral("张王李赵刘陈杨黄吴周徐孙马朱胡郭何高林罗");
        const QStringList latin = {"Alice", "bob", "Carol", "dave", "Erin", "frank", "Grace", "heidi"};
        const QStringList symbols = {"#tag", "9lives", "@home", "_under", "(x)"};
        QJsonArray list;
        for (int i = 0; i < kFriends; ++i) {
            QString name;
            switch (i % 3) {
            case 0:
                name =
                    chinese.mid(i % chinese.size(), 1) + chinese.mid((i / 7) % chinese.size(), 1) + QString::number(i);
                break;
            case 1:
                name = latin.at(i % latin.size()) + QString::number(i);
                break;
            default:
                name = symbols.at(i % symbols.size()) + QString::number(i);
            }
            QJsonObject user{{"userId", QStringLiteral("u%1").arg(i)},
                             {"userName", name},
                             {"userPhoto", QStringLiteral("p%1").arg(i)},
                             {"userSex", "1"},
                             {"userSign", ""},
                             {"userType", "0"}};
            user.insert("remark", i % 2 ? chinese.mid((i * 3) % chinese.size(), 2) + QString::number(i) : QString());
            list.append(user);
        }
        return QJsonDocument(QJsonObject{{"code", 0}, {"error", ""}, {"friendList", list}})
            .toJson(QJsonDocument::Compact);
    }();
    return text;
}

// Runs the event loop until the condition holds; false after 60 seconds.
bool waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The reference: one pass over the text building the rows, one setContactList and one sort, in milliseconds.
double referenceMs()
{
    ContactListModel model;
    ConversationListSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setSortRoles({{ContactListModel::PinyinCodeRole, Qt::AscendingOrder}});
    QElapsedTimer timer;
    timer.start();
    const QJsonArray list = QJsonDocument::fromJson(friendListText()).object().value("friendList").toArray();
    QList<Contact> rows;
    rows.reserve(list.size());
    for (const QJsonValue &value : list) {
        Contact contact;
        if (ContactService::contactFromJson(value.toObject(), contact))
            rows.append(contact);
    }
    model.setContactList(rows);
    proxy.sort(0, Qt::AscendingOrder);
    return timer.nsecsElapsed() / 1e6;
}

// Hands the reply to the service's completion on a thread of its own and waits until the sorted view holds the
// rows; sortFirst sorts the view once they are there (the first load), in milliseconds.
double serviceLoadMs(bool sortFirst)
{
    ContactService *service = ContactService::instance();
    QSortFilterProxyModel *view = service->getContactModel();
    QElapsedTimer timer;
    timer.start();
    std::thread worker([service] { service->handleFriendList(0, friendListText()); });
    worker.join();
    const bool complete = waitFor([view] { return view->rowCount() == kFriends; });
    if (sortFirst)
        service->sortContactModelList();
    const double ms = timer.nsecsElapsed() / 1e6;
    return complete ? ms : -1;
}

const tivora::bench::FigureSpec &loadSpec(const char *name)
{
    static std::map<std::string, tivora::bench::FigureSpec> specs;
    auto it = specs.find(name);
    if (it == specs.end())
        it = specs
                 .emplace(name, tivora::bench::FigureSpec{name, "ms", "one pass + setContactList + sort", "<= 2 x ref",
                                                          [](const tivora::bench::Sample &s) {
                                                              return s.value <= 2 * s.reference;
                                                          }})
                 .first;
    return it->second;
}

void BM_FriendList(benchmark::State &state)
{
    bool first = true;
    for (auto _ : state) {
        const double reference = referenceMs();
        const double ms = serviceLoadMs(first);
        if (ms < 0) {
            state.SkipWithError("the sorted view never held every row");
            return;
        }
        state.SetIterationTime(ms / 1000);
        tivora::bench::addSample(loadSpec(first ? "friend list, first load" : "friend list, reload"), {ms, reference});
        first = false;
    }
}
BENCHMARK(BM_FriendList)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GroupSearch(benchmark::State &state)
{
    ContactService *service = ContactService::instance();
    if (service->getContactModel()->rowCount() != kFriends && serviceLoadMs(true) < 0) {
        state.SkipWithError("the contact list could not be loaded");
        return;
    }
    const QString key = QStringLiteral("zh");
    for (auto _ : state) {
        const QList<Contact> plain =
            qobject_cast<ContactListModel *>(service->getContactModel()->sourceModel())->getContactList();
        QElapsedTimer timer;
        timer.start();
        const QString upperKey = key.toUpper();
        QList<Contact> kept;
        for (const Contact &contact : plain)
            if (contact.userName.contains(key, Qt::CaseInsensitive) ||
                contact.pinyinCode.contains(upperKey, Qt::CaseInsensitive) ||
                contact.remark.contains(key, Qt::CaseInsensitive))
                kept.append(contact);
        const double reference = timer.nsecsElapsed() / 1e6;

        timer.restart();
        ContactListModel *found = service->seachGroupList(key);
        const double ms = timer.nsecsElapsed() / 1e6;
        if (found->rowCount() != kept.size()) {
            state.SkipWithError("the search and the bare loop disagree");
            return;
        }
        state.SetIterationTime(ms / 1000);
        tivora::bench::addSample({"group search", "ms", "bare loop over a copy", "<= 2 x ref",
                                  [](const tivora::bench::Sample &s) { return s.value <= 2 * s.reference; }},
                                 {ms, reference});
    }
}
BENCHMARK(BM_GroupSearch)->Iterations(20)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TivoraInfrastructure::setCacheDataPath(QString::fromStdString(tivora::bench::workFolder("contacts")));
    Account account;
    account.userId = QStringLiteral("me");
    TivoraInfrastructure::instance()->setCurrentAccount(account);
    ConversationService::instance();
    GroupService::instance();
    ContactService::instance();
    return tivora::bench::runBenchmarks(argc, argv);
}
