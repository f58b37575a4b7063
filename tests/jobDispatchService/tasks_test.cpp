/*
 * Runs the shared typed dispatch cases on the task library's classes, then compares the two
 * dispatcher instances by address.
 */
#include "../tivoraInfrastructure/task_cases.h"
#include "jobDispatchService/httpgetrequesttask.h"
#include "jobDispatchService/httprequesttask.h"
#include "jobDispatchService/jobdispatchservice.h"
#include "jobDispatchService/taskbase.h"

#include "task/jobdispatchservice.h"

namespace tivora::test {

// The suite's one type parameter, binding the alias names to this library's classes.
struct TaskLibraryTasks
{
    using Base = jobDispatchService::TaskBase;
    using Dispatcher = jobDispatchService::JobDispatchService;
    using Get = jobDispatchService::HttpGetRequestTask;
    using Post = jobDispatchService::HttpRequestTask;
};

INSTANTIATE_TYPED_TEST_SUITE_P(TaskLibrary, TaskDispatchTest, ::testing::Types<TaskLibraryTasks>);

// The library keeps a dispatcher of its own, apart from the infrastructure's.
TEST(TaskLibrary, HasItsOwnDispatcher)
{
    // The two classes share a name but are distinct types, so both pointers are compared as
    // QObject.
    EXPECT_NE(static_cast<QObject *>(jobDispatchService::JobDispatchService::instance()),
              static_cast<QObject *>(JobDispatchService::instance()));
}

} // namespace tivora::test
