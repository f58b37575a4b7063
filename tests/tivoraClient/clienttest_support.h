#pragma once

// Shared pieces of the client suites: list models under QAbstractItemModelTester and a worker thread that
// emits a model's signals as engine threads do.

#include "qt_test_env.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <functional>
#include <memory>
#include <thread>

namespace tivora::test {

// Fails the running test at the first broken rule of the item-model contract.
inline std::unique_ptr<QAbstractItemModelTester> attachTester(QAbstractItemModel *model)
{
    return std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
}

// Runs work on a thread of its own and joins it; queued calls it made reach the GUI thread later.
inline void onWorkerThread(const std::function<void()> &work)
{
    std::thread worker(work);
    worker.join();
}

} // namespace tivora::test
