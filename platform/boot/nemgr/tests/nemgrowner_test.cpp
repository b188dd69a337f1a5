// The NE-manager process answering the NE owner's optical-power, ONE and
// port-detail commands by Qx exchanges with NEs of the Qx NE simulator: the
// values come from the NEs' state in the simulator's scenario, an NE whose
// GNE is not connected answers 0x10000010 in each answer's error place, and
// a user's token is refused. GNEs added while the process runs are
// connected (by command 4025104 at once, by another process's write to the
// table at the next reading of the table), deleted ones are closed and
// their NEs answer as NEs that cannot be reached.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "AsnType.h"
#include "DbTestEnv.h"
#include "NeSim.h"
#include "NemgrModule.h"
#include "NemgrProcessTest.h"
#include "NemgrServerCall.h"
#include "NemgrTestSupport.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kGne = 0x00090001, kNe = 0x00090002;
// GNE 10-1 is stored while the process runs; GNE 11-1 is another
// process's, written to the table while the process runs.
constexpr uint32_t kGne2 = 0x000A0001, kNe2 = 0x000A0002, kGne3 = 0x000B0001, kNe3 = 0x000B0002;
constexpr long long kNeDown = 0x10000010;
constexpr uint16_t kClient = 9412;

// A path of a JSON value ("a.b.0.c").
Json::Value At(const Json::Value& v, const std::string& path) {
  Json::Value cur = v;
  std::istringstream in(path);
  for (std::string part; std::getline(in, part, '.');) {
    if (!part.empty() && isdigit(static_cast<unsigned char>(part[0])))
      cur = cur.isArray() ? cur[static_cast<Json::ArrayIndex>(std::stoi(part))] : Json::Value();
    else
      cur = cur.isObject() ? cur[part] : Json::Value();
  }
  return cur;
}

std::string Compact(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

class NemgrOwner : public nemgr_test::ProcessTest {
 protected:
  NemgrOwner() : ProcessTest(kClient) {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WriteDeploy());
    // The package tree installed (the module's command table with it).
    ASSERT_EQ(0, system(("mkdir -p '" + dir.Path() + "/log' && cp -r '" + tolva_test::SourceDir() + "/package/.' '" +
                         dir.Path() + "'")
                            .c_str()));
    // The GNE table is read again every 5 seconds.
    std::ofstream(dir.Path() + "/etc/conf/nemgr.cfg", std::ios::app) << "nGneReloadInterval = 5\n";

    // Three GNEs, one NE behind each, with the same state; a board in slot
    // 1 (of ONE 77) and one in slot 3 of shelf 2.
    const std::string state =
        R"({"name": "Arden", "one": 77,
            "boards": [{"slot": 1, "shelf": -1, "type": 21, "name": "SL16"},
                       {"slot": 3, "shelf": 2, "type": 22, "name": "EGT2", "one": 78}],
            "noPower": ["3-2"],
            "power": {"1-1": {"inPower": -1250, "stdInPow": -1000, "outPower": 150, "stdOutPower": 200}},
            "powerDefault": {"inPower": -3000, "outPower": -100},
            "portNames": {"1-1": "IN/OUT"},
            "portDetails": {"port=GE1": {"name": "GE1", "type": 5, "level": 8, "speed": "1000M"}}})";
    ASSERT_NO_FATAL_FAILURE(StartSim(
        "tolva-sim-ne-qx",
        R"({"gnes": [{"id": "9-1", "address": "127.0.9.1", "port": 0, "nes": ["9-2"], "state": {"9-2": )" + state +
            R"(}}, {"id": "10-1", "address": "127.0.10.1", "port": 0, "nes": ["10-2"], "state": {"10-2": )" + state +
            R"(}}, {"id": "11-1", "address": "127.0.11.1", "port": 0, "nes": ["11-2"], "state": {"11-2": )" + state +
            "}}]}"));

    // GNE 9-1 is in the table at the start; the NEs of all three are.
    ASSERT_NO_FATAL_FAILURE(OpenTables());
    ASSERT_EQ(0, nemgr::AddGne(Gne(kGne)));
    for (uint32_t id : {kGne, kNe, kGne2, kNe2, kGne3, kNe3}) {
      NemgrNe ne;
      ne.neId = id;
      ne.tid = "NE-" + std::to_string(id);
      ne.logicId = id;
      ne.devType = 61;
      ne.protocolType = 3;
      ne.version = 0x05240000;
      ne.gneId = (id & 0xFFFF0000u) | 1u;
      ne.login = true;
      ASSERT_EQ(0, nemgr::AddNe(ne));
    }
  }
  NemgrGne Gne(uint32_t id) const {
    const std::string name = std::to_string(id >> 16) + "-1";
    return GneRow(id, "127.0." + std::to_string(id >> 16) + ".1", tolva_test::JsonNumber(simReady, name), 1);
  }

  bool WaitLog(const std::string& what) { return ProcessTest::WaitLog(what, 1, 1500); }

  // A command sent as a server process of the install: tolva-call's JSON.
  Json::Value Call(unsigned long code, const std::string& reqClass, const std::string& json,
                   const std::string& rspClass) {
    if (!clientUp) {
      for (const char* lib : {"libasn_qinventoryport.so", "libasn_qinventoryfiber.so", "libasn_qsdhone.so",
                              "libasn_qinvinterfaceop.so"})
        EXPECT_NE(nullptr, dlopen((tolva_test::LibraryDir() + "/" + lib).c_str(), RTLD_NOW | RTLD_GLOBAL)) << lib;
      EXPECT_NO_FATAL_FAILURE(JoinTransport());
    }
    const std::string out = nemgr_test::SendAsServer(4025, code, reqClass, json, rspClass, 40);
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string errs;
    std::istringstream in(out);
    EXPECT_TRUE(Json::parseFromStream(b, in, &v, &errs)) << out;
    return v;
  }
};

// The owner's commands of one NE: request, and the places of the answer
// with their values when the NE answers, and the place of the error code
// when it cannot be reached.
struct OwnerCase {
  unsigned long code;
  const char* reqClass;
  const char* req;  // "NE" stands for the NE id
  const char* rspClass;
  std::vector<std::pair<std::string, std::string>> answered;  // path, compact JSON
  std::string downAt;                                         // path of the error code
};

std::string ForNe(const std::string& text, uint32_t ne) {
  std::string out = text;
  for (size_t at = out.find("NE"); at != std::string::npos; at = out.find("NE", at))
    out.replace(at, 2, std::to_string(ne));
  return out;
}

const std::vector<OwnerCase>& Cases() {
  static const std::vector<OwnerCase> cases = {
      {0xb00daa, "qinventoryport::QAsnGetPortOpticalPowerReq",
       R"({"userID": 0, "pathList": [{"oneID": 0, "neID": NE, "slotID": 1, "portID": 1, "pathID": 0},
                                     {"oneID": 0, "neID": NE, "slotID": 1, "portID": 2, "pathID": 0},
                                     {"oneID": 0, "neID": NE, "slotID": 3, "portID": 2, "pathID": 0}]})",
       "qinventoryport::QAsnGetPortOpticalPowerRsp",
       {{"result.isSuccess", "true"},
        {"portPowerInf.0.powerPara.inPower", "-1250"},
        {"portPowerInf.0.powerPara.stdInPow", "-1000"},
        {"portPowerInf.0.powerPara.outPower", "150"},
        {"portPowerInf.1.powerPara.inPower", "-3000"},
        {"portPowerInf.1.pathIndex.portID", "2"},
        {"portPowerInf.2", "null"}},
       "result.retCode"},
      {0xb00947, "qinventoryport::QAsnGetPortOpticalPowerReq",
       R"({"userID": 0, "pathList": [{"oneID": 0, "neID": NE, "slotID": 1, "portID": 1, "pathID": 0}]})",
       "qinventoryport::QAsnGetPortOpticalPowerRsp",
       {{"portPowerInf.0.powerPara.stdOutPower", "200"}},
       "result.retCode"},
      {0xb00da6, "qinventoryfiber::QAsnGetOptiPowerNameReq",
       R"({"nameType": "3", "portInfoList": [{"neID": NE, "slotID": 1, "portID": 1}, {"neID": NE, "slotID": 3, "portID": 4},
                                            {"neID": NE, "slotID": 9, "portID": 1}]})",
       "qinventoryfiber::QAsnGetOptiPowerNameRsp",
       {{"portsAndNames.0.name", "\"IN/OUT\""}, {"portsAndNames.1.name", "\"EGT2-4\""}, {"portsAndNames.2", "null"}},
       "result.result"},
      {0xb00da7, "qinventoryfiber::QAsnGetOptiPowerDisplayInfoReq",
       R"({"portInfoList": [{"neID": NE, "slotID": 3, "portID": 4}]})", "qinventoryfiber::QAsnGetOptiPowerDisplayInfoRsp",
       {{"resName.0.neName", "\"Arden\""},
        {"resName.0.slotName", "\"3-EGT2\""},
        {"resName.0.portName", "\"4(EGT2-4)\""},
        {"resName.0.shelfidName", "\"Shelf2\""}},
       "result.result"},
      {0xb00bb5, "qinventoryport::QAsnSetStdPowNewReq",
       R"({"portList": [{"pathIndex": {"oneID": 0, "neID": NE, "slotID": 3, "portID": 1, "pathID": 0},
                         "portDirection": 1, "stdPortPow": "-150"}]})",
       "qinventoryport::QAsnSetStdPowNewRsp",
       {{"errList.result", "0"}, {"portInfoList.0.stdPortPow", "\"-150\""}, {"portInfoList.0.portDirection", "1"}},
       "errList.result"},
      {0x128004B, "qsdhone::QAsnGetCPONEInfoReq",
       R"({"userID": 0, "cpOneInfoList": [{"oneID": 0, "neID": NE, "slotID": 1}, {"oneID": 0, "neID": NE, "slotID": 3},
                                        {"oneID": 0, "neID": NE, "slotID": 5}]})",
       "qsdhone::QAsnGetCPONEInfoRsp",
       {{"result.result", "0"}, {"cpOneInfoList.0.oneID", "77"}, {"cpOneInfoList.1.oneID", "78"},
        {"cpOneInfoList.2", "null"}},
       "result.errList.0.errCode"},
      {11535935, "qinvinterfaceop::QAsnGetPortDetailInfoReq",
       R"({"userID": 0, "operationType": 0, "filterTypeList": [], "filterAttrBit": 0, "ignoreNotStoreAttr": 1,
           "portIndexList": [{"strFDN": "port=GE1", "strMOC": "", "neID": NE}, {"strFDN": "port=GE9", "strMOC": "", "neID": NE}]})",
       "qinvinterfaceop::QAsnGetPortDetailInfoRsp",
       {{"result.isSuccess", "true"},
        {"portInfoList.0.name", "\"GE1\""},
        {"portInfoList.0.level", "8"},
        {"portInfoList.0.poSpeed", "\"1000M\""},
        {"portResult.0.portIndex.strFDN", "\"port=GE9\""},
        {"portResult.0.result.retCode", "1161822210"}},
       "result.retCode"},
  };
  return cases;
}

// Each command answered for an NE behind a connected GNE from the NE's
// state; the same commands for an NE whose GNE is not connected answer
// 0x10000010 where the answer has room for a code; a user is refused.
TEST_F(NemgrOwner, PowerOneAndPortDetailsComeFromTheNes) {
  StartProcess();
  ASSERT_TRUE(WaitLog("\"event\": \"nmid\", \"gne\": \"9-1\"")) << tolva_test::ReadFile(simLog);
  for (const OwnerCase& c : Cases()) {
    const Json::Value up = Call(c.code, c.reqClass, ForNe(c.req, kNe), c.rspClass);
    ASSERT_EQ(0, up["errorCode"].asInt()) << c.code << " " << Compact(up);
    for (const auto& want : c.answered)
      EXPECT_EQ(want.second, Compact(At(up["answer"], want.first))) << c.code << " " << want.first << "\n"
                                                                      << Compact(up);
    const Json::Value down = Call(c.code, c.reqClass, ForNe(c.req, kNe2), c.rspClass);
    ASSERT_EQ(0, down["errorCode"].asInt()) << c.code << " " << Compact(down);
    EXPECT_EQ(kNeDown, At(down["answer"], c.downAt).asInt64()) << c.code << " " << Compact(down);
  }
  // The standard power set is kept by the NE and read back.
  const Json::Value read = Call(0xb00daa, "qinventoryport::QAsnGetPortOpticalPowerReq",
                                ForNe(R"({"userID": 0, "pathList": [{"oneID": 0, "neID": NE, "slotID": 3, "portID": 1,
                                                                     "pathID": 0}]})",
                                      kNe),
                                "qinventoryport::QAsnGetPortOpticalPowerRsp");
  EXPECT_EQ(-150, At(read["answer"], "portPowerInf.0.powerPara.stdOutPower").asInt64()) << Compact(read);

  // A user's token: refused whatever the user holds.
  const std::string out = nemgr_test::OperatorCall(
      deploy, dir.Path(), 0xb00daa, "qinventoryport::QAsnGetPortOpticalPowerReq",
      ForNe(R"({"userID": 0, "pathList": [{"oneID": 0, "neID": NE, "slotID": 1, "portID": 1, "pathID": 0}]})", kNe),
      "qinventoryport::QAsnGetPortOpticalPowerRsp");
  EXPECT_NE(std::string::npos, out.find("1107316857")) << out;
}

// GNEs follow the table while the process runs: one stored with 4025104 is
// connected at once and its NE answers; one another process writes to the
// table is connected at the next reading; a deleted one is closed and its
// NE answers as one that cannot be reached.
TEST_F(NemgrOwner, GnesAddedAndDeletedWhileRunning) {
  StartProcess();
  ASSERT_TRUE(WaitLog("\"event\": \"nmid\", \"gne\": \"9-1\"")) << tolva_test::ReadFile(simLog);
  auto ones = [&](uint32_t ne) {
    return Call(0x128004B, "qsdhone::QAsnGetCPONEInfoReq",
                ForNe(R"({"userID": 0, "cpOneInfoList": [{"oneID": 0, "neID": NE, "slotID": 1}]})", ne),
                "qsdhone::QAsnGetCPONEInfoRsp")["answer"];
  };
  auto answers = [&](uint32_t ne) {
    Json::Value a;
    for (int i = 0; i < 100; ++i) {
      a = ones(ne);
      if (At(a, "cpOneInfoList.0.oneID").asInt64() == 77) return true;
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << ne << " " << Compact(a);
    return false;
  };
  EXPECT_EQ(kNeDown, At(ones(kNe2), "result.result").asInt64());

  // Stored with 4025104 by a user holding its right who manages the GNE;
  // one without the right is refused and nothing is stored.
  const NemgrGne g2 = Gne(kGne2);
  const std::string add = "{\"groupID\": 0, \"gneID\": " + std::to_string(kGne2) + ", \"address\": \"" + g2.address +
                          "\", \"port\": " + std::to_string(g2.port) + ", \"commuProtType\": 1}";
  const std::string refused =
      nemgr_test::OperatorCall(deploy, dir.Path(), 4025104, "nemgr_admin::AsnAddGneReq", add, "nemgr_admin::AsnNemgrResult");
  EXPECT_NE(std::string::npos, refused.find(std::to_string(nemgr::ERR_NOT_FROM_SERVER))) << refused;
  std::string o;
  ASSERT_EQ(0, nemgr_test::Token(deploy, {"add-user", "gneop"}, dir.File("t1.out"), o)) << o;
  ASSERT_EQ(0, nemgr_test::Token(deploy, {"grant", "gneop", "201", "332", "-1", "4025104"}, dir.File("t2.out"), o)) << o;
  ASSERT_EQ(0, nemgr_test::Token(deploy, {"grant", "gneop", "201", "332", "-1", "4025105"}, dir.File("t3.out"), o)) << o;
  ASSERT_EQ(0, nemgr_test::Token(deploy, {"add-device", "gneop", std::to_string(kGne2)}, dir.File("t4.out"), o)) << o;
  ASSERT_EQ(0, nemgr_test::Token(deploy, {"issue", "gneop"}, dir.File("t5.out"), o)) << o;
  std::string token;
  std::istringstream lines(o);
  for (std::string l; std::getline(lines, l);)
    if (l.compare(0, 4, "ZT1:") == 0) token = l;
  ASSERT_FALSE(token.empty()) << o;
  auto userCall = [&](unsigned long code, const std::string& req, const std::string& json) {
    std::string out;
    tolva_test::RunToEnd({tolva_test::BinaryPath("tolva-call"), "--timeout", "40", "4025", std::to_string(code), req,
                          json, "nemgr_admin::AsnNemgrResult"},
                         {"APP_CONF_FILE=" + deploy, "APP_ROOT=" + dir.Path(), "_APP_LOG_DIR=" + dir.Path() + "/log",
                          "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir(), "TOLVA_TOKEN=" + token},
                         dir.File("user-" + std::to_string(code) + ".out"), 60000, out);
    return out;
  };
  std::string out = userCall(4025104, "nemgr_admin::AsnAddGneReq", add);
  EXPECT_NE(std::string::npos, out.find("\"result\" : 0")) << out;
  ASSERT_TRUE(WaitLog("\"event\": \"nmid\", \"gne\": \"10-1\"")) << tolva_test::ReadFile(simLog);
  EXPECT_TRUE(answers(kNe2));

  // Written to the table by another process (this test process): connected
  // at the next reading of the table.
  EXPECT_EQ(kNeDown, At(ones(kNe3), "result.result").asInt64());
  ASSERT_EQ(0, nemgr::AddGne(Gne(kGne3)));
  ASSERT_TRUE(WaitLog("\"event\": \"nmid\", \"gne\": \"11-1\"")) << tolva_test::ReadFile(simLog);
  EXPECT_TRUE(answers(kNe3));

  // Deleted with 4025105: closed, its NE cannot be reached; the other's
  // deletion by another process is taken at the next reading.
  out = userCall(4025105, "nemgr_admin::AsnDeleteGneReq", "{\"groupID\": 0, \"gneID\": " + std::to_string(kGne2) + "}");
  EXPECT_NE(std::string::npos, out.find("\"result\" : 0")) << out;
  EXPECT_EQ(kNeDown, At(ones(kNe2), "result.result").asInt64());
  ASSERT_EQ(0, nemgr::DeleteGne(0, kGne3));
  Json::Value gone;
  for (int i = 0; i < 150; ++i) {
    gone = ones(kNe3);
    if (At(gone, "result.result").asInt64() == kNeDown) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(kNeDown, At(gone, "result.result").asInt64()) << Compact(gone);
  // GNE 9-1 was never touched: its NE answers throughout.
  EXPECT_EQ(77, At(ones(kNe), "cpOneInfoList.0.oneID").asInt64());
}

}  // namespace
