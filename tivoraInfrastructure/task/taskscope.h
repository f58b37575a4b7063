// The scope of the task classes (TaskBase, JobDispatchService and the HTTP tasks).
//
// This library compiles them in the global namespace. The task library compiles the same sources
// once more, into its own namespace and exported by its own macro, with a dispatcher of its own and
// HTTP tasks that use its network library's TivoraNetwork. A library carrying such a copy defines
//   TIVORA_TASKS_COPY_NAMESPACE   the namespace of the copy
//   TIVORA_TASKS_COPY_EXPORT      its export macro
// around its public headers' include of the task headers, and for its own build (through compile
// definitions, which moc sees as well) also
//   TIVORA_TASKS_COPY_NETWORK         the TivoraNetwork class its HTTP tasks use
//   TIVORA_TASKS_COPY_NETWORK_HEADER  the header declaring that class.
//
// No include guard: every task header reads this again, since one file may see both sets of
// classes. Each task header is guarded once for each set.

#include "tivorainfrastructure_global.h"

#undef TIVORA_TASKS_IN_COPY
#undef TIVORA_TASKS_BEGIN
#undef TIVORA_TASKS_END
#undef TIVORA_TASKS_EXPORT
#undef TIVORA_TASKS_NETWORK
#undef TIVORA_TASKS_NETWORK_HEADER
#if defined(TIVORA_TASKS_COPY_NAMESPACE)
#define TIVORA_TASKS_IN_COPY 1
#define TIVORA_TASKS_BEGIN namespace TIVORA_TASKS_COPY_NAMESPACE {
#define TIVORA_TASKS_END }
#define TIVORA_TASKS_EXPORT TIVORA_TASKS_COPY_EXPORT
#define TIVORA_TASKS_NETWORK TIVORA_TASKS_COPY_NETWORK
#define TIVORA_TASKS_NETWORK_HEADER TIVORA_TASKS_COPY_NETWORK_HEADER
#else
#define TIVORA_TASKS_IN_COPY 0
#define TIVORA_TASKS_BEGIN
#define TIVORA_TASKS_END
#define TIVORA_TASKS_EXPORT TIVORAINFRASTRUCTURE_EXPORT
#define TIVORA_TASKS_NETWORK ::TivoraNetwork
#define TIVORA_TASKS_NETWORK_HEADER "network/tivoranetwork.h"
#endif
