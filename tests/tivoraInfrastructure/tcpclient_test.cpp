/*
 * Runs the shared TCP cases on TivoraNetwork.
 */
#include "network/tivoranetwork.h"
#include "tcp_cases.h"

namespace tivora::test {

INSTANTIATE_TYPED_TEST_SUITE_P(Infrastructure, TcpFacadeTest, ::testing::Types<TivoraNetwork>);

} // namespace tivora::test
