// The inventory process as tolva-launch runs it with libstockhost: a private
// NATS server (JetStream, for reliable events), a database of each back end,
// the shipped configuration of the inventory and a plug-in description that
// adds the probe module. The probe reports the task managers and the working
// directory at its Init; SIGTERM ends the process with status 255. A copy of
// the install without one listed module ends at once, naming it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "StockhostInstall.h"
#include "DbTestEnv.h"
#include "NoTokenCall.h"
#include "TestSupport.h"

namespace {

using stockhost_test::Contents;
using stockhost_test::WaitFor;

class StockhostProcess : public stockhost_test::StockhostInstall {
 protected:
  enum class Centre { kStandIn, kManagementCentre };
  void CreateLinksBetweenSamplePorts(Centre centre);
};

TEST_P(StockhostProcess, StartsEveryModuleAndStopsCleanly) {
  // The installation's tables first, as scripts/run makes them.
  MakeTables(false);
  if (HasFatalFailure()) return;
  const std::string out = m_dir.File("stockhost.out");
  tolva_test::ChildProcess p;
  ASSERT_TRUE(StartStockhost(p, out)) << Contents(out);
  // The probe, loaded as a plug-in, saw the 18 task managers and the
  // working directory of the test.
  const std::string probe = Contents(m_dir.File("probe.txt"));
  char cwd[PATH_MAX] = {0};
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  for (const char* row : {"1:15", "8:30", "14:2", "251:1", "250:2", "7:2", "241:25", "242:10", "243:10", "244:20",
                          "245:20", "246:20", "23:2", "247:10", "222:10", "9:5", "17:2", "223:5"})
    EXPECT_NE(std::string::npos, ("\n" + probe).find("\n" + std::string(row) + "\n")) << row << "\n" << probe;
  EXPECT_NE(std::string::npos, probe.find("cwd " + std::string(cwd) + "\n")) << probe;

  // A user with a token creates a site through tolva-call and reads it back.
  const std::string keys = m_dir.File("keys/tolva.key");
  auto tool = [&](const std::vector<std::string>& args, const std::vector<std::string>& env, std::string& output) {
    static int runs = 0;
    return tolva_test::RunToEnd(args, env, m_dir.File("tool-" + std::to_string(++runs) + ".out"), 60000, output);
  };
  std::string o;
  const std::string token = tolva_test::BinaryPath("tolva-token");
  for (const std::vector<std::string>& a :
       std::vector<std::vector<std::string>>{{"add-user", "planner"}, {"grant", "planner", "-1", "-1", "-1", "-1"}}) {
    std::vector<std::string> argv = {token, "--key-file", keys, "--conf", m_conf};
    argv.insert(argv.end(), a.begin(), a.end());
    ASSERT_EQ(0, tool(argv, {}, o)) << o;
  }
  ASSERT_EQ(0, tool({token, "--key-file", keys, "--conf", m_conf, "issue", "planner", "--ip", "127.0.0.1"}, {}, o))
      << o;
  tolva_test::WriteFile(m_dir.File("token"), o.substr(0, o.find('\n')));
  const std::string call = tolva_test::BinaryPath("tolva-call");
  const std::vector<std::string> callEnv = {"APP_CONF_FILE=" + m_conf, "APP_ROOT=" + m_root};
  ASSERT_EQ(0, tool({call, "--token-file", m_dir.File("token"), "3023", "11534643", "AsnInventorySiteNewReq",
                     R"({"iUserID": 1, "oInventorySiteLst": [{"strSiteName": "Hall 7", "strCity": "Lyon"}]})",
                     "AsnInventorySiteNewRsp"},
                    callEnv, o))
      << o << Contents(out);
  EXPECT_NE(std::string::npos, o.find("\"errorCode\" : 0")) << o;
  // The query of the site "Hall 7" with the user's token; its answer in o.
  auto queryHall7 = [&] {
    return tool({call, "--token-file", m_dir.File("token"), "3023", "11534646", "AsnInventorySiteQueryReq",
                 R"({"iUserID": 1, "oAsnFilterCondlst": [{"strField": "strSiteName", "iOper": 2,
                                                   "plstValue": [{"strIVal": "Hall 7"}]}]})",
                 "AsnInventorySiteQueryRsp"},
                callEnv, o);
  };
  ASSERT_EQ(0, queryHall7()) << o;
  EXPECT_NE(std::string::npos, o.find("\"strSiteName\" : \"Hall 7\"")) << o << Contents(out);
  // A class the schemas do not have, and a request that does not fit its class.
  EXPECT_EQ(2, tool({call, "3023", "11534646", "NoSuchReq", "{}"}, callEnv, o));
  EXPECT_NE(std::string::npos, o.find("no message class NoSuchReq")) << o;
  EXPECT_EQ(2, tool({call, "3023", "11534646", "AsnInventorySiteQueryReq", R"({"iUserID": "x"})"}, callEnv, o));
  EXPECT_NE(std::string::npos, o.find("iUserID: an integer expected")) << o;
  // Nobody (no user token, no service token) is refused before any handler.
  EXPECT_EQ(0x42005079, tolva_test::CallWithoutToken(m_nats->Url(), 3023, 11534643, std::string()));

  const auto t0 = std::chrono::steady_clock::now();
  p.Signal(SIGTERM);
  const int status = p.Wait(5000);
  EXPECT_EQ(255, status) << Contents(out);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_NE(std::string::npos, Contents(out).find("stockhost: stopped")) << Contents(out);
  // The modules are finalised after the application manager is gone.
  EXPECT_NE(std::string::npos, Contents(m_dir.File("probe.txt")).find("fini: application manager gone\n"))
      << Contents(m_dir.File("probe.txt"));

  // Started again, the process reads back what was created before.
  const std::string out2 = m_dir.File("stockhost2.out");
  tolva_test::ChildProcess again;
  ASSERT_TRUE(StartStockhost(again, out2)) << Contents(out2);
  ASSERT_EQ(0, queryHall7()) << o;
  EXPECT_NE(std::string::npos, o.find("\"strCity\" : \"Lyon\"")) << o;
  again.Signal(SIGTERM);
  EXPECT_EQ(255, again.Wait(5000)) << Contents(out2);
}

// A described query through the query engine's module: the sample network
// loaded, a user's token, pages of InventoryDB..tbl_HostNE answered as
// common responses; hostile filter text matches nothing, a sort on a
// column that does not exist answers the database's refusal.
TEST_P(StockhostProcess, ServesDescribedQueries) {
  auto tool = [&](const std::vector<std::string>& args, const std::vector<std::string>& env, std::string& output) {
    static int runs = 0;
    return tolva_test::RunToEnd(args, env, m_dir.File("q-" + std::to_string(++runs) + ".out"), 60000, output);
  };
  std::string o;
  ASSERT_EQ(0,
            tool({tolva_test::BinaryPath("tolva-dbinit"), "--conf", m_conf, "--sql", tolva_test::LibraryDir() + "/sql"},
                 Env(), o))
      << o;
  ASSERT_EQ(0, tool({tolva_test::BinaryPath("tolva-invload"), "--if-empty", m_root + "etc/sample/sample-network.json"},
                    Env(), o))
      << o;
  // Answers go out through the message frame, which reads its process
  // tables from the management centre: its stand-in runs beside.
  tolva_test::WriteFile(m_dir.File("mc-tables.json"),
                        R"({"locateError": 0, "excludeProcs": [], "locateNames": [], "devices": [], "cmdRoutes": {}})");
  const std::string mcReady = m_dir.File("mc.ready");
  tolva_test::ChildProcess mc;
  std::vector<std::string> mcEnv = Env();
  mcEnv.insert(mcEnv.end(), {"SIMMC_TABLES=" + m_dir.File("mc-tables.json"), "SIMMC_READY=" + mcReady,
                             "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()});
  ASSERT_TRUE(mc.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "mc", "simmc"}, mcEnv, m_dir.File("mc.out")));
  ASSERT_TRUE(WaitFor([&] { return tolva_test::FileExists(mcReady); }, 20000)) << Contents(m_dir.File("mc.out"));
  const std::string out = m_dir.File("stockhost.out");
  tolva_test::ChildProcess p;
  ASSERT_TRUE(StartStockhost(p, out)) << Contents(out);
  const std::string keys = m_dir.File("keys/tolva.key");
  const std::string token = tolva_test::BinaryPath("tolva-token");
  // The viewer manages the NEs it queries: the eight PTN routers and the
  // first ADM (described queries show a user the rows of its NEs only).
  std::vector<std::vector<std::string>> steps = {{"add-user", "viewer"}, {"add-device", "viewer", "3145729"}};
  for (int ne = 3145985; ne <= 3145992; ++ne) steps.push_back({"add-device", "viewer", std::to_string(ne)});
  steps.push_back({"issue", "viewer", "--ip", "127.0.0.1"});
  for (const std::vector<std::string>& a : steps) {
    std::vector<std::string> argv = {token, "--key-file", keys, "--conf", m_conf};
    argv.insert(argv.end(), a.begin(), a.end());
    ASSERT_EQ(0, tool(argv, {}, o)) << o;
  }
  tolva_test::WriteFile(m_dir.File("token"), o.substr(0, o.find('\n')));
  const std::vector<std::string> callEnv = {"APP_CONF_FILE=" + m_conf, "APP_ROOT=" + m_root};
  auto query = [&](const std::string& code, int window, const std::string& filters, const std::string& sort,
                   std::string& answer, bool withToken = true) {
    std::string tables = R"({"name": "queryCommon", "schema": [{"name": "iWndID", "type": 2},
        {"name": "iStartRow", "type": 2}, {"name": "iRowCount", "type": 2}],
        "rows": [[{"iVal": )" +
                         std::to_string(window) + R"(}, {"iVal": -1}, {"iVal": 5}]]})";
    if (!filters.empty()) tables += ", " + filters;
    if (!sort.empty())
      tables += R"(, {"name": "sort", "schema": [{"name": "strFild", "type": 4}, {"name": "iOrder", "type": 2}],
                  "rows": [[{"sVal": ")" +
                sort + R"("}, {"iVal": 2}]]})";
    std::vector<std::string> argv = {tolva_test::BinaryPath("tolva-call")};
    if (withToken) argv.insert(argv.end(), {"--token-file", m_dir.File("token")});
    argv.insert(argv.end(), {"3023", code, "Plinth::AsnCommonRequest", R"({"userID": 0, "tables": [)" + tables + "]}",
                             "Plinth::AsnCommonResponse"});
    return tool(argv, callEnv, answer);
  };
  auto nameFilter = [](const std::string& name) {
    return R"({"name": "filter", "schema": [{"name": "strName", "type": 4}], "rows": [[{"sVal": ")" + name + R"("}]]})";
  };
  // The first screen of the PTN NEs by name: five of the eight, in order.
  ASSERT_EQ(0, query("12700", 1, nameFilter("PTN"), "neName", o)) << o << Contents(out);
  EXPECT_NE(std::string::npos, o.find("\"retCode\" : 0")) << o;
  EXPECT_NE(std::string::npos, o.find("queryRet")) << o;
  for (const char* n : {"PTN-Kelso", "PTN-Linton", "PTN-Marlow", "PTN-Newby", "PTN-Oakham"})
    EXPECT_NE(std::string::npos, o.find(n)) << n << "\n" << o;
  EXPECT_EQ(std::string::npos, o.find("PTN-Penrith")) << o;
  EXPECT_EQ(std::string::npos, o.find("ADM-")) << o;
  EXPECT_LT(o.find("PTN-Kelso"), o.find("PTN-Oakham")) << o;
  // Quotes in the filter stay inside one literal.
  ASSERT_EQ(0, query("12700", 2, nameFilter("x' or '1'='1"), "", o)) << o;
  EXPECT_NE(std::string::npos, o.find("\"retCode\" : 0")) << o;
  EXPECT_EQ(std::string::npos, o.find("ADM-")) << o;
  EXPECT_EQ(std::string::npos, o.find("PTN-")) << o;
  // A sort on no column: the database's refusal, not an empty page.
  query("12700", 3, nameFilter("PTN"), "noSuchColumn", o);
  EXPECT_EQ(std::string::npos, o.find("\"retCode\" : 0")) << o;
  EXPECT_EQ(std::string::npos, o.find("PTN-")) << o;
  // The second query of a description with numbered queries: one NE's boards.
  const std::string neFilter =
      R"({"name": "filter", "schema": [{"name": "iNeID", "type": 2}], "rows": [[{"iVal": 3145729}]]})";
  const std::string common1 = R"({"name": "queryCommon", "schema": [{"name": "iWndID", "type": 2},
      {"name": "iStartRow", "type": 2}, {"name": "iRowCount", "type": 2}, {"name": "iIndexNo", "type": 2}],
      "rows": [[{"iVal": 4}, {"iVal": -1}, {"iVal": 10}, {"iVal": 1}]]})";
  ASSERT_EQ(0, tool({tolva_test::BinaryPath("tolva-call"), "--token-file", m_dir.File("token"), "3023", "12702",
                     "Plinth::AsnCommonRequest", R"({"userID": 0, "tables": [)" + common1 + ", " + neFilter + "]}",
                     "Plinth::AsnCommonResponse"},
                    callEnv, o))
      << o;
  EXPECT_NE(std::string::npos, o.find("SL16")) << o;
  EXPECT_NE(std::string::npos, o.find("PQ1")) << o;
  // Without a token nothing is queried.
  query("12700", 5, nameFilter("PTN"), "", o, false);
  EXPECT_EQ(std::string::npos, o.find("PTN-")) << o;
  p.Signal(SIGTERM);
  EXPECT_EQ(255, p.Wait(10000)) << Contents(out);
  mc.Signal(SIGTERM);
  mc.Wait(10000);
}

TEST_P(StockhostProcess, CreatesAFibreForTolvaCall) {
  // The tables and the sample network, as scripts/run makes them.
  MakeTables(true);
  if (HasFatalFailure()) return;
  std::string output;
  const std::string out = m_dir.File("stockhost.out");
  tolva_test::ChildProcess p;
  ASSERT_TRUE(StartStockhost(p, out)) << Contents(out);
  // The fibre list command answers in packages addressed to the caller's
  // task: one package for one fibre, with the fibre's result under its fake
  // id (no NE manager runs here to name the boards, so it is refused).
  const std::string request = R"({"missionID": 9, "creatFiberReqList": [{"userID": 1, "parentSubmapIDLeft": "",
      "parentSubmapIDRight": "", "parentViewID": "", "tLinkType": "", "tLeftPointType": 0, "tRightPointType": 0,
      "operateOn": 1, "fiber": {"id": 77, "name": "F77", "type": 310, "dir": 1, "stmLevel": -1,
      "src": {"neID": 3145729, "boardID": 5, "portID": 1}, "dst": {"neID": 3145730, "boardID": 5, "portID": 1}}}]})";
  // A user allowed every command on both NEs, with a token (a name of its
  // own: on PostgreSQL the tests share one database).
  for (const std::vector<std::string>& a :
       std::vector<std::vector<std::string>>{{"add-user", "fibremaker"},
                                             {"grant", "fibremaker", "-1", "-1", "-1", "-1"},
                                             {"add-device", "fibremaker", "3145729"},
                                             {"add-device", "fibremaker", "3145730"},
                                             {"issue", "fibremaker", "--ip", "127.0.0.1"}})
    ASSERT_EQ(0, Token(a, output)) << output;
  tolva_test::WriteFile(m_dir.File("token"), output.substr(0, output.find('\n')));
  const std::vector<std::string> callEnv = {"APP_CONF_FILE=" + m_conf, "APP_ROOT=" + m_root};
  ASSERT_EQ(0, tolva_test::RunToEnd(
                   {tolva_test::BinaryPath("tolva-call"), "--token-file", m_dir.File("token"), "--tm", "8", "--answers",
                    "1", "3023", "11534909", "AsnCreateFibersReq", request, "AsnCreateFibersRsp"},
                   callEnv, m_dir.File("call.out"), 60000, output))
      << output << Contents(out);
  EXPECT_NE(std::string::npos, output.find("\"totalPackage\" : 1")) << output;
  EXPECT_NE(std::string::npos, output.find("\"fakeID\" : 77")) << output;
  EXPECT_NE(std::string::npos, output.find("\"errCode\" : 0")) << output;
  p.Signal(SIGTERM);
  EXPECT_EQ(255, p.Wait(10000)) << Contents(out);
}

// The peers configured from the sample network by scripts/sample-standins,
// as scripts/run starts them: the resource service over HTTPS (the ports as
// its LTP objects), the NE manager naming the boards, and the management
// centre naming the NE manager as owner of every NE: the centre process with
// the NE manager centre, the owners recorded in its IS service's tables by
// tolva-neamload, or the centre stand-in from its table file. A user with a
// token creates a link over restconf and a fibre through tolva-call between
// free ports of the sample network; the fibre query command reads both back.
// Without a token the link is refused.
void StockhostProcess::CreateLinksBetweenSamplePorts(Centre centre) {
  const std::string src = std::getenv("TOLVA_SOURCE_DIR");
  const std::string sample = m_root + "etc/sample/sample-network.json";
  const std::string standins = src + "/scripts/sample-standins";
  std::vector<std::unique_ptr<tolva_test::ChildProcess>> peers;
  auto stopPeers = [&] {
    for (auto it = peers.rbegin(); it != peers.rend(); ++it) {
      (*it)->Signal(SIGTERM);
      (*it)->Wait(10000);
    }
    peers.clear();
  };
  struct Guard {
    std::function<void()> f;
    ~Guard() { f(); }
  } guard{stopPeers};
  int runs = 0;
  auto tool = [&](const std::vector<std::string>& args, const std::vector<std::string>& env, std::string& output) {
    return tolva_test::RunToEnd(args, env, m_dir.File("s-" + std::to_string(++runs) + ".out"), 60000, output);
  };
  auto start = [&](const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out) {
    peers.emplace_back(new tolva_test::ChildProcess());
    return peers.back()->Start(argv, env, out);
  };
  std::string o;
  ASSERT_EQ(0,
            tool({tolva_test::BinaryPath("tolva-dbinit"), "--conf", m_conf, "--sql", tolva_test::LibraryDir() + "/sql"},
                 Env(), o))
      << o;
  ASSERT_EQ(0, tool({tolva_test::BinaryPath("tolva-invload"), "--if-empty", sample}, Env(), o)) << o;

  // The resource service with a certificate of its own, and its ports.
  const std::string cert = m_dir.File("ir-cert.pem"), key = m_dir.File("ir-key.pem");
  ASSERT_EQ(0, tool({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
                     "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                    {}, o))
      << o;
  const int irPort = tolva_test::FreePort();
  ASSERT_TRUE(start({tolva_test::BinaryPath("tolva-sim-ir"), "--port", std::to_string(irPort), "--network", sample,
                     "--cert", cert, "--key", key},
                    {}, m_dir.File("ir.out")));
  ASSERT_TRUE(tolva_test::WaitForPort(irPort, 10000)) << Contents(m_dir.File("ir.out"));
  ASSERT_EQ(0, tool({standins, "ltps", sample}, {}, o)) << o;
  tolva_test::WriteFile(m_dir.File("ltps.json"), o);
  ASSERT_EQ(0, tool({"curl", "-sf", "--cacert", cert, "-X", "PUT", "--data-binary", "@" + m_dir.File("ltps.json"),
                     "https://127.0.0.1:" + std::to_string(irPort) + "/sim/resources/FixedNetworkLTP"},
                    {}, o))
      << o;

  // The NE manager, then the centre naming it as owner.
  ASSERT_EQ(0, tool({standins, "boards", sample}, {}, o)) << o;
  tolva_test::WriteFile(m_dir.File("nemgr.json"), o);
  const std::string lib = "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir();
  ASSERT_TRUE(
      start({tolva_test::BinaryPath("tolva-launch"), "--name", "nemgr", "nemgrpeer"},
            {"APP_CONF_FILE=" + m_conf, "APP_ROOT=" + m_root, "NEMGRPEER_PROC=2301",
             "NEMGRPEER_SCRIPT=" + m_dir.File("nemgr.json"), "NEMGRPEER_READY=" + m_dir.File("nemgr.ready"), lib},
            m_dir.File("nemgr.out")));
  ASSERT_TRUE(WaitFor([&] { return tolva_test::FileExists(m_dir.File("nemgr.ready")); }, 20000))
      << Contents(m_dir.File("nemgr.out"));
  std::string handle = Contents(m_dir.File("nemgr.ready"));
  handle = handle.substr(0, handle.find('\n'));
  if (centre == Centre::kStandIn) {
    ASSERT_EQ(0, tool({standins, "owners", sample, "2301", handle}, {}, o)) << o;
    tolva_test::WriteFile(m_dir.File("mc-tables.json"), o);
    ASSERT_TRUE(start({tolva_test::BinaryPath("tolva-launch"), "--name", "mc", "simmc"},
                      {"APP_CONF_FILE=" + m_conf, "APP_ROOT=" + m_root, "SIMMC_TABLES=" + m_dir.File("mc-tables.json"),
                       "SIMMC_READY=" + m_dir.File("mc.ready"), lib},
                      m_dir.File("mc.out")));
  } else {
    ASSERT_EQ(0, tool({standins, "neam", sample, "2301", handle}, {}, o)) << o;
    tolva_test::WriteFile(m_dir.File("neam.json"), o);
    ASSERT_EQ(0, tool({tolva_test::BinaryPath("tolva-neamload"), "--conf", m_conf, m_dir.File("neam.json")}, Env(), o))
        << o;
    // The centre on a web port of its own (its IS service is reached there).
    const std::string mcConf = m_dir.File("mc-deploy.json");
    ASSERT_EQ("", tolva_test::WriteDbDeployFile(mcConf, GetParam(), m_root + "var/db",
                                                R"("defaultDatabase": "MCDB", "nats": { "url": ")" + m_nats->Url() +
                                                    R"(" }, "web": { "bind": "127.0.0.1", "port": )" +
                                                    std::to_string(tolva_test::FreePort()) + " }"));
    std::vector<std::string> env = Env();
    env.push_back("APP_CONF_FILE=" + mcConf);  // the later one holds
    env.push_back("MCENTER_READY=" + m_dir.File("mc.ready"));
    ASSERT_TRUE(
        start({tolva_test::BinaryPath("tolva-launch"), "--name", "mcenter", "mcenter"}, env, m_dir.File("mc.out")));
  }
  ASSERT_TRUE(WaitFor([&] { return tolva_test::FileExists(m_dir.File("mc.ready")); }, 90000))
      << Contents(m_dir.File("mc.out"));

  // The inventory process trusting the resource service's certificate.
  const int web = tolva_test::FreePort();
  ASSERT_EQ("", tolva_test::WriteDbDeployFile(
                    m_conf, GetParam(), m_root + "var/db",
                    R"("defaultDatabase": "MCDB", "nats": { "url": ")" + m_nats->Url() +
                        R"(" }, "web": { "bind": "127.0.0.1", "port": )" + std::to_string(web) +
                        R"( }, "processes": { "stockhost": { "IR": { "ip": "127.0.0.1", "port": )" +
                        std::to_string(irPort) + R"( } } }, "siteledger": { "irTrustFile": ")" + cert + "\" }"));
  const std::string out = m_dir.File("stockhost.out");
  ASSERT_TRUE(StartNeManagement()) << Contents(m_dir.File("nemgmt.out"));
  ASSERT_TRUE(start({tolva_test::BinaryPath("tolva-launch"), "stockhost"}, Env(), out));
  const std::string links = "http://127.0.0.1:" + std::to_string(web) + "/restconf/v1/";
  auto curl = [&](const std::string& path, const std::string& body, const std::string& tokenFile, std::string& answer) {
    tolva_test::WriteFile(m_dir.File("curl-in.json"), body);
    std::vector<std::string> argv = {"curl",       "-s", "-o", m_dir.File("curl-out.json"),     "-w", "%{http_code}",
                                     "--max-time", "60", "-H", "Content-Type: application/json"};
    if (!tokenFile.empty()) argv.insert(argv.end(), {"-H", "x-user-token: " + Contents(tokenFile)});
    if (!body.empty()) argv.insert(argv.end(), {"-X", "POST", "--data-binary", "@" + m_dir.File("curl-in.json")});
    argv.push_back(links + path);
    std::string status;
    tool(argv, {}, status);
    answer = Contents(m_dir.File("curl-out.json"));
    return std::atoi(status.c_str());
  };
  ASSERT_TRUE(
      WaitFor([&] { return Contents(out).find("stockhost: process 3023 running") != std::string::npos; }, 60000))
      << Contents(out);
  // The link resources are registered by a start-up timer of their module.
  ASSERT_TRUE(WaitFor([&] { return curl("data/vornak-zpv-resource-links:links", "", "", o) == 405; }, 20000))
      << Contents(out);

  // Four ADMs of the sample (the first four for the stand-in, the next four
  // for the centre: on PostgreSQL both cases share one database), a user
  // allowed on them, with a token.
  const uint64_t first = centre == Centre::kStandIn ? 3145729 : 3145733;
  const std::string ne[4] = {std::to_string(first), std::to_string(first + 1), std::to_string(first + 2),
                             std::to_string(first + 3)};
  const std::string user = centre == Centre::kStandIn ? "operator" : "mcoperator";
  const std::string linkName = "ne" + ne[0] + "-ne" + ne[1] + "-2", fibreName = "ne" + ne[2] + "-ne" + ne[3] + "-2";
  const std::string keys = m_dir.File("keys/tolva.key");
  for (const std::vector<std::string>& a :
       std::vector<std::vector<std::string>>{{"add-user", user},
                                             {"grant", user, "-1", "-1", "-1", "-1"},
                                             {"add-device", user, ne[0]},
                                             {"add-device", user, ne[1]},
                                             {"add-device", user, ne[2]},
                                             {"add-device", user, ne[3]},
                                             {"issue", user, "--ip", "127.0.0.1"}}) {
    std::vector<std::string> argv = {tolva_test::BinaryPath("tolva-token"), "--key-file", keys, "--conf", m_conf};
    argv.insert(argv.end(), a.begin(), a.end());
    ASSERT_EQ(0, tool(argv, {}, o)) << o;
  }
  tolva_test::WriteFile(m_dir.File("token"), o.substr(0, o.find('\n')));

  // Port 2 of the first ADM's slot 1 to port 2 of the second's slot 2 (the
  // sample's ring uses the first ports).
  ASSERT_EQ(0, tool({standins, "resid", ne[0], "1", "2"}, {}, o)) << o;
  const std::string a = o.substr(0, o.find('\n'));
  ASSERT_EQ(0, tool({standins, "resid", ne[1], "2", "2"}, {}, o)) << o;
  const std::string z = o.substr(0, o.find('\n'));
  const std::string create = "operations/vornak-zpv-resource-links:links/action/batch-create-links";
  const std::string body = R"({"input": {"created-links": [{"name": ")" + linkName + R"(", "type": "Fiber",
      "a-end-ltp-id": ")" + a +
                           R"(", "z-end-ltp-id": ")" + z + R"(", "direction": "bidirectional"}]}})";
  EXPECT_EQ(401, curl(create, body, "", o)) << o;
  ASSERT_EQ(200, curl(create, body, m_dir.File("token"), o)) << o << Contents(out);
  EXPECT_NE(std::string::npos, o.find("\"ret-code\" : 0")) << o;
  EXPECT_NE(std::string::npos, o.find("\"failure-links\" : []")) << o;
  EXPECT_NE(std::string::npos, o.find("\"name\" : \"" + linkName + "\"")) << o;

  // A fibre from the third ADM's slot 1 port 2 to the fourth's slot 2 port 2,
  // the ports named as the inventory names them.
  const std::vector<std::string> callEnv = {"APP_CONF_FILE=" + m_conf, "APP_ROOT=" + m_root};
  const std::string request = R"({"missionID": 11, "creatFiberReqList": [{"userID": 1, "parentSubmapIDLeft": "",
      "parentSubmapIDRight": "", "parentViewID": "", "tLinkType": "", "tLeftPointType": 0, "tRightPointType": 0,
      "operateOn": 1, "fiber": {"id": 78, "name": ")" +
                              fibreName + R"(", "type": 310, "dir": 1, "stmLevel": -1,
      "src": {"neID": )" + ne[2] +
                              R"(, "boardID": 1, "portID": 2, "cliName": "STM162"},
      "dst": {"neID": )" + ne[3] +
                              R"(, "boardID": 2, "portID": 2, "cliName": "STM162"}}}]})";
  const std::string call = tolva_test::BinaryPath("tolva-call");
  ASSERT_EQ(0, tool({call, "--token-file", m_dir.File("token"), "--tm", "8", "--answers", "1", "3023", "11534909",
                     "AsnCreateFibersReq", request, "AsnCreateFibersRsp"},
                    callEnv, o))
      << o << Contents(out);
  EXPECT_NE(std::string::npos, o.find("\"fakeID\" : 78")) << o;
  EXPECT_NE(std::string::npos, o.find("\"errCode\" : 0")) << o;
  EXPECT_NE(std::string::npos, o.find("\"isSuccess\" : true")) << o;  // the fibre's own result

  // Both read back by the query of every fibre.
  ASSERT_EQ(0, tool({call, "--token-file", m_dir.File("token"), "--tm", "8", "3023", "2621499",
                     "qinventoryfiber::AsnNetGetAllFiberInfoReq", R"({"userID": 1})",
                     "qinventoryfiber::AsnNetGetAllFiberInfoRsp"},
                    callEnv, o))
      << o << Contents(out);
  for (const std::string& name : {linkName, fibreName}) EXPECT_NE(std::string::npos, o.find(name)) << o;
  stopPeers();
}

TEST_P(StockhostProcess, CreatesLinksBetweenSamplePortsWithTheCentreStandIn) {
  CreateLinksBetweenSamplePorts(Centre::kStandIn);
}

TEST_P(StockhostProcess, CreatesLinksBetweenSamplePortsWithTheManagementCentre) {
  CreateLinksBetweenSamplePorts(Centre::kManagementCentre);
}

TEST_P(StockhostProcess, AMissingListedModuleEndsStartUp) {
  // An install of its own without libprojectalarm.so.
  const std::string inst = m_dir.Path() + "/copy";
  ASSERT_EQ(
      0, std::system(("mkdir -p '" + inst + "/bin' '" + inst + "/lib' && cp '" +
                      tolva_test::BinaryPath("tolva-launch") + "' '" + inst + "/bin/' && cp -a '" +
                      tolva_test::LibraryDir() + "/.' '" + inst + "/lib/' && rm '" + inst + "/lib/libprojectalarm.so'")
                         .c_str()));
  std::vector<std::string> env = Env();
  // The copy's libraries before those the build tree's run paths name.
  env.push_back("TOLVA_MODULE_PATH=" + inst + "/lib");
  env.push_back("LD_LIBRARY_PATH=" + inst + "/lib");
  const std::string out = m_dir.File("missing.out");
  tolva_test::ChildProcess p;
  ASSERT_TRUE(p.Start({inst + "/bin/tolva-launch", "stockhost"}, env, out));
  const int status = p.Wait(60000);
  EXPECT_EQ(255, status) << Contents(out);
  EXPECT_NE(std::string::npos, Contents(out).find("LoadModule has error:Module name is:projectalarm failed!"))
      << Contents(out);
  EXPECT_EQ("", Contents(m_dir.File("probe.txt")));  // no plug-in after the failure
}

// SIGTERM once, several times over on a loaded machine (busy loops beside
// it): each time the process ends with status 255 within 10 s, past its
// "stopped" line; the test waits on its exit.
TEST_P(StockhostProcess, EndsSoonAfterOneSigtermUnderLoad) {
  MakeTables(false);
  if (HasFatalFailure()) return;
  std::vector<std::unique_ptr<tolva_test::ChildProcess>> load;
  for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency() / 3); ++i) {
    load.emplace_back(new tolva_test::ChildProcess());
    ASSERT_TRUE(load.back()->Start({"sh", "-c", "while :; do :; done"}));
  }
  for (int run = 1; run <= 4; ++run) {
    const std::string out = m_dir.File("stop-" + std::to_string(run) + ".out");
    tolva_test::ChildProcess p;
    ASSERT_TRUE(StartStockhost(p, out)) << Contents(out);
    p.Signal(SIGTERM);
    EXPECT_EQ(255, p.Wait(10000)) << "run " << run << "\n" << Contents(out);
    EXPECT_NE(std::string::npos, Contents(out).find("stockhost: stopped")) << Contents(out);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, StockhostProcess, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
