#pragma once

// This library's TaskBase: the infrastructure's class, compiled into this library in namespace
// jobDispatchService (see task/taskscope.h).

#include "jobdispatchservice_global.h"

#define TIVORA_TASKS_COPY_NAMESPACE jobDispatchService
#define TIVORA_TASKS_COPY_EXPORT JOBDISPATCHSERVICE_EXPORT
#include "task/taskbase.h"
#undef TIVORA_TASKS_COPY_NAMESPACE
#undef TIVORA_TASKS_COPY_EXPORT
