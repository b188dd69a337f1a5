/*
 * Runs one HTTPS REST peer for the whole test process and makes the module find it as its IR. The
 * first Peer() call writes the deployment file with the peer's port, sets the environment and
 * loads the texts; later calls reuse the peer and set its certificate again. Pool() and PoolPage()
 * build JSON a handler can answer with.
 */
#include "PoolPeer.h"

#include <cstdlib>

#include "CHttpClient.h"
#include "TestSupport.h"
#include "ZetoRes.h"

namespace abtest {

tolva_sim::RestPeer& Peer() {
  // Held by a pointer that is not deleted, so directory and peer outlast the static destructors.
  static tolva_test::TempDir* dir = new tolva_test::TempDir();
  static tolva_sim::RestPeer* peer = [] {
    auto* p = new tolva_sim::RestPeer(true, dir->Path());
    CHttpClient::setTrustedCAFile(p->CertFile());
    tolva_test::WriteFile(dir->File("ir.json"), R"({"processes": {"abtest": {"IR": {"ip": "127.0.0.1", "port": )" +
                                                    std::to_string(p->Port()) + "}}}}");
    setenv("APP_CONF_FILE", dir->File("ir.json").c_str(), 1);
    setenv("PROCESS_NAME", "abtest", 1);
    // The module's texts as the package ships them.
    ZetoInitResMgr();
    ZetoAddResFileWithAbsolute((tolva_test::SourceDir() + "/package/common/concordmgr/res/en_US/addrbroker.res").c_str());
    return p;
  }();
  CHttpClient::setTrustedCAFile(peer->CertFile());
  return *peer;
}

std::string PoolPage(const std::string& pools) { return R"({"ipv4Pools": [)" + pools + "]}"; }

std::string Pool(const std::string& name, int kind, const std::string& start, const std::string& end,
                 const std::string& subnets) {
  return R"({"rangeName": ")" + name + R"(", "isAutoAlloc": )" + std::to_string(kind) +
         R"(, "poolInfo": {"startIP": ")" + start + R"(", "endIP": ")" + end + R"("}, "subnets": )" + subnets + "}";
}

}  // namespace abtest
