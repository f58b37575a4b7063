// The group service's member cache against doing the same work by hand, for a group of 2,000 members: the
// engine's member-list answer applied to the cache (from the answer text until the last member can be asked
// for) against parsing the same text into the same 2,000 member objects in a plain list; and one member asked
// for, as the conversation service does for the sender of every group message, against a QHash look-up that
// builds the same record.

#include "benchfigures.h"
#include "benchfolders.h"

#include "contactservice/contactservice.h"
#include "conversationservice/conversationservice.h"
#include "groupservice/grouprequests.h"
#include "groupservice/groupservice.h"

#include "model/groupmembermodel.h"
#include "tivorainfrastructure.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

constexpr int kMembers = 2000;
const QString kGroup = QStringLiteral("g-bench");

QString memberId(int i)
{
    return QStringLiteral("m%1").arg(i);
}

// The engine's member-list answer: every tenth member with a nickname, three administrators and the owner.
const QByteArray &memberListText()
{
    static const QByteArray text = [] {
        QJsonArray members;
        for (int i = 0; i < kMembers; ++i)
            members.append(QJsonObject{{"groupMemberId", memberId(i)},
                                       {"groupMemberName", i % 10 ? QString() : QStringLiteral("Nick%1").arg(i)},
                                       {"groupMemberRole", i == 0 ? 3 : (i < 4 ? 2 : 1)},
                                       {"userName", QStringLiteral("用户%1").arg(i)},
                                       {"userPhoto", QStringLiteral("HeadPortrait/p%1.png").arg(i)},
                                       {"userSex", "1"},
                                       {"userSign", "hello"},
                                       {"joinTime", 1700000000000LL + i}});
        return QJsonDocument(QJsonObject{{"groupId", kGroup}, {"groupMemberList", members}})
            .toJson(QJsonDocument::Compact);
    }();
    return text;
}

tivora::bench::FigureSpec spec(const char *name, const char *reference)
{
    return {name, "ms", reference, "<= 2 x ref",
            [](const tivora::bench::Sample &s) { return s.value <= 2 * s.reference; }};
}

void BM_MemberListAnswer(benchmark::State &state)
{
    GroupService *service = GroupService::instance();
    const QString last = memberId(kMembers - 1);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QJsonObject parsed;
        GroupRequests::parseObject(memberListText(), parsed);
        QList<GroupMemberModel *> plain;
        plain.reserve(kMembers);
        for (const QJsonValue &value : parsed.value(QLatin1String("groupMemberList")).toArray()) {
            auto *member = new GroupMemberModel;
            GroupRequests::fillMember(member, kGroup, value.toObject());
            plain.append(member);
        }
        const double reference = timer.nsecsElapsed() / 1e6;
        qDeleteAll(plain);

        timer.restart();
        QJsonObject answer;
        GroupRequests::parseObject(memberListText(), answer);
        service->slot_addNewGroupMemember(answer);
        const bool listed = !service->getGroupMemberModel(kGroup, last).isEmpty();
        const double ms = timer.nsecsElapsed() / 1e6;
        if (!listed) {
            state.SkipWithError("the last member is not in the cache");
            return;
        }
        state.SetIterationTime(ms / 1000);
        tivora::bench::addSample(spec("group members, answer applied", "parse + 2,000 objects in a QList"),
                                 {ms, reference});
        // The queued notifications of the answer run outside the timing.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_MemberListAnswer)->Iterations(10)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MemberLookup(benchmark::State &state)
{
    GroupService *service = GroupService::instance();
    const QString last = memberId(kMembers - 1);
    QJsonObject parsed;
    GroupRequests::parseObject(memberListText(), parsed);
    QHash<QString, GroupMemberModel *> byId;
    QList<GroupMemberModel *> plain;
    for (const QJsonValue &value : parsed.value(QLatin1String("groupMemberList")).toArray()) {
        auto *member = new GroupMemberModel;
        GroupRequests::fillMember(member, kGroup, value.toObject());
        plain.append(member);
        byId.insert(member->getUserId(), member);
    }
    constexpr int kLookups = 10000;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        int found = 0;
        for (int i = 0; i < kLookups; ++i)
            found += GroupRequests::memberRecord(byId.value(last)).isEmpty() ? 0 : 1;
        const double reference = timer.nsecsElapsed() / 1e6 / kLookups;

        timer.restart();
        for (int i = 0; i < kLookups; ++i)
            found += service->getGroupMemberModel(kGroup, last).isEmpty() ? 0 : 1;
        const double ms = timer.nsecsElapsed() / 1e6 / kLookups;
        if (found != 2 * kLookups) {
            state.SkipWithError("the member was not found");
            return;
        }
        state.SetIterationTime(ms / 1000);
        tivora::bench::addSample(spec("group member, one look-up", "QHash + the same record"), {ms, reference});
    }
    qDeleteAll(plain);
}
BENCHMARK(BM_MemberLookup)->Iterations(5)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TivoraInfrastructure::setCacheDataPath(QString::fromStdString(tivora::bench::workFolder("groups")));
    Account account;
    account.userId = QStringLiteral("me");
    TivoraInfrastructure::instance()->setCurrentAccount(account);
    ConversationService::instance();
    ContactService::instance();
    GroupService *service = GroupService::instance();
    // The group's member list was asked for, as a load does before the engine answers.
    service->holdGroupMember(kGroup, QJsonObject{{"userId", "me"}, {"userName", "Me"}});
    const QJsonObject answer = QJsonDocument::fromJson(memberListText()).object();
    service->slot_addNewGroupMemember(answer);
    return tivora::bench::runBenchmarks(argc, argv);
}
