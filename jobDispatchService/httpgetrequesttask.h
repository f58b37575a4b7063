#pragma once

// This library's HttpGetRequestTask: the infrastructure's class, compiled into this library in namespace
// jobDispatchService (see task/taskscope.h).

#include "jobdispatchservice_global.h"

#define TIVORA_TASKS_COPY_NAMESPACE jobDispatchService
#define TIVORA_TASKS_COPY_EXPORT JOBDISPATCHSERVICE_EXPORT
#include "task/httpgetrequesttask.h"
#undef TIVORA_TASKS_COPY_NAMESPACE
#undef TIVORA_TASKS_COPY_EXPORT
