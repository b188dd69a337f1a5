// The module in a 3022 process of its own (tolva-launch with the test boot
// library, task managers 1 and 10, "toolwell" for the reliable events) over a
// private NATS server, the management-centre database on SQLite or
// PostgreSQL, the topology stand-in (interfaces walked from a real snmpd) and
// an NE manager stand-in as the device-refresh service (process 48), the
// access-parameter template module beside it (command 13) and librdkafka's
// mock cluster for the inventory union's topic. The process runs on a manual
// clock that the test moves; commands and topic messages come from this test
// process, which also receives the module's events.
#include <gtest/gtest.h>
#include <json/json.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "DmfResChunnelParaDBOper.h"
#include "KafkaMock.h"
#include "LogTestSupport.h"
#include "OutlanderDeploy.h"
#include "OutlanderServiceInfo.h"
#include "RelaywickAlarmReport.h"
#include "ReliableEventHandler.h"
#include "ReliableEventParam.h"
#include "ReliableEventProxy.h"
#include "ResourceService.h"
#include "RestPeer.h"
#include "SysConfReader.h"
#include "TEAsnEventParam.h"
#include "TEEventHandlerEx.h"
#include "TEEventMgrEx.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "TetherlyFrame.h"
#include "ThirdNeDBAccess.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoSecErrors.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "ZetoTaskMgr.h"
#include "asnemsif.h"
#include "qcommon.h"
#include "qinventoryne.h"
#include "qinvinterfacemodel.h"
#include "qinvinterfaceop.h"
#include "serviceinfo.h"
#include "udao.h"

namespace {

constexpr uint16_t kSelf = 3312;
constexpr const char* kTerminal = "10.1.2.3";  // the client address of the tests' user tokens

bool WaitFor(const std::function<bool()>& f, int ms = 20000) {
  for (int i = 0; i < ms / 20; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return f();
}

// Debian's snmpd on a free loopback port, read-only community "tolvatest"
// limited to a view of the interface and IP groups.
struct Snmpd {
  tolva_test::ChildProcess proc;
  int port = 0;
  bool Start(const tolva_test::TempDir& dir) {
    port = tolva_test::FreePort();
    const std::string conf = dir.File("snmpd.conf");
    tolva_test::WriteFile(conf,
                          "view tolvaview included .1.3.6.1.2.1.2\n"
                          "view tolvaview included .1.3.6.1.2.1.4\n"
                          "rocommunity tolvatest 127.0.0.1 -V tolvaview\n");
    if (!proc.Start({"/usr/sbin/snmpd", "-f", "-C", "-c", conf, "-Lf", dir.File("snmpd.log"), "-I",
                     "-smux,mteTrigger,mteTriggerConf", "udp:127.0.0.1:" + std::to_string(port)},
                    {"SNMP_PERSISTENT_DIR=" + dir.Path(), "MIBS=", "MIBDIRS=/nonexistent"}, dir.File("snmpd.out")))
      return false;
    return WaitFor(
        [&] {
          std::string out;
          return tolva_test::RunToEnd({"snmpget", "-v2c", "-c", "tolvatest", "-m", "", "-t", "1", "-r", "0",
                                       "udp:127.0.0.1:" + std::to_string(port), ".1.3.6.1.2.1.2.1.0"},
                                      {}, dir.File("snmpget.out"), 5000, out) == 0;
        },
        15000);
  }
  ~Snmpd() {
    proc.Signal(SIGTERM);
    if (proc.Wait(5000) < 0) proc.Kill();
  }
};

// Reliable events of the management-centre database seen by this process.
class EventLog : public VUDO_util::ReliableEventHandler {
 public:
  int ProcessEvent(unsigned long eventId, unsigned long, VUDO_util::ReliableEventParam* param) override {
    std::lock_guard<std::mutex> l(m_mutex);
    if (eventId == 65668) {
      qinvinterfaceop::QAsnDeletePortInfoRpt r;
      if (param != nullptr && param->GetAsnEvent(r) == 0) m_deleted.push_back(r);
    }
    if (eventId == 2191370) {
      qinventoryne::QAsnDelNERpt r;
      if (param != nullptr && param->GetAsnEvent(r) == 0) m_delNe.push_back(r.neID.Value());
    }
    if (eventId == 2191377) {
      qinventoryne::QAsnSetNEInfoReq r;
      if (param != nullptr && param->GetAsnEvent(r) == 0) m_setNe.push_back(r);
    }
    return 0;
  }
  std::vector<long long> DeletedNes() {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_delNe;
  }
  std::vector<qinventoryne::QAsnSetNEInfoReq> ChangedNes() {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_setNe;
  }
  std::vector<qinvinterfaceop::QAsnDeletePortInfoRpt> Deleted() {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_deleted;
  }

 private:
  std::mutex m_mutex;
  std::vector<qinvinterfaceop::QAsnDeletePortInfoRpt> m_deleted;
  std::vector<long long> m_delNe;
  std::vector<qinventoryne::QAsnSetNEInfoReq> m_setNe;
};

// Events of the extended event manager sent to this process: port states
// (65669) and NE-deletion notices (2191368).
constexpr unsigned int kHandler = 200;
class ExEvents : public TEEventHandlerEx {
 public:
  ExEvents() : TEEventHandlerEx(kHandler) {}
  int ReceiveEvent(unsigned int eventId, unsigned long, TEAsnEventParam* param) override {
    std::lock_guard<std::mutex> l(Mutex());
    if (eventId == 65669) {
      qinvinterfaceop::QAsnPortStatusChgRpt r;
      if (param != nullptr && param->GetAsnEvent(r) == 0) States().push_back(r);
    }
    if (eventId == 2191368) {
      asn_frame::AsnDevIDListOfNEMgr r;
      if (param != nullptr && param->GetAsnEvent(r) == 0)
        for (unsigned long i = 0; i < r.devIDList.Count(); ++i) Notices().push_back(r.devIDList.At(i)->Value());
    }
    return 0;
  }
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<qinvinterfaceop::QAsnPortStatusChgRpt>& States() {
    static std::vector<qinvinterfaceop::QAsnPortStatusChgRpt> v;
    return v;
  }
  static std::vector<long long>& Notices() {
    static std::vector<long long> v;
    return v;
  }
};

struct Proc {
  tolva_test::ChildProcess child;
  std::string out;
  int handle = 0;
  bool Start(const tolva_test::TempDir& dir, const std::string& name, const std::vector<std::string>& argv,
             std::vector<std::string> env, const std::string& readyVar) {
    const std::string ready = dir.File(name + ".ready");
    out = dir.File(name + ".out");
    env.push_back(readyVar + "=" + ready);
    env.push_back("TOLVA_MODULE_PATH=" + tolva_test::LibraryDir());
    if (!child.Start(argv, env, out)) return false;
    if (!WaitFor([&] { return tolva_test::FileExists(ready) || !child.Running(); }, 60000)) return false;
    if (!tolva_test::FileExists(ready)) return false;
    handle = std::atoi(tolva_test::ReadFile(ready).c_str());
    return true;
  }
  ~Proc() {
    child.Signal(SIGTERM);
    if (child.Wait(10000) < 0) child.Kill();
  }
};

class OutlanderProcess : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(nats.Start());
    topo = std::make_unique<tolva_sim::ResourceService>(dir.Path());
    ASSERT_NE(0, topo->Port());
    // The resource service is the IR service too: the centre's event
    // subscriptions name this process for port states and NE-deletion notices.
    topo->SetOtherHandler([](const tolva_sim::RestPeer::Request& r) -> tolva_sim::RestPeer::Answer {
      if (r.path != "/rest/mc/v1/subscibeevent/query") return {404, "{}"};
      Json::Value list(Json::arrayValue);
      for (int event : {65669, 2191368}) {
        Json::Value e;
        e["iEventID"] = event;
        e["iHandlerID"] = kHandler;
        e["iProcID"] = kSelf;
        e["iProcHandle"] = 0;
        e["iModule"] = 1;
        e["iPriority"] = 0;
        list.append(e);
      }
      Json::Value body;
      body["ProcessEvent"] = list;
      Json::StreamWriterBuilder w;
      return {200, Json::writeString(w, body)};
    });
    tolva_test::WriteFile(dir.File("trust.pem"), tolva_test::ReadFile(topo->CertFile()));
    ASSERT_TRUE(kafka.Ok());
    ASSERT_TRUE(kafka.CreateTopic("InvUnionInterfaceService_mes", 1));
    tolva_test::WriteFile(dir.File("clock"), "0");
    deploy = dir.File("deploy.json");
    const std::string extra =
        "\"nats\": {\"url\": \"" + nats.Url() + "\"}, \"events\": {\"queueDir\": \"" + dir.File("queue") +
        "\"}, \"system\": {\"maintenanceIP\": \"127.0.0.1\"}, " + "\"rest\": {\"url\": \"" + topo->BaseUrl() + "\"}, " +
        "\"kafka\": {\"bootstrap.servers\": \"" + kafka.Bootstraps() +
        "\", \"session.timeout.ms\": \"6000\", \"heartbeat.interval.ms\": \"300\"}, " +
        "\"processes\": {\"svc3022\": {\"IR\": {\"ip\": \"127.0.0.1\", \"port\": " + std::to_string(topo->Port()) +
        "}}}";
    const std::string why = tolva_test::WriteDbDeployFile(deploy, GetParam(), dir.Path() + "/db", extra);
    if (tolva_test::ServiceMissing(why)) return;
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
    ASSERT_EQ(0, CThirdNeDBAccess::CreateTable());
    ASSERT_EQ(0, stencilry::DmfResChunnelParaDBOper::CreateTables());
    Exec("delete from MCDB..tbl_ThirdNeDev");
    Exec("delete from MCDB..tbl_TelnetPara");
    std::list<ThirdNeDevInfo> rows;
    for (auto [id, ip, name] : {std::tuple<int, const char*, const char*>{5, "127.0.0.1", "Foreign-5"},
                                {7, "10.0.0.7", "Foreign-7"},
                                {1000, "10.0.3.232", "Foreign-1000"}}) {
      ThirdNeDevInfo d;
      d.iDevID = id;
      d.iDevType = 256;
      d.strDevIPAddress = ip;
      d.strDevName = name;
      rows.push_back(d);
    }
    ASSERT_EQ(0, CThirdNeDBAccess::InsertDevToDB(rows));

    ASSERT_TRUE(refresh.Start(
        dir, "refresh", {tolva_test::BinaryPath("tolva-launch"), "--name", "nemgr", "simnemgr"},
        {"APP_CONF_FILE=" + deploy, "SIMNEMGR_PROC=48", "SIMNEMGR_LOG=" + dir.File("refresh.log")}, "SIMNEMGR_READY"))
        << tolva_test::ReadFile(refresh.out);
    // The module's process log, every level, under the test's folder.
    ASSERT_TRUE(tolva_test::LayOutProcessLog(dir.Path(), dir.File("log")));
    ASSERT_TRUE(proc.Start(dir, "svc3022", {tolva_test::BinaryPath("tolva-launch"), "--name", "svc3022", "svctestboot"},
                           {"APP_CONF_FILE=" + deploy, "APP_ROOT=" + dir.Path(), "SVCBOOT_PROC=3022",
                            "SVCBOOT_MODULES=toolwell,stencilry,outlander", "PROCESS_NAME=svc3022",
                            "SVCBOOT_TMS=1:2,8:1,20:1,10:4", "SVCBOOT_CLOCK=" + dir.File("clock"),
                            "TOLVA_TRUSTED_CA=" + dir.File("trust.pem"), "_APP_LOG_DIR=" + dir.File("log")},
                           "SVCBOOT_READY"))
        << tolva_test::ReadFile(proc.out);
    ASSERT_TRUE(InitProcessEnv(kSelf, nullptr, false, 0, nullptr, true));
    auto* tm = new ZetoGnlTaskMgr(ZetoAppMgr::Instance(), ZetoGetThrMgr(), 1, 2);
    ASSERT_EQ(1, tm->InitEnv());
    ASSERT_EQ(0, ZetoAppMgr::Instance()->TMInsertTaskMgr(tm, false));
    proxy = VUDO_util::ReliableEventProxy::Instance();
    ASSERT_EQ(0, proxy->init("MCDB", {false, true}, nullptr, 1));
    for (unsigned long id : {65668ul, 2191370ul, 2191377ul}) ASSERT_EQ(0, proxy->subscribe(&events, id, 1));
    TEEventMgrEx* ex = TEEventMgrEx::Instance();
    ASSERT_NE(nullptr, ex);
    ASSERT_EQ(0, ex->RegEventHandler(new ExEvents()));
    std::lock_guard<std::mutex> l(ExEvents::Mutex());
    ExEvents::States().clear();
    ExEvents::Notices().clear();
  }
  void TearDown() override {
    if (proxy != nullptr) {
      proxy->unsubscribe(&events);
      proxy->stop();
    }
    TEEventMgrEx::Destroy();
    ZetoAppMgr::Destroy();
    ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  }

  void Exec(const std::string& sql) {
    dao::CSqlSession s("MCDB");
    dao::CExecResult r;
    ASSERT_TRUE(s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_ANY, sql, dao::no_param, r).IsOK()) << sql;
  }

  // Sends a command to the module; with a response, decodes the answer.
  // With a user token, the request is a client's from the terminal the
  // token names; without, this server process's own.
  bool Send(uint32_t code, const AsnType& req, AsnType* rsp, const std::string& token = "") {
    std::string enc;
    if (!AsnEncode(req, enc)) return false;
    CmdMSG* m = ZetoMakeCmdMsg(enc.data(), enc.size());
    m->m_ulCmdCode = code;
    m->m_usDstProcId = 3022;
    m->m_usDstHandle = static_cast<uint16_t>(proc.handle);
    m->m_ucDstTmId = 10;
    if (!token.empty()) {
      const in_addr_t ip = inet_addr(kTerminal);
      std::memcpy(&m->m_ulEventId, &ip, 4);
      if (ZetoMsgSetToken(m, token) != 0) {
        delete m;
        return false;
      }
    }
    if (rsp == nullptr) {
      m->m_ucKind = ZETO_MSG_ASYN_REQ;
      return ZetoAppMgr::Instance()->ZetoSendAsynMsgToMDP(m) == 0;
    }
    m->m_ucKind = ZETO_MSG_SYN_REQ;
    CmdMSG* answer = nullptr;
    if (!ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, 30) || answer == nullptr) return false;
    const bool ok =
        AsnDecode(*rsp, reinterpret_cast<const char*>(answer->Body()), static_cast<long>(answer->BodyLen()));
    delete answer;
    return ok;
  }

  std::string Logs() { return tolva_test::ReadLogTree(dir.File("log")); }
  bool LogHas(const std::string& text) {
    if (tolva_test::WaitForLogText(dir.File("log"), text)) return true;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.File("log"), ec))
      std::fprintf(stderr, "log file %s\n", e.path().c_str());
    return false;
  }
  // The device ids of the refresh commands (104) the stand-in received.
  std::vector<long long> Refreshed() {
    std::vector<long long> ids;
    const std::string path = dir.File("refresh.log");
    if (!tolva_test::FileExists(path)) return ids;
    for (const std::string& line : tolva_test::SplitLines(tolva_test::ReadFile(path))) {
      Json::Value v;
      Json::CharReaderBuilder b;
      std::string errs;
      std::istringstream in(line);
      if (Json::parseFromStream(b, in, &v, &errs) && v["code"].asInt() == 104) ids.push_back(v["devId"].asInt64());
    }
    return ids;
  }

  // Moves the process's clock 5 seconds at a time until `pred` holds.
  bool AdvanceUntil(const std::function<bool()>& pred, int realSeconds = 60) {
    for (int i = 0; i < realSeconds * 10; ++i) {
      if (pred()) return true;
      clockSeconds += 5;
      tolva_test::WriteFile(dir.File("clock"), std::to_string(clockSeconds));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return pred();
  }
  static std::vector<std::string> Table() {
    std::list<ThirdNeDevInfo> rows;
    EXPECT_EQ(0, CThirdNeDBAccess::SelectNEInstFromDB({}, rows));
    std::vector<std::string> out;
    for (const ThirdNeDevInfo& d : rows)
      out.push_back(std::to_string(d.iDevID) + "|" + d.strDevIPAddress + "|" + d.strDevName);
    std::sort(out.begin(), out.end());
    return out;
  }
  long long Count(const std::string& sql) {
    dao::CSqlSession s("MCDB");
    dao::CExecResult r;
    long long n = -1;
    if (s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_SELECT, sql, dao::no_param, r).IsOK() && r.FetchNextRow()) r >> n;
    return n;
  }

  long long clockSeconds = 0;
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats{dir.Path(), true};
  std::unique_ptr<tolva_sim::ResourceService> topo;
  kafka_mock::Cluster kafka;
  std::string deploy;
  Proc refresh;
  Proc proc;
  VUDO_util::ReliableEventProxy* proxy = nullptr;
  EventLog events;
};

qcommon::QAsnUniResID* Port(qcommon::QAsnUniResIDList& list, int ne, int ifIndex) {
  qcommon::QAsnUniResID* p = list.Append();
  p->strFDN.Set("NE=" + std::to_string(ne) + ",LP=||" + std::to_string(ifIndex) + "|");
  p->strMOC.Set("PP");
  p->neID.Set(ne);
  return p;
}

}  // namespace

TEST_P(OutlanderProcess, AnswersNeQueriesFromTheForeignNeTable) {
  // Every NE for an empty list; the template's name and address.
  qinventoryne::QAsnGetNEInfoReq all;
  all.attrTemplate.GetOrCreate()->name.GetOrCreate();
  all.attrTemplate->address.GetOrCreate();
  qinventoryne::QAsnGetNEInfoRsp allRsp;
  ASSERT_TRUE(Send(2621458, all, &allRsp)) << tolva_test::ReadFile(proc.out);
  EXPECT_EQ(0, allRsp.result->result.Value());
  ASSERT_EQ(3u, allRsp.neInfoList.Count());
  std::map<long long, std::pair<std::string, std::string>> seen;
  for (unsigned long i = 0; i < allRsp.neInfoList.Count(); ++i) {
    const qinventoryne::QAsnNEInfo& n = *allRsp.neInfoList.At(i);
    EXPECT_EQ(256, n.neType.Value());
    ASSERT_TRUE(n.address);
    seen[n.neID.Value()] = {n.name.str(), n.address->str()};
  }
  EXPECT_EQ((std::pair<std::string, std::string>{"Foreign-7", "10.0.0.7"}), seen[7]);

  // Ids 6 and 7, only 7 foreign; a template with only the address.
  qinventoryne::QAsnGetNEInfoReq two;
  two.neList.Append()->Set(6);
  two.neList.Append()->Set(7);
  two.attrTemplate.GetOrCreate()->address.GetOrCreate();
  qinventoryne::QAsnGetNEInfoRsp twoRsp;
  ASSERT_TRUE(Send(2621458, two, &twoRsp));
  ASSERT_EQ(1u, twoRsp.neInfoList.Count());
  EXPECT_EQ(7, twoRsp.neInfoList.At(0)->neID.Value());
  EXPECT_EQ("", twoRsp.neInfoList.At(0)->name.str());
  ASSERT_TRUE(twoRsp.neInfoList.At(0)->address);
  EXPECT_EQ("10.0.0.7", twoRsp.neInfoList.At(0)->address->str());

  // NE state: 0 and 0 without a template, 1 and 1 with both members.
  for (const bool withTemplate : {false, true}) {
    qinventoryne::QAsnGetNEStateReq st;
    st.neList.Append()->Set(5);
    if (withTemplate) {
      st.attrTemplate.GetOrCreate()->syncState.GetOrCreate();
      st.attrTemplate->commState.GetOrCreate();
    }
    qinventoryne::QAsnGetNEStateRsp stRsp;
    ASSERT_TRUE(Send(2621476, st, &stRsp));
    ASSERT_EQ(1u, stRsp.neStateList.Count());
    EXPECT_EQ(5, stRsp.neStateList.At(0)->neID.Value());
    EXPECT_EQ(withTemplate ? 1 : 0, stRsp.neStateList.At(0)->syncState.Value());
    EXPECT_EQ(withTemplate ? 1 : 0, stRsp.neStateList.At(0)->commState.Value());
  }

  // NE list and partition check.
  q_nedeployment::QAsnQueryNEListReq list;
  q_nedeployment::QAsnQueryNEListRsp listRsp;
  ASSERT_TRUE(Send(11534343, list, &listRsp));
  EXPECT_EQ(0, listRsp.errCode.Value());
  ASSERT_TRUE(listRsp.nelist);
  EXPECT_EQ(3u, listRsp.nelist->Count());
  q_nedeployment::QAsnCheckPartitionRuleReq part;
  q_nedeployment::QAsnCheckPartitionRuleRsp partRsp;
  partRsp.errCode.Set(9);
  ASSERT_TRUE(Send(11534342, part, &partRsp));
  EXPECT_EQ(0, partRsp.errCode.Value());
  EXPECT_FALSE(partRsp.disobeyNeList);

  // An empty table answers an empty, present list.
  Exec("delete from MCDB..tbl_ThirdNeDev");
  listRsp = q_nedeployment::QAsnQueryNEListRsp();
  ASSERT_TRUE(Send(11534343, list, &listRsp));
  EXPECT_EQ(0, listRsp.errCode.Value());
  ASSERT_TRUE(listRsp.nelist);
  EXPECT_EQ(0u, listRsp.nelist->Count());

  // A table that cannot be read answers the database error, not an empty
  // success.
  Exec("drop table MCDB..tbl_ThirdNeDev");
  qinventoryne::QAsnGetNEInfoRsp failed;
  ASSERT_TRUE(Send(2621458, all, &failed));
  EXPECT_EQ(0x42008125, failed.result->result.Value());
  qinventoryne::QAsnGetNEStateReq st;
  qinventoryne::QAsnGetNEStateRsp stFailed;
  ASSERT_TRUE(Send(2621476, st, &stFailed));
  EXPECT_EQ(0x42008125, stFailed.result->result.Value());
  listRsp = q_nedeployment::QAsnQueryNEListRsp();
  ASSERT_TRUE(Send(11534343, list, &listRsp));
  EXPECT_EQ(0x42008125, listRsp.errCode.Value());
  EXPECT_FALSE(listRsp.nelist);
  ASSERT_EQ(0, CThirdNeDBAccess::CreateTable());
  EXPECT_TRUE(proc.child.Running());
}

TEST_P(OutlanderProcess, PortsComeFromTheTopologyServiceInPages) {
  Snmpd agent;
  ASSERT_TRUE(agent.Start(dir)) << tolva_test::ReadFile(dir.File("snmpd.out"));
  // NE 5 is snmpd's host: its interfaces, three to a page.
  const int walked = topo->WalkSnmpAgent(5, "127.0.0.1", agent.port, "tolvatest");
  ASSERT_GE(walked, 1);
  topo->SetIpIfPageSize(1);
  for (int i = 1; i <= 3; ++i) {
    tolva_sim::ResourceService::IpIf extra;
    extra.devId = 7;
    extra.ifIndex = i;
    extra.ifType = 6;
    extra.adminStatus = 1;
    extra.operStatus = 2;
    extra.descr = "eth" + std::to_string(i);
    topo->AddIpIf(extra);
  }

  // 19: every interface of every NE asked for; NE 5 once in "devIds".
  qinvinterfaceop::QAsnGetPortDetailInfoReq every;
  every.operationType.Set(19);
  Port(every.portIndexList, 5, 1);
  Port(every.portIndexList, 5, 2);
  Port(every.portIndexList, 7, 1);
  topo->ClearRequests();
  qinvinterfaceop::QAsnGetPortDetailInfoRsp everyRsp;
  ASSERT_TRUE(Send(11535935, every, &everyRsp)) << tolva_test::ReadFile(proc.out);
  EXPECT_TRUE(everyRsp.result->isSuccess.Value());
  ASSERT_EQ(static_cast<unsigned long>(walked + 3), everyRsp.portInfoList.Count());
  const std::vector<tolva_sim::RestPeer::Request> asked = topo->Requests();
  ASSERT_EQ(static_cast<size_t>(walked + 3), asked.size());
  for (size_t i = 0; i < asked.size(); ++i) {
    Json::Value body;
    Json::CharReaderBuilder b;
    std::string errs;
    std::istringstream in(asked[i].body);
    ASSERT_TRUE(Json::parseFromStream(b, in, &body, &errs));
    EXPECT_EQ(static_cast<int>(i) + 1, body["pageNo"].asInt());
    EXPECT_EQ(1000, body["pageSize"].asInt());
    ASSERT_EQ(2u, body["devIds"].size());
    EXPECT_EQ(5u, body["devIds"][0].asUInt());
    EXPECT_EQ(7u, body["devIds"][1].asUInt());
  }
  // snmpd's loopback interface 1 with its address.
  bool loopback = false;
  for (unsigned long i = 0; i < everyRsp.portInfoList.Count(); ++i) {
    const qinvinterfacemodel::QAsnPortDetailInfo& d = *everyRsp.portInfoList.At(i);
    if (d.portIndex->strFDN.str() != "NE=5,LP=||1|") continue;
    loopback = true;
    EXPECT_EQ("lo", d.name.str());
    EXPECT_EQ(24, d.type.Value());
    ASSERT_TRUE(d.poIpAddress);
    ASSERT_EQ(1u, d.poIpAddress->addrList.Count());
    EXPECT_EQ("127.0.0.1", d.poIpAddress->addrList.At(0)->address.str());
    EXPECT_EQ("255.0.0.0", d.poIpAddress->addrList.At(0)->mask.str());
    ASSERT_TRUE(d.poOamStatus);
    EXPECT_EQ(1, d.poOamStatus->adminStatus.Value());
  }
  EXPECT_TRUE(loopback);

  // 0: only the ports asked for; 7: nothing, still a success.
  for (const auto& [op, count] : {std::pair<int, unsigned long>{0, 3}, {7, 0}}) {
    every.operationType.Set(op);
    qinvinterfaceop::QAsnGetPortDetailInfoRsp r;
    ASSERT_TRUE(Send(11535935, every, &r));
    EXPECT_TRUE(r.result->isSuccess.Value()) << op;
    EXPECT_EQ(count, r.portInfoList.Count()) << op;
  }

  // Status of NE=5,LP=||1| alone, though the service returns all of NE 5.
  qinvinterfaceop::QAsnGetPortStatusReq st;
  Port(st.portIndexList, 5, 1);
  qinvinterfaceop::QAsnGetPortStatusRsp stRsp;
  ASSERT_TRUE(Send(11535936, st, &stRsp));
  EXPECT_EQ(0, stRsp.result->result.Value());
  ASSERT_EQ(1u, stRsp.portStatusList.Count());
  EXPECT_EQ("NE=5,LP=||1|", stRsp.portStatusList.At(0)->portIndex->strFDN.str());
  EXPECT_EQ(1, stRsp.portStatusList.At(0)->adminStatus.Value());

  // A page number that does not advance ends the exchange after one page.
  topo->SetStuckPage(true);
  topo->ClearRequests();
  qinvinterfaceop::QAsnGetPortDetailInfoRsp stuck;
  every.operationType.Set(19);
  ASSERT_TRUE(Send(11535935, every, &stuck));
  EXPECT_EQ(2u, topo->Requests().size());
  topo->SetStuckPage(false);

  // A text "devid" is logged and read as 0; the interface is still there.
  topo->SetTextDevId(7);
  topo->SetIpIfPageSize(1000);
  qinvinterfaceop::QAsnGetPortDetailInfoRsp text;
  ASSERT_TRUE(Send(11535935, every, &text));
  EXPECT_EQ(static_cast<unsigned long>(walked + 3), text.portInfoList.Count());
  unsigned long zero = 0;
  for (unsigned long i = 0; i < text.portInfoList.Count(); ++i)
    if (text.portInfoList.At(i)->portIndex->neID.Value() == 0) ++zero;
  EXPECT_EQ(3u, zero);
  EXPECT_TRUE(LogHas("json exception:"));
  topo->SetTextDevId(0);

  // Status 500 and an answer that is no JSON: no success, nothing listed.
  for (int mode = 0; mode < 2; ++mode) {
    if (mode == 0) topo->FailWith500();
    if (mode == 1) topo->AnswerNotJson();
    qinvinterfaceop::QAsnGetPortDetailInfoRsp r;
    ASSERT_TRUE(Send(11535935, every, &r));
    EXPECT_FALSE(r.result->isSuccess.Value()) << mode;
    ASSERT_TRUE(r.result->retCode) << mode;
    EXPECT_EQ(0x0B00001A, r.result->retCode->Value()) << mode;
    EXPECT_EQ(0u, r.portInfoList.Count()) << mode;
    qinvinterfaceop::QAsnGetPortStatusRsp s;
    ASSERT_TRUE(Send(11535936, st, &s));
    EXPECT_EQ(0x0B00001A, s.result->result.Value()) << mode;
  }
  EXPECT_TRUE(LogHas("RestGetDevTypeByTypeID failed 500"));
  topo->Normal();
}

TEST_P(OutlanderProcess, NotificationsBecomeEventsAndRefreshes) {
  // Removed and changed interfaces: reliable event 65668 with the port index.
  AsnNotifyEmsNEIPIfTab tab;
  AsnEmsNEIPIfTab* del = tab.lstDelIPIfTab.Append();
  del->iDevID.Set(12);
  del->iIfIndex.Set(4);
  AsnEmsNEIPIfTab* upd = tab.lstUpdIPIfTab.Append();
  upd->iDevID.Set(12);
  upd->iIfIndex.Set(5);
  upd->iIfAdminStat.Set(1);
  upd->iIfOperStat.Set(7);
  ASSERT_TRUE(Send(258, tab, nullptr));
  ASSERT_TRUE(WaitFor([&] { return !events.Deleted().empty(); })) << tolva_test::ReadFile(proc.out);
  const qinvinterfaceop::QAsnDeletePortInfoRpt rpt = events.Deleted().front();
  ASSERT_EQ(1u, rpt.portIndexList.Count());
  EXPECT_EQ("NE=12,LP=||4|", rpt.portIndexList.At(0)->strFDN.str());
  EXPECT_EQ("PP", rpt.portIndexList.At(0)->strMOC.str());
  EXPECT_EQ(12, rpt.portIndexList.At(0)->neID.Value());
  // Changed interfaces: event 65669 with the states converted (up 1 -> 1,
  // lowerLayerDown 7 -> 0).
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> l(ExEvents::Mutex());
    return !ExEvents::States().empty();
  })) << tolva_test::ReadFile(proc.out);
  {
    std::lock_guard<std::mutex> l(ExEvents::Mutex());
    const qinvinterfaceop::QAsnPortStatusChgRpt& chg = ExEvents::States().front();
    ASSERT_EQ(1u, chg.portStatusList.Count());
    const qinvinterfacemodel::QAsnPortOAMStatus& st = *chg.portStatusList.At(0);
    EXPECT_EQ("NE=12,LP=||5|", st.portIndex->strFDN.str());
    EXPECT_EQ(1, st.adminStatus.Value());
    EXPECT_EQ(0, st.operateStatus.Value());
  }

  // Alarms: one refresh per alarm of a foreign NE, none for another address.
  AsnForwardFaultRptList alarms;
  for (const char* ip : {"10.0.3.232", "10.9.9.9", "10.0.3.232", "10.0.3.232"}) {
    AsnForwardFaultRptStrc* a = alarms.Append();
    a->lSerialNo.Set(1);
    a->sFaultID.Set(2);
    a->strHostIP.Set(ip);
    a->strFdn.Set("NE=1000");
    a->strPara.Set("p");
  }
  ASSERT_TRUE(Send(2251, alarms, nullptr));
  ASSERT_TRUE(WaitFor([&] { return Refreshed().size() >= 3; })) << tolva_test::ReadFile(refresh.out);
  EXPECT_EQ((std::vector<long long>{1000, 1000, 1000}), Refreshed());
  EXPECT_TRUE(LogHas("not found thirdne"));

  // A router management service comes: 258 and 2251 do nothing; type 3
  // changes nothing; type 2 clears the flag again.
  auto service = [&](int type) {
    asn_serviceinfo::AsnNotifyServiceInfoReq req;
    req.type.Set(type);
    req.serviceInfoList.Append()->appName.Set("NemgrRouterService");
    asn_serviceinfo::AsnNotifyServiceInfoRsp rsp;
    rsp.iResult.Set(5);
    EXPECT_TRUE(Send(4193244, req, &rsp));
    EXPECT_EQ(0, rsp.iResult.Value());
  };
  service(1);
  service(3);
  ASSERT_TRUE(Send(258, tab, nullptr));
  ASSERT_TRUE(Send(2251, alarms, nullptr));
  // The one-way commands run on other threads of task manager 10: both are
  // taken (the second receipt of each is logged, through the log's writer
  // thread) before the flag is cleared.
  const auto received = [&](const std::string& code) {
    const std::string text = Logs(), receipt = "[OnAsnCmdRecvLog] receive cmd " + code;
    size_t n = 0;
    for (size_t at = text.find(receipt); at != std::string::npos; at = text.find(receipt, at + 1)) {
      const size_t next = at + receipt.size();
      n += next == text.size() || std::isdigit(static_cast<unsigned char>(text[next])) == 0;
    }
    return n;
  };
  ASSERT_TRUE(WaitFor([&] { return received("258") >= 2 && received("2251") >= 2; })) << Logs();
  service(2);
  // Only the alarms after the flag is cleared again reach the stand-in.
  alarms.Append()->strHostIP.Set("");
  ASSERT_TRUE(Send(2251, alarms, nullptr));
  ASSERT_TRUE(WaitFor([&] { return Refreshed().size() >= 6; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(6u, Refreshed().size());
  EXPECT_EQ(1u, events.Deleted().size());
  {
    std::lock_guard<std::mutex> l(ExEvents::Mutex());
    EXPECT_EQ(1u, ExEvents::States().size());
  }
  EXPECT_TRUE(LogHas("hostip is null"));
}

TEST_P(OutlanderProcess, NotificationsOfAUserAreRefused) {
  // A valid token of a user who holds no right: the notices between server
  // processes are refused before they change anything.
  std::string token;
  ASSERT_EQ(0, ZETOsm::IssueToken(77, kTerminal, 3600, token));
  asn_serviceinfo::AsnNotifyServiceInfoReq router;
  router.type.Set(1);
  router.serviceInfoList.Append()->appName.Set("NemgrRouterService");
  asn_serviceinfo::AsnNotifyServiceInfoRsp routerRsp;
  ASSERT_TRUE(Send(4193244, router, &routerRsp, token)) << tolva_test::ReadFile(proc.out);
  EXPECT_EQ(0x42005079, routerRsp.iResult.Value());
  AsnNotifyEmsNEIPIfTab tab;
  AsnEmsNEIPIfTab* del = tab.lstDelIPIfTab.Append();
  del->iDevID.Set(12);
  del->iIfIndex.Set(4);
  ASSERT_TRUE(Send(258, tab, nullptr, token));
  AsnForwardFaultRptList alarms;
  AsnForwardFaultRptStrc* a = alarms.Append();
  a->strHostIP.Set("10.0.3.232");
  a->strFdn.Set("NE=1000");
  a->strPara.Set("p");
  ASSERT_TRUE(Send(2251, alarms, nullptr, token));
  for (const char* refused : {"service information refused", "interface notification refused",
                              "alarm forwarding refused"})
    EXPECT_TRUE(LogHas(refused)) << refused;

  // The same notices of a server process: the flag was not set, so the port
  // deletion and the refresh come, once each.
  ASSERT_TRUE(Send(258, tab, nullptr));
  ASSERT_TRUE(Send(2251, alarms, nullptr));
  ASSERT_TRUE(WaitFor([&] { return !events.Deleted().empty() && !Refreshed().empty(); }))
      << tolva_test::ReadFile(proc.out);
  EXPECT_EQ(1u, events.Deleted().size());
  EXPECT_EQ((std::vector<long long>{1000}), Refreshed());
  // The server's service information sets the flag and is answered 0.
  routerRsp.iResult.Set(5);
  ASSERT_TRUE(Send(4193244, router, &routerRsp));
  EXPECT_EQ(0, routerRsp.iResult.Value());
}

// The six reads against every kind of caller. A request without any token
// never reaches the module (the transport answers 0x42005079 to a client
// that sends one), so "no valid token" is what the module itself sees: a
// token that does not verify, an expired one, one of a user the install does
// not know. Each is refused with 0x42005079 and nothing of any NE. A user who
// manages NE 7 of the foreign NEs 5 and 7 is answered about 7 alone (the
// topology service is asked about 7 only); a user who manages neither gets
// nothing of them; this server process gets both.
TEST_P(OutlanderProcess, ReadsNeedAValidTokenAndShowAUserOnlyTheNesTheUserManages) {
  for (const auto& [ne, ifIndex] : {std::pair<uint32_t, int>{5, 1}, {7, 1}, {7, 2}}) {
    tolva_sim::ResourceService::IpIf i;
    i.devId = ne;
    i.ifIndex = ifIndex;
    i.ifType = 6;
    i.adminStatus = 1;
    i.operStatus = 1;
    i.descr = "eth" + std::to_string(ifIndex);
    topo->AddIpIf(i);
  }
  auto user = [&](const std::string& name, std::vector<uint32_t> nes) {
    uint32_t id = 0;
    const int rc = ZetoGetSecStore().AddUser(name + "-" + GetParam(), id);
    EXPECT_EQ(0, rc) << name;
    for (uint32_t ne : nes) EXPECT_EQ(0, ZetoGetSecStore().AddDevice(id, ne)) << name;
    return id;
  };
  std::string keeper, stranger, forged, expired, unknown;
  ASSERT_EQ(0, ZETOsm::IssueToken(user("keeper7", {7}), kTerminal, 3600, keeper));
  ASSERT_EQ(0, ZETOsm::IssueToken(user("stranger", {}), kTerminal, 3600, stranger));
  forged = keeper.substr(0, keeper.size() - 2) + (keeper.back() == 'A' ? "BB" : "AA");
  ASSERT_EQ(0, ZETOsm::IssueToken(user("expired", {7}), kTerminal, 60, expired,
                                  static_cast<int64_t>(std::time(nullptr)) - 3600));
  ASSERT_EQ(0, ZETOsm::IssueToken(4242, kTerminal, 3600, unknown));

  // What a read answers: its result code and the NEs its answer names.
  struct Answer {
    long long code = -1;
    std::set<long long> nes;
  };
  struct Read {
    const char* name;
    std::function<Answer(const std::string& token)> send;
  };
  const std::vector<Read> reads = {
      {"NE information",
       [&](const std::string& token) {
         qinventoryne::QAsnGetNEInfoReq req;
         req.neList.Append()->Set(5);
         req.neList.Append()->Set(7);
         req.attrTemplate.GetOrCreate()->name.GetOrCreate();
         req.attrTemplate->address.GetOrCreate();
         qinventoryne::QAsnGetNEInfoRsp rsp;
         Answer a;
         if (!Send(2621458, req, &rsp, token)) return a;
         a.code = rsp.result->result.Value();
         for (unsigned long i = 0; i < rsp.neInfoList.Count(); ++i) a.nes.insert(rsp.neInfoList.At(i)->neID.Value());
         return a;
       }},
      {"NE state",
       [&](const std::string& token) {
         qinventoryne::QAsnGetNEStateReq req;
         req.neList.Append()->Set(5);
         req.neList.Append()->Set(7);
         qinventoryne::QAsnGetNEStateRsp rsp;
         Answer a;
         if (!Send(2621476, req, &rsp, token)) return a;
         a.code = rsp.result->result.Value();
         for (unsigned long i = 0; i < rsp.neStateList.Count(); ++i)
           a.nes.insert(rsp.neStateList.At(i)->neID.Value());
         return a;
       }},
      {"NE list",
       [&](const std::string& token) {
         q_nedeployment::QAsnQueryNEListReq req;
         q_nedeployment::QAsnQueryNEListRsp rsp;
         Answer a;
         if (!Send(11534343, req, &rsp, token)) return a;
         a.code = rsp.errCode.Value();
         if (rsp.nelist)
           for (unsigned long i = 0; i < rsp.nelist->Count(); ++i) a.nes.insert(rsp.nelist->At(i)->neID.Value());
         // NE 1000 is foreign too; the test's callers are told apart by 5 and 7.
         a.nes.erase(1000);
         return a;
       }},
      {"partition-rule check",
       [&](const std::string& token) {
         q_nedeployment::QAsnCheckPartitionRuleReq req;
         q_nedeployment::QAsnCheckPartitionRuleRsp rsp;
         rsp.errCode.Set(9);
         Answer a;
         if (!Send(11534342, req, &rsp, token)) return a;
         a.code = rsp.errCode.Value();
         return a;
       }},
      {"port detail",
       [&](const std::string& token) {
         qinvinterfaceop::QAsnGetPortDetailInfoReq req;
         req.operationType.Set(19);
         Port(req.portIndexList, 5, 1);
         Port(req.portIndexList, 7, 1);
         qinvinterfaceop::QAsnGetPortDetailInfoRsp rsp;
         Answer a;
         if (!Send(11535935, req, &rsp, token)) return a;
         a.code = rsp.result->isSuccess.Value() ? 0 : (rsp.result->retCode ? rsp.result->retCode->Value() : -2);
         for (unsigned long i = 0; i < rsp.portInfoList.Count(); ++i)
           a.nes.insert(rsp.portInfoList.At(i)->portIndex->neID.Value());
         return a;
       }},
      {"port status",
       [&](const std::string& token) {
         qinvinterfaceop::QAsnGetPortStatusReq req;
         Port(req.portIndexList, 5, 1);
         Port(req.portIndexList, 7, 1);
         qinvinterfaceop::QAsnGetPortStatusRsp rsp;
         Answer a;
         if (!Send(11535936, req, &rsp, token)) return a;
         a.code = rsp.result->result.Value();
         for (unsigned long i = 0; i < rsp.portStatusList.Count(); ++i)
           a.nes.insert(rsp.portStatusList.At(i)->portIndex->neID.Value());
         return a;
       }},
  };
  // The NE ids the topology service was asked about since the last clear.
  auto askedOfTopo = [&] {
    std::set<unsigned> ids;
    for (const tolva_sim::RestPeer::Request& r : topo->Requests()) {
      Json::Value body;
      Json::CharReaderBuilder b;
      std::string errs;
      std::istringstream in(r.body);
      if (!Json::parseFromStream(b, in, &body, &errs)) continue;
      for (const Json::Value& id : body["devIds"]) ids.insert(id.asUInt());
    }
    return ids;
  };

  struct Caller {
    const char* name;
    const std::string* token;
    long long code;
    std::set<long long> nes;  // of every read but the partition check
    std::set<unsigned> topoAsked;
  };
  const std::string server;
  const std::vector<Caller> callers = {
      {"a token that does not verify", &forged, 0x42005079, {}, {}},
      {"an expired token", &expired, 0x42005079, {}, {}},
      {"the token of an unknown user", &unknown, 0x42005079, {}, {}},
      {"a user managing neither NE", &stranger, 0, {}, {}},
      {"a user managing NE 7", &keeper, 0, {7}, {7}},
      {"this server process", &server, 0, {5, 7}, {5, 7}},
  };
  for (const Caller& c : callers) {
    for (const Read& r : reads) {
      SCOPED_TRACE(std::string(r.name) + " by " + c.name);
      topo->ClearRequests();
      const Answer a = r.send(*c.token);
      const bool ports = std::string(r.name).rfind("port ", 0) == 0;
      const bool partition = std::string(r.name) == "partition-rule check";
      // The partition check reveals nothing: every caller gets 0.
      EXPECT_EQ(partition ? 0 : c.code, a.code) << tolva_test::ReadFile(proc.out);
      EXPECT_EQ(partition ? std::set<long long>{} : c.nes, a.nes);
      EXPECT_EQ(ports ? c.topoAsked : std::set<unsigned>{}, askedOfTopo());
    }
  }
  EXPECT_TRUE(LogHas("NE information refused: no valid token"));
  EXPECT_TRUE(proc.child.Running());
}

TEST_P(OutlanderProcess, StartupRunThenTopicMessagesEndToEnd) {
  constexpr uint32_t kV1 = (256u << 16) | 1, kV2 = (256u << 16) | 2, kOther = (257u << 16) | 2;
  auto ne = [](uint32_t id, uint32_t type, const std::string& ip, const std::string& name) {
    tolva_sim::ResourceService::Ne n;
    n.id = id;
    n.typeId = type;
    n.ip = ip;
    n.name = name;
    return n;
  };
  // Table: 5, 7, 1000 and 8. Store: 5 renamed, 1000 no longer foreign, 7 and
  // 8 gone, three new foreign NEs at the edges of the refreshed ranges.
  std::list<ThirdNeDevInfo> eight(1);
  eight.front().iDevID = 8;
  eight.front().iDevType = 256;
  eight.front().strDevIPAddress = "10.0.0.8";
  ASSERT_EQ(0, CThirdNeDBAccess::InsertDevToDB(eight));
  topo->AddNe(ne(5, kV2, "127.0.0.5", "Store-5"));
  topo->AddNe(ne(1000, kOther, "10.0.3.232", "now-other"));
  topo->AddNe(ne(3145727, kV1, "10.1.0.1", "edge-low"));
  topo->AddNe(ne(3145728, kV2, "10.1.0.2", "gap"));
  topo->AddNe(ne(16777216, kV2, "10.1.0.3", "edge-high"));

  // The run: two seconds, the 121-second wait, the passes, then the refresh
  // commands (its last step) reach the device-refresh stand-in.
  ASSERT_TRUE(AdvanceUntil([&] { return Refreshed().size() >= 3; })) << tolva_test::ReadFile(proc.out);
  EXPECT_GE(clockSeconds, 2 + 121);
  // Command 258 announced on task manager 10 (the registration frame).
  EXPECT_NE(std::string::npos,
            tolva_test::ReadFile(proc.out).find("announced command 0x102 on task manager 10 to process 255"));
  EXPECT_EQ((std::vector<std::string>{"16777216|10.1.0.3|edge-high", "3145727|10.1.0.1|edge-low",
                                      "3145728|10.1.0.2|gap", "5|127.0.0.5|Store-5"}),
            Table());
  // The two NEs that left: reliable events and deletion notices; 1000 is
  // deleted without either.
  ASSERT_TRUE(WaitFor([&] { return events.DeletedNes().size() >= 2; })) << tolva_test::ReadFile(proc.out);
  std::vector<long long> gone = events.DeletedNes();
  std::sort(gone.begin(), gone.end());
  EXPECT_EQ((std::vector<long long>{7, 8}), gone);
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> l(ExEvents::Mutex());
    return ExEvents::Notices().size() >= 2;
  }));
  {
    std::lock_guard<std::mutex> l(ExEvents::Mutex());
    std::vector<long long> notices = ExEvents::Notices();
    std::sort(notices.begin(), notices.end());
    EXPECT_EQ((std::vector<long long>{7, 8}), notices);
  }
  // Refreshes for the ids in the ranges only.
  ASSERT_TRUE(WaitFor([&] { return Refreshed().size() >= 3; })) << tolva_test::ReadFile(refresh.out);
  std::vector<long long> refreshed = Refreshed();
  std::sort(refreshed.begin(), refreshed.end());
  EXPECT_EQ((std::vector<long long>{5, 3145727, 16777216}), refreshed);

  // The topic: add, update, del, and messages that are dropped.
  auto produce = [&](const std::string& json) { ASSERT_TRUE(kafka.Produce("InvUnionInterfaceService_mes", 0, json)); };
  auto msg = [](const std::string& type, const std::string& content, const std::string& extra = "") {
    return R"({"body": {"category": "NetworkElement", "notificationType": ")" + type + R"(", "content": )" + content +
           extra + "}}";
  };
  topo->FailIsCalls("allocid", 3);
  produce("this is not json");
  produce(R"({"head": 1})");
  produce(msg("add", "[]"));
  produce(msg("add", R"([{"nativeId": "NE=73", "ipAddress": "10.7.0.73", "name": "refused", "typeId": ")" +
                         std::to_string(kV2) + R"("}])"));
  produce(msg("add", R"([{"nativeId": "NE=70", "ipAddress": "10.7.0.70", "name": "a70", "typeId": ")" +
                         std::to_string(kV2) +
                         R"("}, {"nativeId": "NE=71", "ipAddress": "10.7.0.71", "name": "a71", )" + R"("typeId": ")" +
                         std::to_string(kV1) +
                         R"("}, {"nativeId": "NE=72", "ipAddress": "10.7.0.72", "name": "a72", "typeId": ")" +
                         std::to_string(kOther) + R"("}])"));
  produce(msg("update", R"([{"nativeId": "NE=3145728", "name": "skipped"}, {"nativeId": "NE=16777215", "name": "x"},)"
                        R"( {"nativeId": "NE=16777216", "name": "renamed", "ipAddress": "10.1.0.33"}])"));
  // NE 71 leaves the store and has telnet parameters in this process.
  Exec("insert into MCDB..tbl_TelnetPara (DevID, Port) values (71, 23)");
  Exec("insert into MCDB..tbl_TelnetPara (DevID, Port) values (70, 23)");
  produce(msg("del", "[{}]", R"(, "enhancedDeleteContent": [{"nativeId": "NE=71"}])"));
  ASSERT_TRUE(AdvanceUntil([&] { return events.DeletedNes().size() >= 3; })) << tolva_test::ReadFile(proc.out);

  const std::vector<std::string> rows = Table();
  for (const char* want :
       {"70|10.7.0.70|a70", "73|10.7.0.73|refused", "16777216|10.1.0.33|renamed", "3145728|10.1.0.2|gap"})
    EXPECT_NE(rows.end(), std::find(rows.begin(), rows.end(), want)) << want;
  for (const char* absent : {"71|", "72|"})
    for (const std::string& r : rows) EXPECT_NE(0u, r.rfind(absent, 0)) << r;
  // Registration: 73 tried three times and refused; 70 registered; 71 gone again.
  const std::vector<std::string> calls = topo->IsCalls();
  EXPECT_EQ(3, std::count(calls.begin(), calls.end(), "allocid 73"));
  EXPECT_EQ(1u, topo->IsNes().count(70));
  EXPECT_EQ(0u, topo->IsNes().count(71));
  EXPECT_EQ(0u, topo->IsNes().count(73));
  EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "delete 71"));
  // The deletion event and the parameters dropped by command 13.
  EXPECT_EQ(71, events.DeletedNes().back());
  EXPECT_TRUE(WaitFor([&] { return Count("select count(*) from MCDB..tbl_TelnetPara where DevID = 71") == 0; }));
  EXPECT_EQ(1, Count("select count(*) from MCDB..tbl_TelnetPara where DevID = 70"));
  // The update event of 16777216 only.
  ASSERT_TRUE(WaitFor([&] { return !events.ChangedNes().empty(); }));
  const std::vector<qinventoryne::QAsnSetNEInfoReq> changed = events.ChangedNes();
  ASSERT_EQ(1u, changed.size());
  ASSERT_EQ(1u, changed[0].neInfoList.Count());
  EXPECT_EQ(16777216, changed[0].neInfoList.At(0)->neID.Value());
  EXPECT_EQ("renamed", changed[0].neInfoList.At(0)->name.str());
  ASSERT_TRUE(changed[0].attrTemplate);
  EXPECT_TRUE(changed[0].attrTemplate->name);
  EXPECT_TRUE(changed[0].attrTemplate->address);
  // The message that is no JSON (the first of the topic) was logged and
  // dropped, not committed; the next commit of its partition moves the group
  // past it. The dropped messages left their lines and stopped nothing.
  EXPECT_TRUE(LogHas("[TNKafkaConsumerMgr::FetchEventLoop] parse Err"));
  EXPECT_FALSE(LogHas("commit [InvUnionInterfaceService_mes]-[0]-[0] ret:"));
  EXPECT_TRUE(LogHas("commit [InvUnionInterfaceService_mes]-[0]-[1] ret:0"));
  EXPECT_TRUE(LogHas("[OutlanderTopicHandler::HandleEvent] wrong request, no body"));
  EXPECT_TRUE(LogHas("[OutlanderTopicHandler::HandleEvent] wrong request, no content"));

  // An NE that left the store is announced deleted also when its row cannot
  // be deleted from the table.
  topo->RemoveNe(70);
  Exec("alter table MCDB..tbl_ThirdNeDev rename to tbl_ThirdNeDev_away");
  produce(msg("del", "[{}]", R"(, "enhancedDeleteContent": [{"nativeId": "NE=70"}])"));
  const bool announced = AdvanceUntil([&] {
    const std::vector<long long> d = events.DeletedNes();
    return std::find(d.begin(), d.end(), 70) != d.end();
  });
  Exec("alter table MCDB..tbl_ThirdNeDev_away rename to tbl_ThirdNeDev");
  EXPECT_TRUE(announced) << tolva_test::ReadFile(proc.out);
  EXPECT_TRUE(LogHas("CThirdNeDBAccess::DeleteDevFromDB failed."));
  EXPECT_TRUE(proc.child.Running());
}

INSTANTIATE_TEST_SUITE_P(Backends, OutlanderProcess, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });
