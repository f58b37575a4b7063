#pragma once

// This library's JobDispatchService: the infrastructure's dispatcher class, compiled into this
// library in namespace jobDispatchService, so that this library's tasks run on a dispatcher
// instance of their own (see task/taskscope.h).

#include "jobdispatchservice_global.h"

#define TIVORA_TASKS_COPY_NAMESPACE jobDispatchService
#define TIVORA_TASKS_COPY_EXPORT JOBDISPATCHSERVICE_EXPORT
#include "task/jobdispatchservice.h"
#undef TIVORA_TASKS_COPY_NAMESPACE
#undef TIVORA_TASKS_COPY_EXPORT
