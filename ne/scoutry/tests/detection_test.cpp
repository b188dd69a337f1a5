// NE detection end to end, on both back ends: this process is the detection
// process (3022) with the module; a subnet of 100 simulated NEs on
// 127.0.0.2–127.0.0.101 (10 gateways, 90 behind them, 5 faulty), an NE
// manager that sweeps it over SNMP and reports what answers, the NE creation
// service stand-in (178) that logs in to each NE's gateway, and a client
// process (3003) that writes down the change broadcasts. Also the creation
// service's bad answers: silence (time-outs on the host clock) and bytes
// that do not decode.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "ModuleMgr.h"
#include "NEDectDataMgr.h"
#include "QScoutry.h"
#include "ScoutryNotifyMgr.h"
#include "ScoutryTestCall.h"
#include "ScoutryTestEnv.h"
#include "SysConfReader.h"
#include "TEScoutryDBOper.h"
#include "TestSupport.h"
#include "ZetoAnswerSlot.h"
#include "ZetoAppMgr.h"
#include "ZetoClock.h"
#include "ZetoErrorCode.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"
#include "qcommon.h"
#include "udao.h"

namespace {

constexpr long long kLoginRefused = 0x42008138;

bool WaitFor(const std::function<bool()>& f, int ms = 30000) {
  for (int i = 0; i < ms / 10; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return f();
}

uint32_t Phy(int gateway, int member) { return static_cast<uint32_t>((gateway + 1) << 16 | member); }

// Gateway g (0–9) on 127.0.0.(2+g) with physical id (g+1):1; NE i (0–89)
// on 127.0.0.(12+i), behind gateway i / 9, with physical id (g+1):(i%9+2).
// The last five NEs are faulty.
const std::map<std::string, std::string> kFaults = {{"127.0.0.97", "silence"},
                                                    {"127.0.0.98", "wrong-community"},
                                                    {"127.0.0.99", "malformed"},
                                                    {"127.0.0.100", "refuse-login"},
                                                    {"127.0.0.101", "refuse-login"}};

constexpr const char* kNeUser = "admin";
constexpr const char* kNePassword = "Ne-Pass 7";  // the gateways' login

std::string SubnetConfig(int snmpPort, int loginPort, std::set<uint32_t>& healthy, std::set<uint32_t>& refused,
                         std::set<uint32_t>& gateways) {
  std::ostringstream out;
  out << R"({"snmpPort": )" << snmpPort << R"(, "loginPort": )" << loginPort << R"(, "user": ")" << kNeUser
      << R"(", "password": ")" << kNePassword << R"(", "nes": [)";
  for (int i = 0; i < 100; ++i) {
    const int g = i < 10 ? i : (i - 10) / 9;
    const uint32_t phy = i < 10 ? Phy(g, 1) : Phy(g, (i - 10) % 9 + 2);
    const std::string address = "127.0.0." + std::to_string(2 + i);
    const auto fault = kFaults.find(address);
    const std::string f = fault != kFaults.end() ? fault->second : "";
    if (f.empty()) healthy.insert(phy);
    if (f == "refuse-login") refused.insert(phy);
    if (i < 10) gateways.insert(phy);
    out << (i > 0 ? "," : "") << R"({"address": ")" << address << R"(", "phyId": )" << phy << R"(, "gneId": )"
        << Phy(g, 1) << R"(, "gneAddress": "127.0.0.)" << 2 + g << R"(", "name": "sim-)" << (phy >> 16) << "-"
        << (phy & 0xFFFF) << R"(", "fault": ")" << f << R"("})";
  }
  out << "]}";
  return out.str();
}

struct World {
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats{dir.Path()};
  tolva_test::ChildProcess subnet, creator, client, mc;
  zeto::ManualClock clock;
  std::set<uint32_t> healthy, refused, gateways;
  int snmpPort = 0;
  std::string conf, keyFile, why;
  bool ok = false;
  World() {
    // The auto-create timer is armed on this clock when the module starts.
    zeto::SetClock(&clock);
    if (!nats.Start()) {
      why = "NATS does not start";
      return;
    }
    conf = nats.WriteDeployFile();
    if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf) != 0 ||
        !InitProcessEnv(3022, nullptr, false, 0, nullptr, true)) {
      why = "the process does not start";
      return;
    }
    auto* tm = new ZetoGnlTaskMgr(ZetoAppMgr::Instance(), ZetoGetThrMgr(), 1, 16);
    if (tm->InitEnv() != 1 || ZetoAppMgr::Instance()->TMInsertTaskMgr(tm, false) != 0) {
      why = "task manager 1 does not start";
      return;
    }
    // The install key of every process here, and the management-centre
    // stand-in that hands out the system RSA key pair under it: the module
    // encrypts the creation password with it, the creation service decrypts.
    keyFile = dir.File("keys/tolva.key");
    ZetoKeyStore::Instance().SetPath(keyFile);
    const std::string pem = dir.File("rsa.pem");
    tolva_test::ChildProcess gen;
    if (ZetoKeyStore::Instance().Init() != 0 ||
        !gen.Start({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", pem}) ||
        gen.Wait(60000) != 0) {
      why = "no install key or RSA key pair";
      return;
    }
    snmpPort = tolva_test::FreePort();
    const int loginPort = tolva_test::FreePort();
    tolva_test::WriteFile(dir.File("subnet.json"), SubnetConfig(snmpPort, loginPort, healthy, refused, gateways));
    const std::string launch = tolva_test::BinaryPath("tolva-launch"), libs = tolva_test::LibraryDir();
    if (!subnet.Start({tolva_test::BinaryPath("tolva-sim-ne-subnet"), "--config", dir.File("subnet.json"), "--ready",
                       dir.File("subnet.ready")},
                      {}, dir.File("subnet.out")) ||
        !mc.Start({launch, "--name", "mcstandin", "mcstandin"},
                  {"APP_CONF_FILE=" + conf, "MCSTANDIN_READY=" + dir.File("mc.ready"),
                   "MCSTANDIN_LOG=" + dir.File("mc.requests"), "MCSTANDIN_RSA_PEM=" + pem, "TOLVA_KEY_FILE=" + keyFile,
                   "TOLVA_MODULE_PATH=" + libs},
                  dir.File("mc.out")) ||
        !creator.Start(
            {launch, "--name", "necreator", "simnecreator"},
            {"APP_CONF_FILE=" + conf, "SIMNECREATOR_READY=" + dir.File("creator.ready"),
             "SIMNECREATOR_LOG=" + dir.File("created.txt"), "SIMNECREATOR_INFLIGHT=" + dir.File("inflight.txt"),
             "SIMNECREATOR_CONTROL=" + dir.File("control"), "SIMNECREATOR_LOGIN_PORT=" + std::to_string(loginPort),
             "TOLVA_KEY_FILE=" + keyFile, "TOLVA_MODULE_PATH=" + libs},
            dir.File("creator.out")) ||
        !client.Start({launch, "--name", "scoutryclient", "simscoutryclient"},
                      {"APP_CONF_FILE=" + conf, "SIMSCOUTRYCLIENT_READY=" + dir.File("client.ready"),
                       "SIMSCOUTRYCLIENT_LOG=" + dir.File("client.txt"), "TOLVA_MODULE_PATH=" + libs},
                      dir.File("client.out"))) {
      why = "a stand-in does not start";
      return;
    }
    ok = WaitFor([&] {
      return tolva_test::FileExists(dir.File("subnet.ready")) && tolva_test::FileExists(dir.File("creator.ready")) &&
             tolva_test::FileExists(dir.File("client.ready")) && tolva_test::FileExists(dir.File("mc.ready"));
    });
    if (!ok) why = "the stand-ins are not ready: " + tolva_test::ReadFile(dir.File("subnet.out"));
  }
  ~World() {
    for (tolva_test::ChildProcess* p : {&client, &creator, &subnet, &mc}) {
      p->Signal(SIGTERM);
      p->Wait(10000);
    }
    zeto::SetClock(nullptr);
  }
  std::vector<std::string> Lines(const std::string& name) {
    return tolva_test::SplitLines(tolva_test::ReadFile(dir.File(name)));
  }
  void Control(const std::string& text) { tolva_test::WriteFile(dir.File("control"), text); }
};

World& TheWorld() {
  static World w;
  return w;
}

// Bytes sent to this process as command 11537909: the answer's error code,
// its body in `body`.
uint32_t SendRaw(const std::string& enc, std::string& body) {
  std::unique_ptr<CmdMSG> answer;
  scoutry_test::Exchange(scoutry_test::ToModule(11537909, enc), 30, answer);
  if (answer == nullptr) return ZETO_ERR_TIMEOUT;
  body.assign(reinterpret_cast<const char*>(answer->Body()), answer->BodyLen());
  return answer->m_ulErrorCode;
}

// A report sent to this process as an NE manager would send it.
bool SendReport(const q_scoutry::QAsnReportNEReq& req, q_scoutry::QAsnReportNERsp& rsp) {
  std::string enc;
  if (!AsnEncode(req, enc)) return false;
  return scoutry_test::Ask(scoutry_test::ToModule(11537909, enc), 30, rsp);
}

// An NE of the subnet's first gateway (127.0.0.2).
void AddReport(q_scoutry::QAsnReportNEReq& req, uint32_t phy, uint32_t gne) {
  q_scoutry::QAsnNeReportInfo* n = req.oReportNeLst.Append();
  n->phyID.Set(static_cast<long long>(static_cast<int32_t>(phy)));
  n->gneID.Set(static_cast<long long>(static_cast<int32_t>(gne)));
  n->gneIp.Set("127.0.0.2");
  n->gnePort.Set(1400);
}

std::map<uint32_t, TransNERecord> Records() {
  std::list<TransNERecord> all;
  NEDectDataMgr::instance().GetNEInfo({}, all);
  std::map<uint32_t, TransNERecord> out;
  for (const TransNERecord& r : all) out[static_cast<uint32_t>(r.mPhyID)] = r;
  return out;
}

// Physical ids of one line of the creation service's log ("9:1,9:2").
std::vector<uint32_t> LinePhys(const std::string& line) {
  std::vector<uint32_t> out;
  std::istringstream in(line);
  std::string item;
  while (std::getline(in, item, ',')) {
    const size_t colon = item.find(':');
    if (colon == std::string::npos) continue;
    out.push_back(static_cast<uint32_t>(std::stoul(item.substr(0, colon)) << 16 | std::stoul(item.substr(colon + 1))));
  }
  return out;
}

class ScoutryDetection : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    World& w = TheWorld();
    ASSERT_TRUE(w.ok) << w.why << tolva_test::ReadFile(w.dir.File("creator.out"));
    scoutry_test::LoadDeployment(m_dir, GetParam(), w.keyFile, R"("nats": {"url": ")" + w.nats.Url() + R"("})");
    if (IsSkipped() || HasFatalFailure()) return;
    scoutry_test::EmptyTablesAndCaches({"tbl_scoutry_ne", "tbl_scoutry_para"});
    if (HasFatalFailure()) return;
    ModuleObject* m = ModuleMgr::Instance()->FindModule("scoutry");
    ASSERT_NE(nullptr, m);
    ASSERT_EQ(0, m->Init());
    for (const char* f : {"created.txt", "inflight.txt", "client.txt", "control"})
      tolva_test::WriteFile(w.dir.File(f), "");
  }
  void TearDown() override {
    ZetoAnswerSlot::SetTimeoutsOnHostClock(false);
    TheWorld().Control("");
    scoutry_test::ClearCaches();
    ZetoKeyStore::Instance().SetPath("");
  }
  void SwitchOn(bool create, const std::string& password = kNePassword) {
    TEUserPara p;
    p.mEnableNew = true;
    p.mPara.mCreate = create;
    p.mPara.mUsrName = kNeUser;
    p.mPara.mPasswd = password;
    ASSERT_EQ(0, NEDectDataMgr::instance().SetUsrPara(p));
  }
  tolva_test::TempDir m_dir;
};

TEST_P(ScoutryDetection, HundredNesAreSweptReportedAndCreatedGatewaysFirst) {
  World& w = TheWorld();
  w.Control("delay 100\n");  // long enough for runs to overlap
  SwitchOn(true);
  tolva_test::ChildProcess sweeper;
  const std::string done = m_dir.File("sweep.txt");
  ASSERT_TRUE(sweeper.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "sweeper", "simnemgr"},
                            {"APP_CONF_FILE=" + w.conf, "SIMNEMGR_PROC=2301", "SIMNEMGR_SWEEP=127.0.0.2-127.0.0.101",
                             "SIMNEMGR_SWEEP_PORT=" + std::to_string(w.snmpPort), "SIMNEMGR_SWEEP_DONE=" + done,
                             "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                            m_dir.File("sweeper.out")));
  ASSERT_TRUE(WaitFor([&] { return tolva_test::ReadFile(done).find("\"found\"") != std::string::npos; }, 60000))
      << tolva_test::ReadFile(done) << tolva_test::ReadFile(m_dir.File("sweeper.out"));
  sweeper.Signal(SIGTERM);
  sweeper.Wait(10000);
  EXPECT_NE(std::string::npos, tolva_test::ReadFile(done).find("\"found\":97"));
  // Every report run has answered; what they left is the timer's.
  const size_t reportRequests = w.Lines("created.txt").size();

  // The three NEs that gave no SNMP answer are not reported.
  auto settled = [&] {
    size_t n = 0;
    for (const auto& [phy, r] : Records()) n += (r.mNeId != 0 || r.mResult != 0) ? 1 : 0;
    return n;
  };
  // The timer's runs: 5 s on the host clock each time; an advance during a
  // run (the timer is armed again only after it) is simply repeated.
  for (int round = 0; round < 400 && settled() < 97; ++round) {
    const size_t before = settled();
    w.clock.Advance(std::chrono::seconds(5));
    WaitFor([&] { return settled() > before; }, 250);
  }
  const long long last =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  long long first = last;
  for (const std::string& l : tolva_test::SplitLines(tolva_test::ReadFile(done))) {
    const size_t at = l.find("\"sentAt\":");
    if (at != std::string::npos) first = std::min(first, std::stoll(l.substr(at + 9)));
  }
  std::cout << "[detection] first report to last NE created: " << last - first << " ms (" << GetParam()
            << "; the creation service waits 100 ms a request)\n";

  const std::map<uint32_t, TransNERecord> records = Records();
  ASSERT_EQ(97u, records.size());
  for (uint32_t phy : w.healthy) {
    ASSERT_EQ(1u, records.count(phy)) << phy;
    EXPECT_NE(0u, records.at(phy).mNeId) << phy;
    EXPECT_EQ(0, records.at(phy).mResult) << phy;
  }
  for (uint32_t phy : w.refused) {
    ASSERT_EQ(1u, records.count(phy)) << phy;
    EXPECT_EQ(0u, records.at(phy).mNeId) << phy;
    EXPECT_EQ(kLoginRefused, records.at(phy).mResult) << phy;
  }

  // Gateways first: every gateway went out before any NE behind one; report
  // runs asked for at most 10 NEs, timer runs for at most 20.
  const std::vector<std::string> lines = w.Lines("created.txt");
  std::set<uint32_t> sent;
  bool memberSeen = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::vector<uint32_t> phys = LinePhys(lines[i]);
    EXPECT_LE(phys.size(), i < reportRequests ? 10u : 20u) << lines[i];
    for (uint32_t phy : phys) {
      sent.insert(phy);
      if (w.gateways.count(phy) != 0)
        EXPECT_FALSE(memberSeen) << "gateway " << phy << " after an NE behind a gateway";
      else
        memberSeen = true;
    }
  }
  EXPECT_EQ(97u, sent.size());
  // At no time more than 10 requests (one run sends one at a time) or 40 NEs.
  size_t maxRequests = 0, maxNes = 0;
  for (const std::string& l : w.Lines("inflight.txt")) {
    size_t r = 0, n = 0;
    std::istringstream(l) >> r >> n;
    maxRequests = std::max(maxRequests, r);
    maxNes = std::max(maxNes, n);
  }
  EXPECT_LE(maxRequests, 10u);
  EXPECT_LE(maxNes, 40u);
  std::cout << "[detection] at most " << maxRequests << " requests and " << maxNes << " NEs in creation at once\n";

  // The client heard each new record (0), each result (1) and, after the two
  // refused records are deleted, their deletion (2).
  std::vector<uint64_t> gone;
  for (uint32_t phy : w.refused) gone.push_back(records.at(phy).mSerial);
  ASSERT_EQ(0, NEDectDataMgr::instance().DelNE(gone));
  std::map<int, std::set<uint32_t>> heard;
  std::set<uint32_t> createdHeard, refusedHeard;
  std::string deleted;
  ASSERT_TRUE(WaitFor([&] {
    heard.clear();
    createdHeard.clear();
    refusedHeard.clear();
    deleted.clear();
    for (const std::string& l : w.Lines("client.txt")) {
      std::istringstream in(l);
      int type = -1;
      in >> type;
      std::string item;
      while (in >> item) {
        std::istringstream f(item);
        std::string serial, phy, ne, result;
        std::getline(f, serial, ':');
        std::getline(f, phy, ':');
        std::getline(f, ne, ':');
        std::getline(f, result, ':');
        if (type == 2) deleted += serial + " ";
        const uint32_t p = static_cast<uint32_t>(std::stoll(phy));
        heard[type].insert(p);
        if (type == 1 && ne != "0") createdHeard.insert(p);
        if (type == 1 && std::stoll(result) == kLoginRefused) refusedHeard.insert(p);
      }
    }
    return heard[0].size() == 97 && createdHeard.size() == w.healthy.size() && refusedHeard.size() == 2 &&
           !deleted.empty();
  })) << heard[0].size()
      << " new, " << createdHeard.size() << " created, deleted: " << deleted
      << tolva_test::ReadFile(w.dir.File("client.out"));
  EXPECT_EQ(std::to_string(gone[0]) + " " + std::to_string(gone[1]) + " ", deleted);
  EXPECT_EQ(w.healthy, createdHeard);
  EXPECT_EQ(w.refused, refusedHeard);  // the refusal's code reached the client

  // The gateways took the password, so it reached the creation service
  // deciphered there; it shows in nothing the peers wrote down.
  for (const char* f : {"created.txt", "inflight.txt", "client.txt", "creator.out", "client.out", "mc.out",
                        "mc.requests", "subnet.out"})
    EXPECT_EQ(std::string::npos, tolva_test::ReadFile(w.dir.File(f)).find(kNePassword)) << f;
  EXPECT_EQ(std::string::npos, tolva_test::ReadFile(done).find(kNePassword));
}

TEST_P(ScoutryDetection, AWrongCreationPasswordIsRefusedByTheGateway) {
  SwitchOn(true, "not the password");
  q_scoutry::QAsnReportNEReq req;
  AddReport(req, Phy(0, 1), Phy(0, 1));
  q_scoutry::QAsnReportNERsp rsp;
  ASSERT_TRUE(SendReport(req, rsp));
  EXPECT_EQ(kLoginRefused, rsp.erroResult->result.Value());
  EXPECT_EQ(kLoginRefused, Records()[Phy(0, 1)].mResult);
}

TEST_P(ScoutryDetection, SilentCreatorTimesOutAfterNinetySecondsAnNePlusThirty) {
  World& w = TheWorld();
  ZetoAnswerSlot::SetTimeoutsOnHostClock(true);
  w.Control("answer silent\n");
  SwitchOn(false);
  q_scoutry::QAsnReportNEReq req;
  const uint32_t gw = Phy(0, 1), a = Phy(0, 2), b = Phy(0, 3);
  AddReport(req, a, gw);
  AddReport(req, b, gw);
  AddReport(req, gw, gw);
  q_scoutry::QAsnReportNERsp rsp;
  ASSERT_TRUE(SendReport(req, rsp));
  ASSERT_EQ(3u, Records().size());
  SwitchOn(true);

  // The timer's run: the gateway alone (90 + 30 s), then the two behind it
  // (2 × 90 + 30 s); the results are stored once the run has both answers.
  auto result = [&](uint32_t phy) { return Records()[phy].mResult; };
  auto requests = [&] { return w.Lines("created.txt").size(); };
  w.clock.Advance(std::chrono::seconds(5));
  ASSERT_TRUE(WaitFor([&] { return requests() == 1; }));
  w.clock.Advance(std::chrono::seconds(119));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(1u, requests());  // a second before the time-out
  w.clock.Advance(std::chrono::seconds(1));
  ASSERT_TRUE(WaitFor([&] { return requests() == 2; }));
  EXPECT_EQ("1:2,1:3", w.Lines("created.txt")[1]);
  w.clock.Advance(std::chrono::seconds(209));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(0, result(a));
  w.clock.Advance(std::chrono::seconds(1));
  ASSERT_TRUE(WaitFor([&] { return result(gw) != 0 && result(a) != 0 && result(b) != 0; }));
  for (uint32_t phy : {gw, a, b}) {
    EXPECT_EQ(ZETO_ERR_TIMEOUT, result(phy)) << phy;
    EXPECT_EQ(0u, Records()[phy].mNeId) << phy;
  }
}

TEST_P(ScoutryDetection, UndecodableAnswerGivesEveryNeACode) {
  World& w = TheWorld();
  w.Control("answer garbage\n");
  SwitchOn(true);
  q_scoutry::QAsnReportNEReq req;
  const uint32_t gw = Phy(0, 1), a = Phy(0, 2);
  AddReport(req, gw, gw);
  AddReport(req, a, gw);
  q_scoutry::QAsnReportNERsp rsp;
  ASSERT_TRUE(SendReport(req, rsp));
  EXPECT_EQ(ZETO_ERR_DECODE, rsp.erroResult->result.Value());
  for (uint32_t phy : {gw, a}) {
    EXPECT_EQ(ZETO_ERR_DECODE, Records()[phy].mResult) << phy;
    EXPECT_EQ(0u, Records()[phy].mNeId) << phy;
  }
  // A report that does not decode is answered with a code and stores nothing.
  std::string body;
  EXPECT_EQ(static_cast<uint32_t>(ZETO_ERR_DECODE), SendRaw(std::string("\x30\x85\xff\xff\x02", 5), body));
  EXPECT_EQ(2u, Records().size());
  // The module goes on: the next NE is created once the service answers well.
  w.Control("");
  q_scoutry::QAsnReportNEReq next;
  AddReport(next, Phy(0, 3), gw);
  ASSERT_TRUE(SendReport(next, rsp));
  EXPECT_EQ(0, rsp.erroResult->result.Value());
  EXPECT_NE(0u, Records()[Phy(0, 3)].mNeId);
}

INSTANTIATE_TEST_SUITE_P(Backends, ScoutryDetection, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
