// Fibres between NEs the NE-manager process 4025 owns, on each back end of
// scripts/run: a link created over restconf between two ADMs behind a
// simulated Qx GNE is configured on both NEs over Qx, its parameters are
// read back from both NEs, its port's optical power support and its ports'
// optical power are asked of their NEs (the values the simulator's scenario
// gives), one deleted is taken off both, and the owner's commands are
// refused to users; the GNE deleted while 4025 runs leaves its NEs
// unreachable, added again it is connected and they answer; with the
// simulator stopped the NEs answer as NEs that cannot be reached do and a
// new link is refused with nothing stored.
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "JsonTestSupport.h"
#include "SystemRun.h"

namespace {

using system_test::Contents;
using system_test::Has;
using system_test::WaitFor;

// Two ADMs of the sample behind the Qx GNE ADM-Arden (48-1); their second
// ports are free.
const std::string kGlenby = "3145735", kHarlow = "3145736";
constexpr long long kNeDown = 0x10000010;
const std::string kLinks = "/restconf/v1/data/vornak-zpv-resource-links:links";
const std::string kActions = "/restconf/v1/operations/vornak-zpv-resource-links:links/action/";

using tolva_test::ParseJson;

class NemgrFibre : public system_test::RunTest {
 protected:
  std::string SimLog() const { return Contents(m_prefix + "/var/log/tolva-sim-ne-qx.jsonl"); }
  std::string NemgrLog() const { return Contents(m_prefix + "/var/log/nemgrboot.out"); }

  // The simulator's NE-state lines written since `from` (a size of its log)
  // for operation `op` on NE `ne`.
  size_t NeOps(size_t from, const std::string& op, const std::string& ne) const {
    const std::string log = SimLog();
    size_t n = 0;
    for (const std::string& line : tolva_test::SplitLines(log.size() > from ? log.substr(from) : ""))
      if (Has(line, "\"event\": \"ne-state\"") && Has(line, "\"op\": \"" + op + "\"") &&
          Has(line, "\"ne\": " + ne + ", \"op\""))
        ++n;
    return n;
  }

  std::string PortId(const std::string& ne, int slot, int port) {
    std::string o;
    EXPECT_EQ(0,
              Tool({m_source + "/scripts/sample-standins", "resid", ne, std::to_string(slot), std::to_string(port)}, o))
        << o;
    return o.substr(0, o.find('\n'));
  }

  // A link between (slot a, port 2) of Glenby and (slot z, port 2) of
  // Harlow over restconf: the HTTP status, the body in `body`.
  int CreateLink(const std::string& name, int a, int z, std::string& body) {
    const std::string create = R"({"input": {"created-links": [{"name": ")" + name +
                               R"(", "type": "Fiber", "a-end-ltp-id": ")" + PortId(kGlenby, a, 2) +
                               R"(", "z-end-ltp-id": ")" + PortId(kHarlow, z, 2) +
                               R"(", "direction": "bidirectional"}]}})";
    return Curl("stockhost", "http", "POST", kActions + "batch-create-links", create, m_token, body);
  }

  // A command of the fibre module as the user: its answer ("answer" member
  // of tolva-call's output), false when the call failed.
  bool AskFibres(const std::string& code, const std::string& req, const std::string& body, const std::string& rsp,
                 Json::Value& answer, std::string& raw) {
    const int status = Call(m_tokenFile, {"--tm", "8", "3023", code, req, body, rsp}, 60, raw);
    // Progress lines come before the answer.
    const size_t at = raw.find('{');
    Json::Value out;
    if (status != 0 || at == std::string::npos || !ParseJson(raw.substr(at), out) || out["errorCode"].asInt64() != 0)
      return false;
    answer = out["answer"];
    return true;
  }

  // The id of the fibre named `name` among the cached fibres, 0 when there
  // is none (-1 when they cannot be read).
  long long FibreId(const std::string& name, std::string& raw) {
    Json::Value answer;
    if (!AskFibres("2621481", "qinventoryfiber::QAsnGetFiberLinkInfoReq", R"({"userID": 0, "fiberIDList": []})",
                   "qinventoryfiber::QAsnGetFiberLinkInfoRsp", answer, raw))
      return -1;
    return Find(answer, name);
  }
  static long long Find(const Json::Value& v, const std::string& name) {
    if (v.isObject() && v["name"].isString() && v["name"].asString() == name && v["fiberPhyID"].isIntegral())
      return v["fiberPhyID"].asInt64();
    if (!v.isObject() && !v.isArray()) return 0;
    for (const Json::Value& m : v)
      if (const long long id = Find(m, name)) return id;
    return 0;
  }

  // The parameters of the fibre read from its NEs (11535453): the answer.
  bool ReadFromNes(long long id, Json::Value& answer, std::string& raw) {
    return AskFibres(
        "11535453", "asnfiber::AsnQueryFiberInfoFromNeReq",
        R"({"userID": 0, "missionID": 0, "fiberIdList": [)" + std::to_string(id) + R"(], "typeList": [1, 1, 1]})",
        "asnfiber::AsnQueryFiberInfoFromNeRsp", answer, raw);
  }

  // The optical power of the link's ports (in: Glenby slot 1 port 2, out:
  // Harlow slot 2 port 2) read over the fibre module's command 2105606.
  bool ReadPower(long long id, Json::Value& answer, std::string& raw) {
    auto port = [](const std::string& ne, int slot) {
      return R"({"neID": )" + ne + R"(, "neName": "", "slotID": )" + std::to_string(slot) +
             R"(, "cpType": 0, "cpTypeName": "", "portID": 2, "portName": "", "pathID": 0})";
    };
    return AskFibres("2105606", "asnfiber::AsnGetStdPowReq",
                     R"({"userID": 0, "missionID": 0, "reqType": 0, "portList": [{"fiberId": )" + std::to_string(id) +
                         R"(, "inPortInfo": )" + port(kGlenby, 1) + R"(, "stdInPow": 0, "outPortInfo": )" +
                         port(kHarlow, 2) +
                         R"(, "stdOutPow": 0, "maxWorkPow": 0, "minWorkPow": 0, "maxInPow": 0, "minInPow": 0,
                             "maxCFPInPow": 0, "minCFPInPow": 0, "maxOutPow": 0, "minOutPow": 0, "maxRefOutPow": 0,
                             "minRefOutPow": 0}]})",
                     "asnfiber::AsnGetStdPowNewRsp", answer, raw);
  }

  std::string m_tokenFile, m_token;
};

TEST_P(NemgrFibre, FibreBetweenQxNesReachesTheNesAndNothingHalfDoneWhenTheyAreDown) {
  Start();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Has(RunOutput(), "started NE-manager process 4025")) << RunOutput();
  ASSERT_NO_FATAL_FAILURE(WaitRunning({"stockhost", 3023}));
  const int qxSim = StartedPid("qx gateway NEs");
  ASSERT_GT(qxSim, 0) << RunOutput();
  // A user with the fibre commands' rights who manages both NEs.
  m_tokenFile = MakeUser("fibreop", {{"grant", "fibreop", "201", "16", "-1", "-1"},
                                     {"add-device", "fibreop", kGlenby},
                                     {"add-device", "fibreop", kHarlow}});
  ASSERT_FALSE(HasFailure());
  m_token = Contents(m_tokenFile);
  std::string body;
  ASSERT_TRUE(WaitFor([&] { return Curl("stockhost", "http", "GET", kLinks, "", "", body) == 405; }, 60000));

  // Created over restconf: configured on both NEs over Qx by their owner,
  // 4025, which the simulator's log shows.
  size_t mark = SimLog().size();
  ASSERT_EQ(200, CreateLink("qx-ne-link", 1, 2, body)) << body;
  EXPECT_TRUE(Has(body, "\"failure-links\" : []")) << body;
  std::string raw;
  const long long id = FibreId("qx-ne-link", raw);
  ASSERT_GT(id, 0) << raw;
  for (const std::string& ne : {kGlenby, kHarlow})
    EXPECT_EQ(1u, NeOps(mark, "create-fibre", ne)) << ne << "\n" << SimLog().substr(mark);

  // Each NE keeps it under its ends, as the simulator's control port tells.
  Json::Value ready;
  ASSERT_TRUE(ParseJson(Contents(m_prefix + "/var/run/standins/qx.ready"), ready));
  for (const std::string& ne : {kGlenby, kHarlow}) {
    std::string state;
    Tool({"python3", "-c",
          "import socket,sys;s=socket.create_connection(('127.0.0.1'," + ready["control"].asString() +
              "));s.sendall(b'{\"op\": \"state\", \"gne\": \"48-1\", \"ne\": " + ne +
              "}\\n');print(s.makefile().readline())"},
         state);
    EXPECT_TRUE(Has(state, "\"3145735--1-1-2>3145736--1-2-2\"")) << ne << " " << state;
  }

  // The owner's commands are the server processes': a user holding every
  // right is refused.
  const std::string all =
      MakeUser("fibreall", {{"grant", "fibreall", "-1", "-1", "-1", "-1"}, {"add-device", "fibreall", kGlenby}});
  const struct {
    const char* code;
    const char* req;
    const char* body;
    const char* rsp;
  } kOwnerCommands[] = {
      {"2171647", "qinventorycp::QAsnGetCPDomainInfoReq",
       R"({"userID": 0, "cpIndexList": [{"oneID": 0, "neID": 3145735, "slotID": 1}]})",
       "qinventorycp::QAsnGetCPDomainInfoRsp"},
      {"11535721", "qinventoryfiber::QAsnCreateFiberPostReq", R"({"userID": 0, "fiberInfoList": [], "needRsp": 1})",
       "qinventoryfiber::QAsnCreateFiberPostRsp"},
      {"11537120", "qinventoryfiber::QAsnGetFiberParaFromDevReq", R"({"userID": 0, "fiberInfoList": []})",
       "qinventoryfiber::QAsnGetFiberParaFromDevRsp"},
  };
  for (const auto& c : kOwnerCommands) {
    const std::string o = Ask(all, {"4025", c.code, c.req, c.body, c.rsp});
    EXPECT_TRUE(Has(o, "\"errorCode\" : 1107316857")) << c.code << " " << o;
  }

  // Its parameters read back from both NEs and taken over into the fibre.
  mark = SimLog().size();
  Json::Value answer;
  ASSERT_TRUE(ReadFromNes(id, answer, raw)) << raw;
  EXPECT_EQ(0, answer["result"]["result"].asInt64()) << raw;
  for (const std::string& ne : {kGlenby, kHarlow})
    EXPECT_EQ(1u, NeOps(mark, "get-fibre-params", ne)) << ne << "\n" << SimLog();
  ASSERT_TRUE(AskFibres("11534898", "asnfiber::AsnQuerySomeRangeFiberlistReq",
                        R"({"userID": 0, "fiberIdList": [)" + std::to_string(id) + "]}",
                        "asnfiber::AsnQuerySomeRangeFiberlistRsp", answer, raw))
      << raw;
  ASSERT_EQ(1u, answer["fiberList"].size()) << raw;
  EXPECT_DOUBLE_EQ(0.25, std::stod(answer["fiberList"][0]["wane"].asString())) << raw;
  EXPECT_DOUBLE_EQ(10.0, std::stod(answer["fiberList"][0]["length"].asString())) << raw;

  // Whether its source port measures optical power: asked of the NE.
  mark = SimLog().size();
  ASSERT_TRUE(AskFibres("11535556", "asnfiber::AsnGetOptiPowerSupportReq",
                        R"({"userID": 0, "fiberPortList": [{"fiberID": )" + std::to_string(id) +
                            R"(, "portInfo": {"neID": )" + kGlenby + R"(, "slotID": 1, "portID": 2}}]})",
                        "asnfiber::AsnGetOptiPowerSupportRsp", answer, raw))
      << raw;
  EXPECT_EQ(1u, answer["supportList"].size()) << raw;
  EXPECT_EQ(1u, NeOps(mark, "power-support", kGlenby)) << SimLog().substr(mark);

  // The optical power of its ports: each asked of its NE, the values of the
  // simulator's scenario.
  mark = SimLog().size();
  ASSERT_TRUE(ReadPower(id, answer, raw)) << raw;
  EXPECT_TRUE(answer["result"]["isSuccess"].asBool()) << raw;
  ASSERT_EQ(1u, answer["stdPowerList"].size()) << raw;
  EXPECT_EQ(-1250, answer["stdPowerList"][0]["inPow"].asInt64()) << raw;
  EXPECT_EQ(-1000, answer["stdPowerList"][0]["stdInPow"].asInt64()) << raw;
  EXPECT_EQ(150, answer["stdPowerList"][0]["outPow"].asInt64()) << raw;
  EXPECT_EQ(200, answer["stdPowerList"][0]["stdOutPow"].asInt64()) << raw;
  for (const std::string& ne : {kGlenby, kHarlow})
    EXPECT_EQ(1u, NeOps(mark, "power-values", ne)) << ne << "\n" << SimLog().substr(mark);

  // Their GNE deleted while 4025 runs, by a user holding the GNE commands'
  // rights who manages it: its NEs cannot be reached. Added again, it is
  // connected and they answer.
  const std::string gne = "3145729";  // 48-1
  const std::string gneOp = MakeUser("gneop", {{"grant", "gneop", "201", "332", "-1", "4025104"},
                                               {"grant", "gneop", "201", "332", "-1", "4025105"},
                                               {"add-device", "gneop", gne}});
  std::string o = Ask(gneOp, {"4025", "4025105", "nemgr_admin::AsnDeleteGneReq",
                              R"({"groupID": 0, "gneID": )" + gne + "}", "nemgr_admin::AsnNemgrResult"});
  EXPECT_TRUE(Has(o, "\"result\" : 0")) << o;
  ASSERT_TRUE(ReadPower(id, answer, raw)) << raw;
  EXPECT_FALSE(answer["result"]["isSuccess"].asBool()) << raw;
  EXPECT_EQ(kNeDown, answer["result"]["retCode"].asInt64()) << raw;
  o = Ask(gneOp, {"4025", "4025104", "nemgr_admin::AsnAddGneReq",
                  R"({"groupID": 0, "gneID": )" + gne + R"(, "address": "127.48.0.1", "port": )" +
                      ready["gnes"]["48-1"].asString() + R"(, "commuProtType": 1})",
                  "nemgr_admin::AsnNemgrResult"});
  EXPECT_TRUE(Has(o, "\"result\" : 0")) << o;
  EXPECT_TRUE(WaitFor(
      [&] {
        return ReadPower(id, answer, raw) && answer["stdPowerList"].size() == 1u &&
               answer["stdPowerList"][0]["inPow"].asInt64() == -1250;
      },
      30000))
      << raw;

  // A second link between the NEs, deleted over restconf: taken off both.
  ASSERT_EQ(200, CreateLink("qx-ne-link-gone", 2, 1, body)) << body;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(body, m, std::regex("\"res-id\" : \"([0-9a-fA-F-]{36})\""))) << body;
  const std::string resId = m[1];
  mark = SimLog().size();
  ASSERT_EQ(204, Curl("stockhost", "http", "DELETE", kLinks + "/" + resId, "", m_token, body)) << body;
  EXPECT_EQ(0, FibreId("qx-ne-link-gone", raw)) << raw;
  for (const std::string& ne : {kGlenby, kHarlow})
    EXPECT_EQ(1u, NeOps(mark, "delete-fibre", ne)) << ne << "\n" << SimLog().substr(mark);

  // The Qx simulator stopped: reading answers the NE-down code for both
  // ends, and a new link between the NEs is refused with nothing stored.
  const size_t logMark = NemgrLog().size();
  ASSERT_EQ(0, kill(qxSim, SIGKILL));
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string log = NemgrLog();
        return log.size() > logMark && Has(log.substr(logMark), "lost: its NEs wait");
      },
      30000))
      << NemgrLog();
  ASSERT_TRUE(ReadFromNes(id, answer, raw)) << raw;
  EXPECT_NE(0, answer["result"]["result"].asInt64()) << raw;
  ASSERT_LE(1u, answer["result"]["errList"].size()) << raw;
  for (const Json::Value& e : answer["result"]["errList"]) EXPECT_EQ(kNeDown, e["errCode"].asInt64()) << raw;
  const int status = CreateLink("qx-ne-link-down", 2, 1, body);
  EXPECT_TRUE(status != 200 || !Has(body, "\"failure-links\" : []")) << status << " " << body;
  EXPECT_TRUE(Has(body, std::to_string(kNeDown))) << body;
  EXPECT_EQ(0, FibreId("qx-ne-link-down", raw)) << raw;
  // The fibre made before is still there, whole.
  EXPECT_EQ(id, FibreId("qx-ne-link", raw)) << raw;
}

INSTANTIATE_TEST_SUITE_P(Backends, NemgrFibre, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
