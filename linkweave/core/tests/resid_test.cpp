// Resource ids of cached fibres, asked from a stand-in resource service by
// the fibres' native ids: one call per fibre, an empty text where the
// service knows none (or answers an empty id), fibres not cached skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CHttpClient.h"
#include "LinkweaveDbEnv.h"
#include "RestPeer.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "UtilTestLog.h"

namespace {

TEST(FibreResourceIds, AskedByNativeId) {
  tolva_sim::RestPeer peer(true, utiltest::Root());
  ASSERT_NE(0, peer.Port());
  CHttpClient::setTrustedCAFile(peer.CertFile());
  peer.SetHandler([](const tolva_sim::RestPeer::Request& r) {
    if (r.query.find("N-1") != std::string::npos)
      return tolva_sim::RestPeer::Answer{200, R"({"objList": [{"resId": "R-1", "nativeId": "N-1"}]})"};
    if (r.query.find("N-3") != std::string::npos)
      return tolva_sim::RestPeer::Answer{200, R"({"objList": [{"resId": "", "nativeId": "N-3"}]})"};
    return tolva_sim::RestPeer::Answer{200, R"({"objList": []})"};
  });
  ASSERT_NO_FATAL_FAILURE(lwtest::LoadIrDeploy(utiltest::Root() + "/deploy.json", peer.Port()));

  SDHDataManager cache;
  std::vector<ns_utilmib::TELinkweave> fibers(3);
  fibers[0].m_iFiberID = 1;
  fibers[0].m_strDN = "N-1";
  fibers[1].m_iFiberID = 2;
  fibers[1].m_strDN = "N-2";
  fibers[2].m_iFiberID = 3;
  fibers[2].m_strDN = "N-3";
  ASSERT_EQ(0u, cache.LoadRecords(fibers, {}));

  std::string res;
  EXPECT_EQ(0u, cache.GetResIDByFiberID(1, res));
  EXPECT_EQ("R-1", res);
  // Not cached, and no resource id known: the text stays.
  res = "kept";
  EXPECT_EQ(0u, cache.GetResIDByFiberID(99, res));
  EXPECT_EQ("kept", res);
  EXPECT_EQ(0u, cache.GetResIDByFiberID(2, res));
  EXPECT_EQ("kept", res);
  // An empty resource id from the service is written back.
  EXPECT_EQ(0u, cache.GetResIDByFiberID(3, res));
  EXPECT_EQ("", res);
  std::vector<std::string> ids{"kept"};
  EXPECT_EQ(0u, cache.GetResIDByFiberIDs({2, 99, 1}, ids));
  EXPECT_EQ((std::vector<std::string>{"kept", "", "R-1"}), ids);
  const auto seen = peer.Requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ("/rest/resource/v3/instances/objects/FixedNetworkLink", seen[0].path);
}

}  // namespace
