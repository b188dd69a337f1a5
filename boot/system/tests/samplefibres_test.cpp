// scripts/run on a fresh prefix, from the built tree, on each back end: on the
// first start the sample network's links become fibres of the fibre module
// of the inventory process, each with its name and end ports and both ports
// used; a second start on the same prefix creates none again.
#include <gtest/gtest.h>
#include <json/json.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "JsonTestSupport.h"
#include "SystemRun.h"

namespace {

using system_test::Contents;
using system_test::Has;
using system_test::Process;
using system_test::WaitFor;

const Process kInventory = {"stockhost", 3023};

using tolva_test::ParseJson;

// A link end as the sample names it and the fibre module lists it.
struct End {
  Json::Int64 one, ne, shelf, slot, port;
};
struct Link {
  std::string name;
  End src, snk;
};
using PortKey = std::tuple<Json::Int64, Json::Int64, Json::Int64>;  // NE, slot, port

End EndOf(const Json::Value& e) {
  return End{e.get("oneID", 0).asInt64(), e["neID"].asInt64(), e.get("shelf", -1).asInt64(), e["slot"].asInt64(),
             e["port"].asInt64()};
}

class SampleFibres : public system_test::RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    // The links of the shipped sample network.
    Json::Value sample;
    ASSERT_TRUE(ParseJson(Contents(m_source + "/package/etc/sample/sample-network.json"), sample));
    for (const Json::Value& l : sample["links"])
      m_links.push_back({l["name"].asString(), EndOf(l["src"]), EndOf(l["snk"])});
    ASSERT_EQ(18u, m_links.size());
  }

  // scripts/run on the prefix, its output in `out`, until the inventory
  // process runs.
  void StartUntilInventoryRuns(const std::string& out) {
    ASSERT_NO_FATAL_FAILURE(Start(out));
    ASSERT_NO_FATAL_FAILURE(WaitRunning(kInventory));
  }

  // A user with every right on the NEs of the links.
  void MakeViewer() {
    std::vector<std::vector<std::string>> steps = {{"grant", "viewer", "-1", "-1", "-1", "-1"}};
    std::set<Json::Int64> nes;
    for (const Link& l : m_links) nes.insert({l.src.ne, l.snk.ne});
    for (Json::Int64 ne : nes) steps.push_back({"add-device", "viewer", std::to_string(ne)});
    m_tokenFile = MakeUser("viewer", steps);
    ASSERT_FALSE(HasFailure());
  }

  // The answer of a command of the fibre module, called with the user's token.
  bool AskFibres(const std::string& code, const std::string& req, const Json::Value& body, const std::string& rsp,
                 Json::Value& answer, std::string& raw) {
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    const int status = Call(m_tokenFile, {"--tm", "8", "3023", code, req, Json::writeString(w, body), rsp}, 20, raw);
    Json::Value out;
    if (status != 0 || !ParseJson(raw, out) || out["errorCode"].asInt64() != 0) return false;
    answer = out["answer"];
    return true;
  }

  // Every fibre of the fibre module: name by its end ports.
  bool AllFibres(std::map<std::pair<PortKey, PortKey>, std::string>& fibres, size_t& count, std::string& raw) {
    Json::Value req, answer;
    req["userID"] = 0;
    if (!AskFibres("2621499", "qinventoryfiber::AsnNetGetAllFiberInfoReq", req,
                   "qinventoryfiber::AsnNetGetAllFiberInfoRsp", answer, raw))
      return false;
    fibres.clear();
    count = answer["fiberInfolist"].size();
    for (const Json::Value& f : answer["fiberInfolist"]) {
      auto key = [](const Json::Value& p) {
        return PortKey(p["neID"].asInt64(), p["slotID"].asInt64(), p["portID"].asInt64());
      };
      fibres[{key(f["srcPort"]), key(f["snkPort"])}] = f["name"].asString();
    }
    return true;
  }

  // Every sample link is a fibre of its name between its ports; and there
  // are no other fibres.
  void ExpectTheLinksAsFibres() {
    std::map<std::pair<PortKey, PortKey>, std::string> fibres;
    size_t count = 0;
    std::string raw;
    ASSERT_TRUE(WaitFor([&] { return AllFibres(fibres, count, raw) && count >= m_links.size(); }, 180000))
        << raw << Diagnosis();
    EXPECT_EQ(m_links.size(), count) << raw;
    for (const Link& l : m_links) {
      auto it = fibres.find({PortKey(l.src.ne, l.src.slot, l.src.port), PortKey(l.snk.ne, l.snk.slot, l.snk.port)});
      ASSERT_NE(fibres.end(), it) << l.name << "\n" << raw;
      EXPECT_EQ(l.name, it->second);
    }
    // Both ports of every link are used (1: by a fibre in both directions),
    // read from the ports of their boards as the inventory names them.
    Json::Value req, answer;
    for (const Link& l : m_links)
      for (const End* e : {&l.src, &l.snk}) {
        Json::Value p;
        p["oneID"] = e->one;
        p["neID"] = e->ne;
        if (e->shelf >= 0) p["shelfID"] = e->shelf;
        p["slotID"] = e->slot;
        p["portID"] = 0;  // every port of the board
        req["portIndexList"].append(p);
      }
    ASSERT_TRUE(AskFibres("2621543", "qinventoryport::QAsnGetPortUseStateReq", req,
                          "qinventoryport::QAsnGetPortUseStateRsp", answer, raw))
        << raw;
    std::map<PortKey, int> states;
    for (const Json::Value& s : answer["portUseStateList"])
      states[PortKey(s["portIndex"]["neID"].asInt64(), s["portIndex"]["slotID"].asInt64(),
                     s["portIndex"]["portID"].asInt64())] = s["isFiberAvail"].asInt();
    size_t used = 0;
    for (const auto& kv : states) used += kv.second != 0 ? 1 : 0;
    EXPECT_EQ(2 * m_links.size(), used) << raw;  // no port but the links' ends
    for (const Link& l : m_links)
      for (const End* e : {&l.src, &l.snk}) {
        auto it = states.find(PortKey(e->ne, e->slot, e->port));
        ASSERT_NE(states.end(), it) << l.name << " " << e->ne << "\n" << raw;
        EXPECT_EQ(1, it->second) << l.name << " " << e->ne;
      }
  }

  std::string m_tokenFile;
  std::vector<Link> m_links;
};

TEST_P(SampleFibres, TheFirstStartMakesTheSampleLinksFibresOnce) {
  const std::string first = m_dir.File("run-1.out");
  ASSERT_NO_FATAL_FAILURE(StartUntilInventoryRuns(first));
  ASSERT_NO_FATAL_FAILURE(MakeViewer());
  ASSERT_NO_FATAL_FAILURE(ExpectTheLinksAsFibres());
  EXPECT_TRUE(WaitFor([&] { return Has(Contents(first), "sample network: 18 links of "); }, 30000)) << Contents(first);
  const std::string loaderLog = m_prefix + "/var/log/tolva-fibreload.out";
  EXPECT_TRUE(Has(Contents(first), "are fibres (18 created now)")) << Contents(first) << Contents(loaderLog);
  EXPECT_FALSE(tolva_test::FileExists(m_prefix + "/var/db/sample-links.pending"));
  const std::string loaded = Contents(loaderLog);
  Stop();

  // The second start finds the inventory loaded and creates no fibre: the
  // fibre loader does not run again.
  const std::string second = m_dir.File("run-2.out");
  ASSERT_NO_FATAL_FAILURE(StartUntilInventoryRuns(second));
  EXPECT_TRUE(Has(Contents(second), "inventory already holds 28 NEs")) << Contents(second);
  ASSERT_NO_FATAL_FAILURE(ExpectTheLinksAsFibres());
  EXPECT_FALSE(Has(Contents(second), "sample network: ")) << Contents(second);
  EXPECT_EQ(loaded, Contents(loaderLog));
}

INSTANTIATE_TEST_SUITE_P(Backends, SampleFibres, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
