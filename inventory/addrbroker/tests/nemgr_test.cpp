// The used-address fan-out to NE managers over NATS: two NE-manager stand-ins
// (process type 4025) answer command 11537906 in the frames their tables
// give, the management-centre stand-in names the owners of the NEs, and this
// process (3022) relays the frames to the client of a command (this process
// too, reading them from the transport) or merges them; the names of NEs and ports
// from the resource service (a REST peer) and the NE managers. SQLite and
// PostgreSQL hold the NE managers' registry and the used addresses.
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "AddrbrokerTestEnv.h"
#include "AsnCodec.h"
#include "CAsnCmd.h"
#include "CIpPoolMgr.h"
#include "DaoSession.h"
#include "IpAllocErrors.h"
#include "IpAllocNumbers.h"
#include "IpAllocUtil.h"
#include "ManualClockDriver.h"
#include "ModuleTestSupport.h"
#include "PoolPeer.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "qcommon.h"
#include "qconcordmgripalloc.h"

namespace {

using namespace qconcordmgripalloc;

bool WaitFor(const std::string& file, int ms = 20000) {
  for (int i = 0; i < ms / 25 && !tolva_test::FileExists(file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  return tolva_test::FileExists(file);
}

// The transport, the centre and two NE managers, for the whole process.
struct Peers {
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats{dir.Path()};
  tolva_test::ChildProcess mc, nemgr[2];
  int handle[2] = {0, 0};
  bool ok = false;
  std::string why;
  Peers() {
    why = "nats";
    if (!nats.Start()) return;
    const std::string deploy = nats.WriteDeployFile();
    if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy) != 0) return;
    why = "transport";
    if (!InitProcessEnv(3022, nullptr, false, 0, nullptr, true)) return;
    const std::vector<std::string> common{"APP_CONF_FILE=" + deploy, "APP_ROOT=" + dir.Path(),
                                          "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()};
    auto env = [&](std::vector<std::string> more) {
      more.insert(more.end(), common.begin(), common.end());
      return more;
    };
    tolva_test::WriteFile(dir.File("mc.json"), "{}");
    why = "mc";
    if (!mc.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "mc", "simmc"},
                  env({"SIMMC_TABLES=" + dir.File("mc.json"), "SIMMC_READY=" + dir.File("mc.ready")}),
                  dir.File("mc.out")))
      return;
    for (int i = 0; i < 2; ++i) {
      const std::string n = std::to_string(i);
      Table(i, "{}");
      why = "nemgr " + n;
      if (!nemgr[i].Start({tolva_test::BinaryPath("tolva-launch"), "--name", "nemgr", "simnemgr"},
                          env({"SIMNEMGR_PROC=4025", "SIMNEMGR_LOG=" + dir.File(n + ".log"),
                               "SIMNEMGR_TABLE=" + dir.File(n + ".json"), "SIMNEMGR_IPINFO=" + dir.File(n + ".json"),
                               "SIMNEMGR_READY=" + dir.File(n + ".ready")}),
                          dir.File(n + ".out")))
        return;
    }
    for (const char* f : {"mc.ready", "0.ready", "1.ready"}) {
      why = f;
      if (!WaitFor(dir.File(f))) return;
    }
    for (int i = 0; i < 2; ++i) handle[i] = std::stoi(tolva_test::ReadFile(dir.File(std::to_string(i) + ".ready")));
    // NEs 5 and 6 belong to the first NE manager, 7 to the second, 8 to a
    // process of another type.
    std::ostringstream t;
    t << R"({"devices": [)";
    for (int ne : {5, 6, 7})
      t << R"({"devId": )" << ne << R"(, "neType": 1, "managers": [{"procId": 4025, "handle": )"
        << handle[ne == 7 ? 1 : 0] << "}]},";
    t << R"({"devId": 8, "neType": 1, "managers": [{"procId": 2301, "handle": 1}]}]})";
    tolva_test::WriteFile(dir.File("mc.json"), t.str());
    ok = true;
  }
  ~Peers() {
    for (tolva_test::ChildProcess* p : {&nemgr[0], &nemgr[1], &mc})
      if (p->Pid() > 0) {
        p->Signal(SIGTERM);
        p->Wait(10000);
      }
  }
  void Table(int i, const std::string& json) { tolva_test::WriteFile(dir.File(std::to_string(i) + ".json"), json); }
};

// Made on first use; its destructor ends the stand-ins when the test ends.
Peers& ThePeers() {
  static Peers p;
  return p;
}

// A task manager of this process (41) for the commands the tests serve here.
bool TestTaskMgr() {
  static const bool ok = [] {
    auto* mgr = new ZetoGnlTaskMgr(ZetoAppMgr::Instance(), ZetoGetThrMgr(), 41, 4);
    if (mgr->InitEnv() == 0) return false;
    ZetoAppMgr::Instance()->TMInsertTaskMgr(mgr, true);
    return true;
  }();
  return ok;
}

// A client command served here: the fan-out in relay mode for the request's
// window (by NE when it names NEs), its frames going to the command's client.
constexpr uint32_t kRelayCmd = 0x7FFF0101;
int RelayFanout(CmdMSG* msg, std::string&, ZetoGnlTask*) {
  QAsnSynUsedIPReq req;
  if (!AsnDecode(req, reinterpret_cast<const char*>(msg->Body()), static_cast<long>(msg->BodyLen())))
    return ZETO_ERR_DECODE;
  QAsnSynUsedIPRsp agg;
  if (req.nelist.Count() == 0)
    CIpPoolMgr::Instance()->GetUsedIPFromNemgr(req, agg, true, false);
  else
    CIpPoolMgr::Instance()->GetUsedIPFromNemgrByDevID(req, agg, true);
  return -1;  // the frames are the whole answer
}

bool ServeRelay() {
  static const bool ok =
      TestTaskMgr() && ZetoTaskCreator::Instance()->RegisterRawCmd(kRelayCmd, 41, nullptr, &RelayFanout) == 0;
  return ok;
}

// The frames a client of that command receives from the transport, up to
// `expected` of them, each within `waitMs`.
std::vector<QAsnSynUsedIPRsp> Relayed(const QAsnSynUsedIPReq& req, size_t expected, int waitMs = 60000) {
  std::vector<QAsnSynUsedIPRsp> out;
  std::string bytes;
  if (!ServeRelay() || AsnEncode(req, bytes, 1 << 24) == 0) {
    ADD_FAILURE() << "the relay command is not served";
    return out;
  }
  for (const auto& a :
       tolva_test::SendForAnswers(tolva_test::NewRequestToSelf(kRelayCmd, bytes, 600), waitMs, expected)) {
    out.emplace_back();
    EXPECT_NE(0, AsnDecode(out.back(), reinterpret_cast<const char*>(a->Body()), static_cast<long>(a->BodyLen())));
  }
  return out;
}

QAsnSynUsedIPReq Window(uint32_t start, uint32_t end) {
  QAsnSynUsedIPReq r;
  SetIpv4(r.startIP, start);
  SetIpv4(r.endIP, end);
  return r;
}

std::vector<std::string> Addresses(const QAsnSynUsedIPRsp& f) {
  std::vector<std::string> out;
  for (AsnListNode* n = f.olstUsedIp.FirstNode(); n != nullptr; n = n->next) {
    const auto* ne = static_cast<const QAsnUsedIpInfo*>(n->data);
    for (AsnListNode* m = ne->olstUsedIp.FirstNode(); m != nullptr; m = m->next)
      out.push_back(converUINTToIP(Ipv4Of(static_cast<const QAsnNeUsedIpInfo*>(m->data)->portIp)));
  }
  return out;
}

std::string Used(int ne, const std::string& ip, const std::string& fdn) {
  return R"({"neID": )" + std::to_string(ne) + R"(, "ip": ")" + ip + R"(", "fdn": ")" + fdn + R"("})";
}

class Fanout : public abtest::DbTest {
 protected:
  std::string Extra() const override { return R"("nats": {"url": ")" + ThePeers().nats.Url() + R"("})"; }
  void SetUp() override {
    ASSERT_TRUE(ThePeers().ok) << ThePeers().why << tolva_test::ReadFile(ThePeers().dir.File("0.out"));
    abtest::DbTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    // The 20 s pauses between retry passes run on the host clock, fast here.
    m_clock = std::make_unique<addrbroker_test::ClockDriver>();
  }
  void TearDown() override {
    m_clock.reset();
    ThePeers().Table(0, "{}");
    ThePeers().Table(1, "{}");
    abtest::DbTest::TearDown();
  }
  std::unique_ptr<addrbroker_test::ClockDriver> m_clock;
  void Register(int i) {
    Sql("insert into InventoryDB..tbl_RegInventoryView (ResourceType, NeMgrSvrProcType, NeMgrSvrProcHandle, DbName, "
        "ViewName) values (3000, 4025, " +
        std::to_string(ThePeers().handle[i]) + ", 'InventoryDB', 'v_used_" + std::to_string(i) + "')");
  }
};

TEST_P(Fanout, FramesOfTwoManagersAreRenumberedInOrder) {
  Register(0);
  Register(1);
  ThePeers().Table(0, R"({"frames": 2, "used": [)" + Used(5, "10.1.0.5", "NE=5,PP=1|1|5|a") + "," +
                          Used(6, "10.1.0.6", "NE=6,PP=1|1|6|a") + "]}");
  ThePeers().Table(1, R"({"frames": 1, "used": [)" + Used(7, "10.1.0.7", "NE=7,PP=1|1|7|a") + "]}");
  const auto frames = Relayed(Window(0x0A010000, 0x0A0100FF), 3);
  ASSERT_EQ(3u, frames.size());
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(3, frames[i].ulFrameTotal.Value());
    EXPECT_EQ(static_cast<long long>(i + 1), frames[i].ulFrameNo.Value());
  }
  EXPECT_EQ((std::vector<std::string>{"10.1.0.5"}), Addresses(frames[0]));
  EXPECT_EQ((std::vector<std::string>{"10.1.0.6"}), Addresses(frames[1]));
  EXPECT_EQ((std::vector<std::string>{"10.1.0.7"}), Addresses(frames[2]));

  // Merged instead of relayed.
  QAsnSynUsedIPRsp merged;
  ASSERT_EQ(0u, CIpPoolMgr::Instance()->GetUsedIPFromNemgr(Window(0x0A010000, 0x0A0100FF), merged, false, false));
  EXPECT_EQ(3u, merged.olstUsedIp.Count());
}

TEST_P(Fanout, AManagerThatFailsOnceIsRelayedAfterItsRetry) {
  Register(0);
  Register(1);
  // ("run" makes the table new for each back end: the failure counts anew)
  ThePeers().Table(0, R"({"run": ")" + GetParam() + R"(", "failTimes": {"11537906": 1}, "used": [)" +
                          Used(5, "10.1.0.5", "NE=5") + "]}");
  ThePeers().Table(1, R"({"used": [)" + Used(7, "10.1.0.7", "NE=7") + "]}");
  const auto frames = Relayed(Window(0x0A010000, 0x0A0100FF), 2);
  ASSERT_EQ(2u, frames.size());
  EXPECT_EQ((std::vector<std::string>{"10.1.0.7"}), Addresses(frames[0]));
  EXPECT_EQ((std::vector<std::string>{"10.1.0.5"}), Addresses(frames[1]));
  EXPECT_EQ(2, frames[1].ulFrameNo.Value());
  EXPECT_TRUE(Logged("[GetUsedIPFromNemgr]again, m_Type:4025"));
}

// An NE manager in this process (type 3022) whose first answer breaks off
// after the first of its two frames; asked again, it answers both.
std::atomic<int> g_brokenOffCalls{0};
int BrokenOff(CmdMSG*, std::string& answer, ZetoGnlTask*) {
  const int call = ++g_brokenOffCalls;
  QAsnSynUsedIPRsp frame[2];
  for (int k = 0; k < 2; ++k) {
    frame[k].ulFrameTotal.Set(2);
    frame[k].ulFrameNo.Set(k + 1);
    QAsnUsedIpInfo* ne = frame[k].olstUsedIp.Append();
    ne->neID.Set(5);
    QAsnNeUsedIpInfo* a = ne->olstUsedIp.Append();
    SetIpv4(a->portIp, 0x0A010020u + static_cast<uint32_t>(k));
    a->portIndex->strFDN.Set("NE=5,PP=" + std::to_string(k));
  }
  SendAsnRsp(frame[0]);
  if (call == 1) return 0x42000123;
  return AsnEncode(frame[1], answer) ? 0 : -1;
}

bool ServeBrokenOff() {
  static const bool ok =
      TestTaskMgr() && ZetoTaskCreator::Instance()->RegisterRawCmd(11537906, 41, nullptr, &BrokenOff) == 0;
  return ok;
}

// Relayed or merged, the frames of the first answer are not delivered again
// with those of the retry.
TEST_P(Fanout, AManagerThatBreaksOffMidAnswerIsDeliveredOnce) {
  ASSERT_TRUE(ServeBrokenOff());
  Sql("insert into InventoryDB..tbl_RegInventoryView (ResourceType, NeMgrSvrProcType, NeMgrSvrProcHandle, DbName, "
      "ViewName) values (3000, 3022, " +
      std::to_string(ZetoGetProcHandle()) + ", 'InventoryDB', 'v_self')");
  for (bool relay : {true, false}) {
    g_brokenOffCalls = 0;
    if (relay) {
      const auto frames = Relayed(Window(0x0A010000, 0x0A0100FF), 2);
      ASSERT_EQ(2u, frames.size());
      EXPECT_EQ((std::vector<std::string>{"10.1.0.32"}), Addresses(frames[0]));
      EXPECT_EQ((std::vector<std::string>{"10.1.0.33"}), Addresses(frames[1]));
      EXPECT_EQ(2, frames[1].ulFrameTotal.Value());
    } else {
      QAsnSynUsedIPRsp agg;
      ASSERT_EQ(0u, CIpPoolMgr::Instance()->GetUsedIPFromNemgr(Window(0x0A010000, 0x0A0100FF), agg, false, false));
      EXPECT_EQ(2u, agg.olstUsedIp.Count());
    }
    EXPECT_EQ(2, g_brokenOffCalls.load());
  }
}

TEST_P(Fanout, NoManagerGivesOneEmptyFrameThatFailsAll) {
  const auto frames = Relayed(Window(0, 0xFFFFFFFF), 1);
  ASSERT_EQ(1u, frames.size());
  EXPECT_EQ(1, frames[0].ulFrameTotal.Value());
  EXPECT_EQ(1, frames[0].ulFrameNo.Value());
  EXPECT_EQ(0u, frames[0].olstUsedIp.Count());
  EXPECT_EQ(static_cast<long long>(IPALLOC_ERR_ALL_FAILED), frames[0].result->result.Value());
}

TEST_P(Fanout, RangeSyncKeepsTheWindowAndAddsNoDuplicates) {
  Register(0);
  ThePeers().Table(0, R"({"frames": 2, "used": [)" + Used(5, "10.1.0.5", "NE=5,PP=a") + "," +
                          Used(5, "10.1.0.6", "NE=5,PP=b") + "," + Used(6, "10.9.0.1", "NE=6,PP=c") + "," +
                          Used(6, "10.1.0.9", "") + "]}");
  Sql("insert into MCDB..nw_usedIPInfo (rangeID, linkID, ip, netmask, portfdn, neID, ipConf, usage, updatetime) "
      "values (3, 0, 167837701, 0, 'NE=5,PP=a', 5, 0, 0, 0)");
  Sql("insert into MCDB..nw_usedIPInfo (rangeID, linkID, ip, netmask, portfdn, neID, ipConf, usage, updatetime) "
      "values (3, 0, 167837705, 0, 'NE=6,PP=z', 6, 0, 0, 0)");
  CIPRangeDtlInfo range;
  range.m_iRangeID = 3;
  range.m_dwInitIP = 0x0A010000;
  range.m_dwEndIP = 0x0A0100FF;
  ASSERT_EQ(0u, CIpPoolMgr::Instance()->SynAllUsedIPbyRange(range, false));
  ASSERT_EQ(0u, CIpPoolMgr::Instance()->SynAllUsedIPbyRange(range, false));
  EXPECT_EQ((std::vector<std::string>{"167837701|NE=5,PP=a", "167837702|NE=5,PP=b", "167837705|NE=6,PP=z"}),
            Rows("select ip, portfdn from MCDB..nw_usedIPInfo order by ip"))
      << "10.9.0.1 lies outside; the blank-port report matches the stored row of its NE";
  EXPECT_TRUE(Logged("[GetUsedIPFromQASN]IP is not in the range."));
}

TEST_P(Fanout, ByNeListAsksTheOwnersOnly) {
  ThePeers().Table(0, R"({"used": [)" + Used(5, "10.1.0.5", "NE=5") + "," + Used(6, "10.1.0.6", "NE=6") + "]}");
  ThePeers().Table(1, R"({"used": [)" + Used(7, "10.1.0.7", "NE=7") + "]}");
  QAsnSynUsedIPReq req = Window(0x0A010000, 0x0A0100FF);
  req.nelist.Append()->Set(6);
  const auto frames = Relayed(req, 1);
  ASSERT_EQ(1u, frames.size());
  EXPECT_EQ((std::vector<std::string>{"10.1.0.6"}), Addresses(frames[0]));
}

TEST_P(Fanout, CancelledWithoutATaskContextRelaysNothing) {
  Register(0);
  ThePeers().Table(0, R"({"used": [)" + Used(5, "10.1.0.5", "NE=5") + "]}");
  QAsnSynUsedIPRsp agg;
  EXPECT_EQ(static_cast<uint32_t>(IPALLOC_ERR_CANCELED),
            CIpPoolMgr::Instance()->GetUsedIPFromNemgr(Window(0x0A010000, 0x0A0100FF), agg, true, true));
  EXPECT_EQ(static_cast<long long>(IPALLOC_ERR_CANCELED), agg.result->result.Value());
}

TEST_P(Fanout, RowsWithoutAPortAreReplacedByWhatTheManagersReport) {
  Sql("insert into MCDB..nw_IPRangeInfo (ipRangeName, startIP, endIP, IsAutoAlloc) values ('r', 167837696, "
      "167837951, 1)");
  const std::string range = Rows("select rangeID from MCDB..nw_IPRangeInfo")[0];
  for (const char* row : {"167837701, NULL, 5", "167837702, 'NE=5,PP=old', 5", "167837703, '', 7"})
    Sql("insert into MCDB..nw_usedIPInfo (rangeID, ip, portfdn, neID) values (" + range + ", " + row + ")");
  ThePeers().Table(0,
                   R"({"used": [)" + Used(5, "10.1.0.5", "NE=5,PP=a") + "," + Used(5, "10.1.0.9", "NE=5,PP=b") + "]}");
  ThePeers().Table(1, R"({"used": []})");
  // A refused insert leaves NE 5 with the rows it had.
  FailWhen("nw_usedIPInfo", "insert", "new.ip = 167837705");
  EXPECT_EQ(static_cast<uint32_t>(IPALLOC_ERR_DB), CIpPoolMgr::Instance()->ProcNullFDNIPInfo());
  NoFail("nw_usedIPInfo", "insert");
  EXPECT_EQ((std::vector<std::string>{"167837701||5", "167837702|NE=5,PP=old|5", "167837703||7"}),
            Rows("select ip, coalesce(portfdn, ''), neID from MCDB..nw_usedIPInfo order by ip"));
  ASSERT_EQ(0u, CIpPoolMgr::Instance()->ProcNullFDNIPInfo());
  EXPECT_EQ((std::vector<std::string>{"167837701|NE=5,PP=a|5", "167837703||7", "167837705|NE=5,PP=b|5"}),
            Rows("select ip, coalesce(portfdn, ''), neID from MCDB..nw_usedIPInfo order by ip"))
      << "NE 5's rows of the range are replaced; NE 7, reported by nobody, keeps its row";
}

TEST_P(Fanout, NamesFromTheResourceServiceThenTheNeManagers) {
  abtest::Peer().SetHandler([](const tolva_sim::RestPeer::Request& r) {
    if (r.path == "/rest/resource/v1/networkelements/instances")
      return tolva_sim::RestPeer::Answer{200, R"({"objList": [{"nativeId": "NE=5", "name": "rss-5"}]})"};
    return tolva_sim::RestPeer::Answer{404, "{}"};
  });
  ThePeers().Table(0, R"({"names": {"6": "mgr-6"}, "ports": {"NE=6,S=1,PP=1|1|2|GE2": {"name": ""
      , "defaultName": "P2"}, "NE=5,S=1,PP=1|1|1|GE1": {"name": "GE-one"}}})");
  std::vector<CIPResDispInfo> recs(5);
  const std::pair<uint32_t, const char*> rows[] = {{5, "NE=5,S=1,PP=1|1|1|GE1"},
                                                   {6, "NE=6,S=1,PP=1|1|2|GE2"},
                                                   {6, "NE=6"},
                                                   {8, "NE=8,S=1,PP=1|1|3|GE3"},
                                                   {5, "NE=5,S=1,PP=1|1|9|GE9,SUBIF=4"}};
  for (size_t i = 0; i < recs.size(); ++i) {
    recs[i].m_dwDevID = rows[i].first;
    recs[i].m_strResFDN = rows[i].second;
  }
  uint64_t err = 0;
  GetDevName(recs, err);
  EXPECT_EQ(0u, err);
  EXPECT_EQ("rss-5", recs[0].m_strDevName);
  EXPECT_EQ("mgr-6", recs[1].m_strDevName);
  EXPECT_EQ("mgr-6", recs[2].m_strDevName) << "one lookup serves both records of NE 6";
  EXPECT_EQ("", recs[3].m_strDevName) << "owned by a process of another type";
  recs.erase(recs.begin() + 3);  // no NE manager of NE 8's owner runs here
  GetPortNameByPortFDN(recs, err);
  EXPECT_EQ(0u, err);
  EXPECT_EQ("GE-one", recs[0].m_strPortName);
  EXPECT_EQ("P2", recs[1].m_strPortName) << "the default name when the name is empty";
  EXPECT_EQ("", recs[2].m_strPortName);
  EXPECT_EQ("GE9.4", recs[3].m_strPortName);
  std::string log = tolva_test::ReadFile(ThePeers().dir.File("0.log"));
  EXPECT_NE(std::string::npos, log.find(R"("nes":[6])")) << log;

  ThePeers().Table(0, R"({"failTimes": {"2622074": 99}})");
  recs[1].m_strDevName.clear();
  GetDevName(recs, err);
  EXPECT_EQ(0x42000123u, err);
}

// The NE managers' facts (command 2621458) and the one-id that stands in
// for an NE in the topology look-ups.
TEST_P(Fanout, OneIdsFromTheNeManagersStandInForTheirNEs) {
  ThePeers().Table(0, R"({"oneIDs": {"6": 7}, "names": {"5": "five"}})");
  std::list<CIpNeInfo> infos;
  ASSERT_EQ(0, CIpPoolMgr::GetNeInfo({5, 6, 7}, infos));
  ASSERT_EQ(3u, infos.size());
  std::map<uint64_t, CIpNeInfo> byNe;
  for (const CIpNeInfo& i : infos) byNe[i.m_ulNeID] = i;
  EXPECT_EQ("five", byNe[5].m_strName);
  EXPECT_EQ(0u, byNe[5].m_ulOneID);
  EXPECT_EQ(7u, byNe[6].m_ulOneID);
  EXPECT_EQ(5u, CIpPoolMgr::ReplaceByOneID(5)) << "a one-id of 0 leaves the NE";
  EXPECT_EQ(7u, CIpPoolMgr::ReplaceByOneID(6));

  // NE 6 is not in the topology; its one-id 7 is.
  PutNE(7);
  std::list<std::string> subnets;
  EXPECT_EQ(-1, CIpPoolMgr::GetParentSubnetsByNE(6, subnets, false));
  subnets.clear();
  // With the flag NE 7's origin is found; its ancestors are asked of a
  // topology service that this test does not run.
  EXPECT_EQ(-1, CIpPoolMgr::GetParentSubnetsByNE(6, subnets, true));
  EXPECT_EQ((std::list<std::string>{"S102"}), subnets);
  EXPECT_TRUE(Logged("GetParentSubnetsByNet netID = 7 result = -1"));

  // The index filters with the flag look for NE 7 where NE 6 is asked.
  std::vector<CIpPoolMgr::RangeSubnets> index(2);
  index[0].range.m_isAutoAlloc = 2;
  index[0].neBySubnet = {{"S201", {7}}};
  index[1].range.m_isAutoAlloc = 1;
  index[1].neBySubnet = {{"S201", {7}}, {"S202", {5}}};
  CPortIPInfo lsr;
  lsr.m_dwNeID = 6;
  CLinkAllocIPInfo link;
  link.m_oSrcPort.m_dwNeID = 6;
  link.m_oDstPort.m_dwNeID = 5;
  for (bool oneId : {false, true}) {
    std::vector<CIPRangeDtlInfo> lsrs, links;
    CIpPoolMgr::GetLsrRangesByIndex(lsrs, lsr, index, oneId);
    CIpPoolMgr::GetLinkRangesByIndex(links, link, index, oneId);
    EXPECT_EQ(oneId ? 1u : 0u, lsrs.size()) << oneId;
    EXPECT_EQ(oneId ? 1u : 0u, links.size()) << oneId;
  }

  // An empty list asks about every NE of the NE proxy (here without NE 8,
  // whose manager does not run); a manager's error is the result and its
  // NEs are still read.
  const std::string mc = tolva_test::ReadFile(ThePeers().dir.File("mc.json"));
  const size_t eight = mc.find(R"(,{"devId": 8)");
  ASSERT_NE(std::string::npos, eight);
  tolva_test::WriteFile(ThePeers().dir.File("mc.json"), mc.substr(0, eight) + "]}");
  ThePeers().Table(1, R"({"returnCode": {"2621458": 9}})");
  infos.clear();
  const int rc = CIpPoolMgr::GetNeInfo({}, infos);
  tolva_test::WriteFile(ThePeers().dir.File("mc.json"), mc);
  EXPECT_EQ(9, rc);
  std::set<uint64_t> seen;
  for (const CIpNeInfo& i : infos) seen.insert(i.m_ulNeID);
  EXPECT_EQ((std::set<uint64_t>{5, 6, 7}), seen);
  EXPECT_TRUE(Logged("ERROR: 'GetNeInfo nemgr have error!', errCode(9)"));
}

ADDRBROKER_BOTH_BACKENDS(Fanout);

// An NE manager that announces two frames and sends only the first: the
// fan-out waits its 90 s for the second, then relays what came as the whole
// answer. (No database is read on the way by NE.)
TEST(FanoutWait, AFrameThatNeverComesIsWaitedForNinetySeconds) {
  ASSERT_TRUE(ThePeers().ok) << ThePeers().why;
  ThePeers().Table(0, R"({"frames": 2, "framesSent": 1, "used": [)" + Used(5, "10.1.0.5", "NE=5,PP=a") + "," +
                          Used(5, "10.1.0.6", "NE=5,PP=b") + "]}");
  QAsnSynUsedIPReq req = Window(0x0A010000, 0x0A0100FF);
  req.nelist.Append()->Set(5);
  std::mutex linesMutex;
  std::vector<std::string> lines;
  SetIpAllocLineObserver([&](const std::string& l) {
    std::lock_guard<std::mutex> g(linesMutex);
    lines.push_back(l);
  });
  const auto start = std::chrono::steady_clock::now();
  const auto frames = Relayed(req, 1, 150000);
  const auto waited = std::chrono::steady_clock::now() - start;
  SetIpAllocLineObserver(nullptr);
  ThePeers().Table(0, "{}");
  // The wait that ran out is traced.
  bool traced = false;
  for (const std::string& l : lines)
    traced = traced || l.find("1 of 2 frames, no further frame within 90 s") != std::string::npos;
  EXPECT_TRUE(traced);
  ASSERT_EQ(1u, frames.size());
  EXPECT_EQ(1, frames[0].ulFrameTotal.Value());
  EXPECT_EQ(1, frames[0].ulFrameNo.Value());
  EXPECT_EQ((std::vector<std::string>{"10.1.0.5"}), Addresses(frames[0]));
  EXPECT_GE(waited, std::chrono::seconds(89));
  EXPECT_LT(waited, std::chrono::seconds(130));
}

// Merging a frame: its error list, even an empty one, gives the aggregate
// a first error entry that collects the NE ids of every entry.
TEST(FanoutMerge, ErrorListsCollectTheirNeIdsInTheFirstEntry) {
  struct Case {
    const char* name;
    std::vector<std::vector<int>> entries;  // null list when none
    bool hasList;
    std::vector<int> ids;
  } cases[] = {{"no list", {}, false, {}},
               {"empty list", {}, true, {}},
               {"two entries", {{4, 5}, {6}}, true, {4, 5, 6}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QAsnSynUsedIPRsp frame, agg;
    if (c.hasList) {
      qcommon::QAsnErrInfoList* list = frame.result->errList.GetOrCreate();
      for (const auto& ids : c.entries) {
        qcommon::QAsnErrInfo* e = list->Append();
        for (int id : ids) e->objID.Append()->Set(id);
      }
    }
    CIpPoolMgr::Instance()->FillInQAsnSynUsedIPRsp(frame, agg);
    if (!c.hasList) {
      EXPECT_EQ(nullptr, agg.result->errList.get());
      continue;
    }
    ASSERT_NE(nullptr, agg.result->errList.get());
    ASSERT_EQ(1u, agg.result->errList->Count());
    std::vector<int> got;
    for (const AsnTinyInt& id : agg.result->errList->begin()->objID) got.push_back(static_cast<int>(id.Value()));
    EXPECT_EQ(c.ids, got);
    EXPECT_EQ(0, agg.result->result.Value());
  }
}

}  // namespace
