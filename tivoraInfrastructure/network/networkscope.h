// The scope of TivoraNetwork, the signed HTTP class.
//
// This library compiles it in the global namespace, on top of its own TcpClient. The network
// library compiles the same sources once more, into its own namespace and exported by its own
// macro, on top of that library's TcpClient. A library carrying such a copy defines
//   TIVORA_NETWORK_COPY_NAMESPACE   the namespace of the copy
//   TIVORA_NETWORK_COPY_EXPORT      its export macro
// around its public header's include of network/tivoranetwork.h, and for its own build (through
// compile definitions, which moc sees as well) also
//   TIVORA_NETWORK_COPY_TCPCLIENT_HEADER  the header declaring the TcpClient of that namespace.
//
// No include guard: network/tivoranetwork.h reads this each time, since one file may see both
// classes. That header is guarded once for each.

#include "tivorainfrastructure_global.h"

#undef TIVORA_NETWORK_IN_COPY
#undef TIVORA_NETWORK_BEGIN
#undef TIVORA_NETWORK_END
#undef TIVORA_NETWORK_EXPORT
#undef TIVORA_NETWORK_TCPCLIENT_HEADER
#if defined(TIVORA_NETWORK_COPY_NAMESPACE)
#define TIVORA_NETWORK_IN_COPY 1
#define TIVORA_NETWORK_BEGIN namespace TIVORA_NETWORK_COPY_NAMESPACE {
#define TIVORA_NETWORK_END }
#define TIVORA_NETWORK_EXPORT TIVORA_NETWORK_COPY_EXPORT
#define TIVORA_NETWORK_TCPCLIENT_HEADER TIVORA_NETWORK_COPY_TCPCLIENT_HEADER
#else
#define TIVORA_NETWORK_IN_COPY 0
#define TIVORA_NETWORK_BEGIN
#define TIVORA_NETWORK_END
#define TIVORA_NETWORK_EXPORT TIVORAINFRASTRUCTURE_EXPORT
#define TIVORA_NETWORK_TCPCLIENT_HEADER "network/tcpclient.h"
#endif
