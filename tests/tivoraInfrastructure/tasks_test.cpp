/*
 * Runs the shared typed dispatch cases on a set of task classes, and checks which QThread priority
 * the conversion function gives for every task priority value an unsigned char can hold.
 */
#include "task/httpgetrequesttask.h"
#include "task/httprequesttask.h"
#include "task/jobdispatchservice.h"
#include "task/taskbase.h"
#include "task/taskpriority.h"
#include "task_cases.h"

namespace tivora::test {

// Bundles the classes into one type, because a typed suite takes a single type per run.
struct InfrastructureTasks
{
    using Base = TaskBase;
    using Dispatcher = JobDispatchService;
    using Get = HttpGetRequestTask;
    using Post = HttpRequestTask;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Infrastructure, TaskDispatchTest, ::testing::Types<InfrastructureTasks>);

TEST(TaskPriority, MapsToThreadPriorities)
{
    // Both ends of a range are included and the ranges join without gaps: 20 still expects
    // HighestPriority, 21 already HighPriority.
    const struct
    {
        int from, to;
        QThread::Priority expected;
    } ranges[] = {
        {0, 0, QThread::TimeCriticalPriority}, {1, 20, QThread::HighestPriority}, {21, 40, QThread::HighPriority},
        {41, 60, QThread::NormalPriority},     {61, 80, QThread::LowPriority},    {81, 100, QThread::LowestPriority},
        {101, 255, QThread::IdlePriority},
    };
    for (const auto &r : ranges) {
        // The counter is an int: an unsigned char would wrap from 255 to 0 and the last range
        // would not end.
        for (int p = r.from; p <= r.to; ++p)
            EXPECT_EQ(tivoraTaskThreadPriority(static_cast<unsigned char>(p)), r.expected) << p;
    }
}

} // namespace tivora::test
