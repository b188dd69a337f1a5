#pragma once
// One stand-in REST service per test process, reached as the IR base URL
// (HTTPS); each test sets its handler. The module's shipped texts are
// loaded (ROOT_SUBNET "Root").
#include <string>

#include "RestPeer.h"

namespace abtest {
tolva_sim::RestPeer& Peer();
// A page of the IP pool service answer: {"ipv4Pools": [ ...pools ]}.
std::string PoolPage(const std::string& pools);
// One pool object.
std::string Pool(const std::string& name, int kind, const std::string& start, const std::string& end,
                 const std::string& subnets = "[]");
}  // namespace abtest
