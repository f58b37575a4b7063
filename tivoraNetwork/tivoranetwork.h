#pragma once

// This library's TivoraNetwork: the infrastructure's signed HTTP class, compiled into this library
// in namespace tivoraNetwork, on top of this library's own TcpClient (see network/networkscope.h).

#include "tivoranetwork_global.h"

#define TIVORA_NETWORK_COPY_NAMESPACE tivoraNetwork
#define TIVORA_NETWORK_COPY_EXPORT TIVORANETWORK_EXPORT
#include "network/tivoranetwork.h"
#undef TIVORA_NETWORK_COPY_NAMESPACE
#undef TIVORA_NETWORK_COPY_EXPORT
