// scripts/run on a fresh prefix, from the built tree, on each back end: on the
// first start the sample network's links become fibres of the fibre module
// of the inventory process, each with its name and end ports and both ports
// used; a second start on the same prefix creates none again.
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "DbTestEnv.h"
#include "TestSupport.h"

namespace {

bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 500) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  return pred();
}

std::string Contents(const std::string& f) { return tolva_test::FileExists(f) ? tolva_test::ReadFile(f) : ""; }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool ParseJson(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder b;
  std::string errs;
  std::istringstream in(text);
  return Json::parseFromStream(b, in, &out, &errs);
}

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

const char* const kProcesses[] = {"stockhost", "hearth",     "quorran", "dialpane", "gatehouse",
                                  "wardtower", "ferrystone", "balebin", "mcenter"};

class SampleFibres : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    const char* src = std::getenv("TOLVA_SOURCE_DIR");
    const char* bin = std::getenv("TOLVA_BINARY_DIR");
    ASSERT_NE(nullptr, src);
    ASSERT_NE(nullptr, bin);
    m_source = src;
    m_build = bin;
    m_prefix = m_dir.Path() + "/prefix";
    // The shipped deployment file on free ports, on the back end the test names.
    std::string procs;
    for (const char* p : kProcesses)
      procs += std::string(procs.empty() ? "" : ", ") + "\"" + p + "\": " + std::to_string(tolva_test::FreePort());
    const std::string db = m_dir.File("db.json");
    const std::string why = tolva_test::WriteDbDeployFile(db, GetParam(), "var/db", "");
    if (!why.empty()) {
      if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true") FAIL() << why;
      GTEST_SKIP() << why;
    }
    m_conf = m_dir.File("deploy.json");
    std::string out;
    ASSERT_EQ(0, tolva_test::RunToEnd(
                     {"sh", "-c",
                      "jq --slurpfile db '" + db + "' --argjson p '{" + procs +
                          "}' --arg nats 'nats://127.0.0.1:" + std::to_string(tolva_test::FreePort()) +
                          "' --argjson web " + std::to_string(tolva_test::FreePort()) +
                          " '.nats.url = $nats | .web.port = $web | .databases = $db[0].databases"
                          " | reduce ($p | to_entries[]) as $e (.; .processes[$e.key].web.port = $e.value)' '" +
                          m_source + "/package/etc/conf/tolva-deploy.json' > '" + m_conf + "'"},
                     {}, m_dir.File("jq.out"), 10000, out))
        << out;
    // The links of the shipped sample network.
    Json::Value sample;
    ASSERT_TRUE(ParseJson(Contents(m_source + "/package/etc/sample/sample-network.json"), sample));
    for (const Json::Value& l : sample["links"])
      m_links.push_back({l["name"].asString(), EndOf(l["src"]), EndOf(l["snk"])});
    ASSERT_EQ(18u, m_links.size());
  }

  void TearDown() override { Stop(); }

  // scripts/run on the prefix, its output in `out`, until its processes run.
  void Start(const std::string& out) {
    m_run.reset(new tolva_test::ChildProcess());
    ASSERT_TRUE(m_run->Start({"setsid", m_source + "/scripts/run"},
                             {"TOLVA_PREFIX=" + m_prefix, "TOLVA_RUN_PREBUILT=" + m_build, "APP_CONF_FILE=" + m_conf,
                              "TOLVA_IR_PORT=" + std::to_string(tolva_test::FreePort()), "TOLVA_MODULE_PATH="},
                             out));
    ASSERT_TRUE(
        WaitFor([&] { return Has(Contents(out), "running under tolva-supervise") || !m_run->Running(); }, 180000));
    ASSERT_TRUE(m_run->Running()) << Contents(out);
    const std::string log = m_prefix + "/var/log/stockhost-3023-0.log";
    ASSERT_TRUE(WaitFor([&] { return Has(Contents(log), "stockhost: process 3023 running"); }, 120000))
        << Contents(log) << Contents(out);
  }

  void Stop() {
    if (m_run && m_run->Running()) {
      m_run->Signal(SIGTERM);
      if (m_run->Wait(30000) < 0) kill(-m_run->Pid(), SIGKILL);
    }
  }

  int Tool(const std::vector<std::string>& argv, std::string& out) {
    return tolva_test::RunToEnd(
        argv, {"APP_ROOT=" + m_prefix + "/", "APP_CONF_FILE=" + m_prefix + "/var/run/tolva-deploy.json"},
        m_dir.File("tool-" + std::to_string(++m_tools) + ".out"), 60000, out);
  }

  // A user with every right on the NEs of the links, and its token file.
  void MakeUser() {
    const std::string token = m_prefix + "/bin/tolva-token";
    std::string o;
    ASSERT_EQ(0, Tool({token, "add-user", "viewer"}, o)) << o;
    ASSERT_EQ(0, Tool({token, "grant", "viewer", "-1", "-1", "-1", "-1"}, o)) << o;
    std::set<Json::Int64> nes;
    for (const Link& l : m_links) nes.insert({l.src.ne, l.snk.ne});
    for (Json::Int64 ne : nes) ASSERT_EQ(0, Tool({token, "add-device", "viewer", std::to_string(ne)}, o)) << o;
    ASSERT_EQ(0, Tool({token, "issue", "viewer", "--ip", "127.0.0.1"}, o)) << o;
    std::string issued;
    for (const std::string& line : tolva_test::SplitLines(o))  // the token among the log lines
      if (!line.empty() && line.find(' ') == std::string::npos) issued = line;
    ASSERT_FALSE(issued.empty()) << o;
    m_tokenFile = m_dir.File("token");
    tolva_test::WriteFile(m_tokenFile, issued);
  }

  // The answer of a command of the fibre module, called with the user's token.
  bool Ask(const std::string& code, const std::string& req, const Json::Value& body, const std::string& rsp,
           Json::Value& answer, std::string& raw) {
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    const int status = Tool({m_prefix + "/bin/tolva-call", "--token-file", m_tokenFile, "--tm", "8", "--timeout", "20",
                             "3023", code, req, Json::writeString(w, body), rsp},
                            raw);
    Json::Value out;
    if (status != 0 || !ParseJson(raw, out) || out["errorCode"].asInt64() != 0) return false;
    answer = out["answer"];
    return true;
  }

  // Every fibre of the fibre module: name by its end ports.
  bool AllFibres(std::map<std::pair<PortKey, PortKey>, std::string>& fibres, size_t& count, std::string& raw) {
    Json::Value req, answer;
    req["userID"] = 0;
    if (!Ask("2621499", "qinventoryfiber::AsnNetGetAllFiberInfoReq", req, "qinventoryfiber::AsnNetGetAllFiberInfoRsp",
             answer, raw))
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
  void ExpectTheLinksAsFibres(const std::string& runOut) {
    std::map<std::pair<PortKey, PortKey>, std::string> fibres;
    size_t count = 0;
    std::string raw;
    ASSERT_TRUE(WaitFor([&] { return AllFibres(fibres, count, raw) && count >= m_links.size(); }, 180000))
        << raw << Contents(runOut);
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
    ASSERT_TRUE(Ask("2621543", "qinventoryport::QAsnGetPortUseStateReq", req, "qinventoryport::QAsnGetPortUseStateRsp",
                    answer, raw))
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

  tolva_test::TempDir m_dir;
  std::string m_source, m_build, m_prefix, m_conf, m_tokenFile;
  std::vector<Link> m_links;
  std::unique_ptr<tolva_test::ChildProcess> m_run;
  int m_tools = 0;
};

TEST_P(SampleFibres, TheFirstStartMakesTheSampleLinksFibresOnce) {
  const std::string first = m_dir.File("run-1.out");
  ASSERT_NO_FATAL_FAILURE(Start(first));
  ASSERT_NO_FATAL_FAILURE(MakeUser());
  ASSERT_NO_FATAL_FAILURE(ExpectTheLinksAsFibres(first));
  EXPECT_TRUE(WaitFor([&] { return Has(Contents(first), "sample network: 18 links of "); }, 30000)) << Contents(first);
  const std::string loaderLog = m_prefix + "/var/log/tolva-fibreload.out";
  EXPECT_TRUE(Has(Contents(first), "are fibres (18 created now)")) << Contents(first) << Contents(loaderLog);
  EXPECT_FALSE(tolva_test::FileExists(m_prefix + "/var/db/sample-links.pending"));
  const std::string loaded = Contents(loaderLog);
  Stop();

  // The second start finds the inventory loaded and creates no fibre: the
  // fibre loader does not run again.
  const std::string second = m_dir.File("run-2.out");
  ASSERT_NO_FATAL_FAILURE(Start(second));
  EXPECT_TRUE(Has(Contents(second), "inventory already holds 28 NEs")) << Contents(second);
  ASSERT_NO_FATAL_FAILURE(ExpectTheLinksAsFibres(second));
  EXPECT_FALSE(Has(Contents(second), "sample network: ")) << Contents(second);
  EXPECT_EQ(loaded, Contents(loaderLog));
}

INSTANTIATE_TEST_SUITE_P(Backends, SampleFibres, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
