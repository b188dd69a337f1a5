// The module in a process of its own making (3022, task manager 1) over a
// private NATS server on both back ends: start-up, the report switches
// (69894) and NE reports (11537909) sent over the transport, and automatic
// creation through the NE creation service stand-in (process 178), gateways
// first.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "ModuleMgr.h"
#include "NEDectDataMgr.h"
#include "QScoutry.h"
#include "ScoutryModule.h"
#include "ScoutryNotifyMgr.h"
#include "ScoutryTestCall.h"
#include "ScoutryTestEnv.h"
#include "SysConfReader.h"
#include "TEScoutryDBOper.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"
#include "qcommon.h"
#include "udao.h"

namespace {

// Runs the scoutry module against a live transport and a child process that plays the creation
// service. A World built once holds the server, the key file and that child; each test then loads
// its own deployment and empties tables and caches. Requests are encoded, sent to this same
// process and their answers decoded, after which the test compares the answer, the child's log and
// the cached records. The World outlives a single test, so the child's log grows from one back end
// to the next.
bool WaitFor(const std::function<bool()>& f, int ms = 20000) {
  for (int i = 0; i < ms / 10; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return f();
}

// The constructor returns early on any failure and leaves ok false, which SetUp asserts on. Member
// order matters: nats is built from dir's path, and on destruction the creator goes first, then
// the server, then the directory.
struct World {
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats{dir.Path()};
  tolva_test::ChildProcess creator;
  bool ok = false;
  World() {
    // One install for the suite: this process and the creator sign and verify
    // under this key file (children get it as TOLVA_KEY_FILE).
    ZetoKeyStore::Instance().SetPath(dir.File("keys/tolva.key"));
    if (ZetoKeyStore::Instance().Init() != 0) return;
    if (!nats.Start()) return;
    const std::string conf = nats.WriteDeployFile();
    if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf) != 0) return;
    if (!InitProcessEnv(3022, nullptr, false, 0, nullptr, true)) return;
    auto* tm = new ZetoGnlTaskMgr(ZetoAppMgr::Instance(), ZetoGetThrMgr(), 1, 4);
    // The two calls report success differently: InitEnv with 1, TMInsertTaskMgr with 0.
    if (tm->InitEnv() != 1 || ZetoAppMgr::Instance()->TMInsertTaskMgr(tm, false) != 0) return;
    const std::string ready = dir.File("creator.ready");
    // The refused id is 9 × 65536 + 3 = 589827, that is 0x90003, the NE the test expects to fail.
    if (!creator.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "necreator", "simnecreator"},
                       {"APP_CONF_FILE=" + conf, "SIMNECREATOR_READY=" + ready,
                        "SIMNECREATOR_LOG=" + dir.File("created.txt"), "SIMNECREATOR_REFUSE=589827",
                        "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                       dir.File("creator.out")))
      return;
    // A started process may not be listening yet, so ok waits up to 10 s for the ready file.
    ok = WaitFor([&] { return tolva_test::FileExists(ready); }, 10000);
  }
  ~World() {
    creator.Signal(SIGTERM);
    creator.Wait(10000);
  }
};

// Built on first use and kept until the process exits, so both back ends share one server and one
// creator.
World& TheWorld() {
  static World w;
  return w;
}

// False means that the request did not encode or that no usable answer came; rsp should be read
// only after true.
template <class Rsp>
bool Send(uint32_t code, const AsnType& req, Rsp& rsp) {
  std::string enc;
  if (!AsnEncode(req, enc)) return false;
  return scoutry_test::Ask(scoutry_test::ToModule(code, enc), 30, rsp);
}

class ScoutryModule : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TheWorld().ok) << tolva_test::ReadFile(TheWorld().dir.File("creator.out"));
    // The database is fresh for each test, but the NATS URL is the World's, since the creator
    // stays connected to that server.
    tolva_test::LoadDbDeployFile(m_dir.File("deploy.json"), GetParam(), m_dir.Path() + "/db",
                                 R"("nats": {"url": ")" + TheWorld().nats.Url() + R"("})");
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(0, ZetoKeyStore::Instance().Init());
    scoutry_test::EmptyTablesAndCaches({});
  }
  void TearDown() override { scoutry_test::ClearCaches(); }
  tolva_test::TempDir m_dir;
};

// Ids pass through int32_t, so one with the top bit set travels as a negative number: 0x80010001
// becomes -2147418111. The ids used here, such as 0x90001, stay as they are. The new entry is
// returned so that a caller can set more fields, as the gateway's name is below.
q_scoutry::QAsnNeReportInfo* Report(q_scoutry::QAsnReportNEReq& req, uint32_t phy, uint32_t gne, const char* ip) {
  q_scoutry::QAsnNeReportInfo* n = req.oReportNeLst.Append();
  n->phyID.Set(static_cast<long long>(static_cast<int32_t>(phy)));
  n->gneID.Set(static_cast<long long>(static_cast<int32_t>(gne)));
  n->gneIp.Set(ip);
  n->gnePort.Set(1400);
  return n;
}

}  // namespace

// Goes through three states in order: detection off, detection and creation switched on, then one
// mixed report whose outcome is checked in the answer, in the creator's log and in the records.
TEST_P(ScoutryModule, ReportsBecomeRecordsAndGatewaysAreCreatedFirst) {
  ModuleObject* m = ModuleMgr::Instance()->FindModule("scoutry");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ("scoutry", m->GetModuleName());
  EXPECT_EQ(5000, m->GetModuleID());
  uint64_t v = 0;
  EXPECT_EQ(nullptr, m->QueryInterface("anything", v));
  ASSERT_EQ(0, m->Init());

  // Detection switched off: a report stores nothing and answers success.
  q_scoutry::QAsnReportSwitchReq sw;
  q_scoutry::QAsnReportSwitchRsp swr;
  ASSERT_TRUE(Send(69894, sw, swr));
  EXPECT_EQ(0, swr.oldSwitch.Value());
  EXPECT_EQ(0, swr.newSwitch.Value());
  EXPECT_TRUE(swr.result->isSuccess.Value());
  q_scoutry::QAsnReportNEReq off;
  Report(off, 0x90001, 0x90001, "127.0.0.2");
  q_scoutry::QAsnReportNERsp offr;
  ASSERT_TRUE(Send(11537909, off, offr));
  EXPECT_EQ(0, offr.erroResult->result.Value());
  EXPECT_FALSE(offr.erroResult->errList);
  EXPECT_EQ(0u, NEDectDataMgr::instance().Count());

  TEUserPara p;
  p.mEnableNew = true;
  p.mPara.mCreate = true;
  ASSERT_EQ(0, NEDectDataMgr::instance().SetUsrPara(p));
  // Starts from an empty answer so that no value of the first exchange can pass for one of the
  // second.
  swr = q_scoutry::QAsnReportSwitchRsp();
  ASSERT_TRUE(Send(69894, sw, swr));
  EXPECT_EQ(1, swr.newSwitch.Value());

  // Two NEs behind a gateway reported before it, one the creator refuses
  // (589827 = 9:3), one without gateway id.
  q_scoutry::QAsnReportNEReq req;
  Report(req, 0x90002, 0x90001, "127.0.0.2");
  Report(req, 0x90003, 0x90001, "127.0.0.2");
  Report(req, 0x90001, 0x90001, "127.0.0.2")->neName.Set("Gateway-9");
  Report(req, 0x90004, 0, "");
  q_scoutry::QAsnReportNERsp rsp;
  ASSERT_TRUE(Send(11537909, req, rsp));
  ASSERT_TRUE(rsp.erroResult->errList);
  // The entries are searched by id and code together, so their order in the list does not matter.
  bool refusedListed = false, notTaken = false;
  const qcommon::QAsnErrInfoList& errs = *rsp.erroResult->errList;
  for (unsigned long i = 0; i < errs.Count(); ++i) {
    const long long phy = errs.At(i)->objID.At(0)->Value(), code = errs.At(i)->errCode.Value();
    if (phy == 0x90003 && code == 0x42008138) refusedListed = true;
    if (phy == 0x90004 && code == 0x42000043) notTaken = true;
  }
  EXPECT_TRUE(refusedListed);
  EXPECT_TRUE(notTaken);
  // One failed NE is enough for a non-zero overall result, even though 0x90001 and 0x90002 are
  // created.
  EXPECT_NE(0, rsp.erroResult->result.Value());

  // The gateway went in a request of its own before the NEs behind it.
  const std::vector<std::string> lines = tolva_test::SplitLines(tolva_test::ReadFile(TheWorld().dir.File("created.txt")));
  // Must be an ASSERT: with fewer than two lines, size() - 2 would wrap round and index far
  // outside the vector. Only the last two lines are compared because the log still holds those of
  // an earlier back end.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ("9:1", lines[lines.size() - 2]);
  EXPECT_EQ("9:2,9:3", lines.back());
  std::list<TransNERecord> records;
  ASSERT_EQ(0, NEDectDataMgr::instance().GetNEInfo({}, records));
  // Four NEs were reported but three are stored: 0x90004, without a gateway id, leaves no record.
  // The refused 0x90003 does keep one, with NE id 0 and the refusal's code.
  ASSERT_EQ(3u, records.size());
  for (const TransNERecord& r : records) {
    if (r.mPhyID == 0x90003) {
      EXPECT_EQ(0u, r.mNeId);
      EXPECT_EQ(0x42008138, r.mResult);
    } else {
      EXPECT_NE(0u, r.mNeId) << r.mPhyID;
    }
    // This NE was reported without a name; the expected one is made of the two halves of its id,
    // 0x90002 being 9 and 2.
    if (r.mPhyID == 0x90002) {
      EXPECT_EQ("NE9-2", r.mName);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ScoutryModule, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });
