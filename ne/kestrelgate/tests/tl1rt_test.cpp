// The TL1 road against the NE simulator's TL1 front end (its own process,
// its own framing and texts): log-in, commands answered by ctag with
// acknowledgements and multi-part answers, all-or-nothing sends, autonomous
// alarms by longest key, malformed frames, recycling on the injected clock
// and a dropped GNE connection that comes back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "NeSim.h"
#include "TESensitiveCmdList.h"
#include "VUDOEmsUtilAgent.h"
#include "ZetoClock.h"
#include "ZetoConnector.h"
#include "ZetoProcess.h"
#include "lyrexadapter_module.h"
#include "lyrexadapterpublic.h"
#include "lyrexadaptertrace.h"
#include "lyrexprotocolmgr.h"
#include "qxthreadinfo.h"
#include "support/Adapters.h"
#include "support/NeProxies.h"
#include "support/TraceCapture.h"
#include "support/Wait.h"
#include "tl1msgadapter.h"
#include "tl1parserbase.h"
#include "tl1protocolmgr.h"
#include "tl1tool.h"

namespace {

using namespace std::chrono_literals;
using kgtest::WaitFor;

constexpr unsigned long kGne = 0x00090001, kNeA = 0x00090002, kNeB = 0x00090003, kGne2 = 0x000A0001, kNeC = 0x000A0002,
                        kPrecfg = 0x00090004, kNoName = 0x00090009;
const char kPassword[] = "Pw-51c7e2";

kgtest::TestNes* g_nes = nullptr;

bool Traced(const std::string& part) { return kgtest::TraceCapture::Has(part); }
// Hex dumps of received frames holding ctag 77's alarm (the one the foreign
// GNE check sends); other traffic still arriving is not counted.
std::atomic<int> g_dumps{0};
void CountDump(const char* data, int length, int type, unsigned long) {
  if (type == TL1_RECV_DATA && std::string(data, size_t(length)).find("*C 77 REPT ALM") != std::string::npos) ++g_dumps;
}

// One NE's part of a command's answer.
struct Answer {
  int complete = -1, ack = -1;
  std::vector<std::string> lines, errors;
};

// A task command to one or more TL1 NEs.
class Tl1Cmd : public TEAsn1Message {
  ZETO_ADAPTER_DECLARE_DYNAMIC(Tl1Cmd)

 public:
  Tl1Cmd(std::vector<unsigned long> nes, std::string verb, std::vector<std::string> mods, std::string aid,
         std::string params)
      : nes(std::move(nes)),
        verb(std::move(verb)),
        mods(std::move(mods)),
        aid(std::move(aid)),
        params(std::move(params)) {
    SetTimeOut(10);
    SetNeId(this->nes.front(), SINK_PHYSICAL_NE);
  }
  std::vector<unsigned long> nes;
  std::string verb;
  std::vector<std::string> mods;
  std::string aid, params;
  std::map<unsigned long, Answer> answers;
  std::vector<std::string> sentTexts;  // the texts after the send (wiped)
};
ZETO_ADAPTER_IMPLEMENT_DYNAMIC(Tl1Cmd, TEAsn1Message)

class Tl1Adapter : public ZetoTL1MessageAdapter {
 public:
  Tl1Adapter() {
    SetPosParamsName("RTRV_EQPT", {"AID", "STATE"});
    SetPosParamsName("INIT_SYS", {"AID", "STATE"});
  }
  bool IsVersionSupport(TEAsn1Message*) override { return true; }
  int HandleMessage(TEMessage* message) override {
    auto* cmd = static_cast<Tl1Cmd*>(message);
    ZetoTL1Msg sink;
    for (unsigned long ne : cmd->nes) {
      auto* in = new ZetoTL1InputMessage();
      in->setCmdCode(cmd->verb);
      for (auto& m : cmd->mods) in->appendModifier(m);
      in->setNEID(ne, 1);
      if (!cmd->aid.empty()) in->setAid(cmd->aid);
      if (!cmd->params.empty()) in->addParamLine(cmd->params);
      sink.addNeMsg(in);
    }
    if (RegisterMessage(cmd, &sink) != 0) return -1;
    const int rc = ZetoTL1ProtocolAdapter::Instance()->HandleMessage(&sink);
    sink.ClearPassword();
    for (ZetoTL1NeMsg* m : *sink.getMsgVect()) {
      std::string t;
      m->getMsgContent(t);
      cmd->sentTexts.push_back(t);
    }
    return rc;
  }
  int HandleResponse(TEMessage* response, TEMessage* source, void*, bool) override {
    auto* cmd = static_cast<Tl1Cmd*>(source);
    for (ZetoTL1NeMsg* m : *static_cast<ZetoTL1Msg*>(response)->getMsgVect()) {
      auto* r = static_cast<ZetoTL1ResponseMsg*>(m);
      Answer& a = cmd->answers[static_cast<unsigned long>(r->getNEID(1))];
      a.complete = r->getCompleteCode();
      a.ack = r->getAck();
      a.errors = r->getErrCodes();
      for (ZetoTL1ParamLine* line : r->getParamLines()) {
        std::string s = line->getStrValue(0u, std::string("?"));
        if (r->getPosParamVct() != nullptr) s += "/" + line->getStrValue(std::string("STATE"), std::string("-"));
        a.lines.push_back(s);
      }
    }
    return 0;
  }
};

// Autonomous messages by NE and ATAG.
class Alarms : public ZetoTL1MessageAdapter {
 public:
  explicit Alarms(std::string tag) : tag(std::move(tag)) {}
  bool IsVersionSupport(TEAsn1Message*) override { return false; }
  int HandleReport(TEMessage* report) override {
    auto* r = static_cast<ZetoTL1ResponseMsg*>(static_cast<ZetoTL1Msg*>(report)->getMsgVect()->front());
    std::string text = tag + ":" + std::to_string(r->getNEID(1)) + ":" + (r->getATAG().empty() ? "" : r->getATAG()[0]);
    for (ZetoTL1ParamLine* line : r->getParamLines()) {
      std::string t;
      line->toString(t);
      text += ":" + t.substr(0, t.find(':'));
    }
    std::lock_guard<std::mutex> l(m);
    got.push_back(text);
    return 0;
  }
  size_t Count() {
    std::lock_guard<std::mutex> l(m);
    return got.size();
  }
  std::vector<std::string> Got() {
    std::lock_guard<std::mutex> l(m);
    return got;
  }
  std::string tag;
  std::mutex m;
  std::vector<std::string> got;
};

std::vector<unsigned char> Frame(const std::string& text, int version = 3, int length = -1) {
  const int l = length < 0 ? static_cast<int>(text.size() + 4) : length;
  std::vector<unsigned char> f = {static_cast<unsigned char>(version), 0, static_cast<unsigned char>(l >> 8),
                                  static_cast<unsigned char>(l & 0xFF)};
  f.insert(f.end(), text.begin(), text.end());
  return f;
}

const char kHead[] = "\r\n\n   NE-A 26-12-28 10:20:30\r\n";

class Tl1Sim : public ::testing::Test {
 protected:
  void SetUp() override {
    if (g_nes == nullptr) {
      g_nes = new kgtest::TestNes(0x05000000);
      g_nes->ProtocolTypes([](unsigned long) { return 10; }).SamePhysicalIds();
      g_nes->AddPreconfigured(kPrecfg);
      g_nes->Add(kNeA, "NE-A");
      g_nes->Add(kNeB, "NE-B");
      g_nes->Add(kNeC, "NE-C");
      g_nes->Add(kPrecfg, "NE-P");
      static auto* logins = new kgtest::TestLogins();
      (void)logins;
    }
    LyrexAdapter::ResetSettings();
    ZetoTL1ProtocolMgr::Destroy();
    TELyrexProtocolMgr::Destroy();
    kgtest::TraceCapture::Clear();
    kgtest::TraceCapture::On();
    TESensitiveCmdList::Instance()->InitDefaultList();
    const std::string scenario = R"({"gnes": [
        {"id": "9-1", "address": "127.0.9.1", "port": 0,
         "nes": [{"tid": "NE-A", "user": "admin", "password": ")" +
                                 std::string(kPassword) + R"("},
                 {"tid": "NE-B"}, {"tid": "NE-P"}],
         "answers": {"RTRV-EQPT": {"lines": ["1-1:OK", "1-2:FAIL"], "parts": 2},
                     "RTRV-EQPT-ALL": {"lines": ["1-1:OK"], "parts": 3, "together": true},
                     "ED-EQPT": {"ack": "IP"},
                     "OPR-LPBK": {"ack": "NA"},
                     "DLT-EQPT": {"code": "DENY"},
                     "RTRV-ALM-ALL": {"reports": 3},
                     "INIT-SYS": {"silent": true}}},
        {"id": "10-1", "address": "127.0.10.1", "port": 0, "nes": [{"tid": "NE-C"}]}]})";
    ASSERT_TRUE(sim.Start(TL1NESIM_SCRIPT, scenario));
    zeto::SetClock(&clock);
    for (int which : {0, 1}) ticksBefore[which] = ZetoTL1ProtocolMgr::GetTimerRuns(which);
    TELyrexProtocolMgr::Instance()->Init();
    ASSERT_EQ(0, ZetoTL1ProtocolMgr::Instance()->Init());
    adapter = ZetoTL1ProtocolAdapter::Instance();
    TEMessage::RegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(Tl1Cmd), &cmds);
  }
  void TearDown() override {
    TEMessage::UnRegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(Tl1Cmd), &cmds);
    RegisterTraceHexDataCBFunc(nullptr);
    ZetoConnectorMgr::Destroy();
    ZetoTL1ProtocolMgr::Destroy();
    TELyrexProtocolMgr::Destroy();
    zeto::SetClock(nullptr);
    kgtest::TraceCapture::Off();
    LyrexAdapter::ResetSettings();
    sim.Stop();
  }
  int Handle(unsigned long gne) {
    int h = -1;
    WaitFor([&] {
      ZetoConnector* c = ZetoConnectorMgr::Instance()->FindExact(0, gne);
      h = c != nullptr ? c->GetHandle() : -1;
      ZetoConnectorMgr::Instance()->Release(c);
      return h >= 0;
    });
    return h;
  }
  int Open(unsigned long gne, const char* address, const char* name) {
    EXPECT_EQ(0, ZetoConnectorMgr::Instance()->Open(0, gne, address, uint16_t(sim.Port(name)), 10, 0, &handler));
    return Handle(gne);
  }
  // Both GNEs connected, their NEs registered through the link layer.
  void Connect() {
    ASSERT_GE(Open(kGne, "127.0.9.1", "9-1"), 0);
    ASSERT_GE(Open(kGne2, "127.0.10.1", "10-1"), 0);
    TELyrexProtocolMgrImpl_* qx = TELyrexProtocolMgr::Instance();
    for (unsigned long ne : {kNeA, kNeB, kPrecfg}) ASSERT_EQ(0u, qx->RegisterCommu(ne, kGne, 0));
    ASSERT_EQ(0u, qx->RegisterCommu(kNeC, kGne2, 0));
  }
  int Login() {
    Tl1Cmd login({kNeA}, "ACT", {"USER"}, "admin", kPassword);
    const int rc = login.Send();
    EXPECT_EQ(ZetoTL1_COMPLD, login.answers[kNeA].complete);
    return rc;
  }
  // A request to one NE that the simulator never answers (INIT-SYS), sent
  // on a thread of its own; its ctag is the serial after the one taken
  // before it. It ends answered, or timed out on the host clock.
  struct Pending {
    Pending(Tl1Sim& f, unsigned long ne) : fixture(f), cmd({ne}, "INIT", {"SYS"}, "", "") {
      const unsigned long s = f.adapter->RequireMessageSerial();
      ctag = s == 65535 ? 1 : unsigned(s + 1);
      thread = std::thread([this] {
        rc = cmd.Send();
        done = true;
      });
      EXPECT_TRUE(WaitFor([&] { return f.adapter->GetCollectorCount() == 1; }));
    }
    ~Pending() { End(); }
    void End() {
      if (!thread.joinable()) return;
      if (!WaitFor([&] { return done.load(); }, 2000)) fixture.clock.Advance(11s);
      thread.join();
    }
    Tl1Sim& fixture;
    Tl1Cmd cmd;
    unsigned ctag = 0;
    std::thread thread;
    std::atomic<bool> done{false};
    int rc = -1;
  };
  // True once timer `which` (0 communication infos, 1 partial messages) has
  // ticked n times since the set-up, the first tick at once.
  bool WaitTicks(int which, uint64_t n) {
    return WaitFor([&] { return ZetoTL1ProtocolMgr::GetTimerRuns(which) >= ticksBefore[which] + n; }, 20000);
  }
  std::string Control(const std::string& line) { return sim.Control(line); }
  int Stat(const std::string& name) { return tolva_test::JsonNumber(Control(R"({"op": "stats"})"), name, 0); }
  tolva_test::NeSim sim;
  zeto::ManualClock clock;
  uint64_t ticksBefore[2] = {0, 0};
  ZetoTL1ConnectionHandler handler;
  ZetoTL1ProtocolAdapter* adapter = nullptr;
  Tl1Adapter cmds;
};

TEST_F(Tl1Sim, LoginAndCommandsMatchedByCtag) {
  Connect();
  EXPECT_EQ(0, Login());
  // The password reached the NE but no log line, and the sent text is wiped.
  EXPECT_FALSE(Traced(kPassword));
  EXPECT_EQ(std::string::npos, sim.Log().find(kPassword));

  Tl1Cmd wrong({kNeA}, "ACT", {"USER"}, "admin", "nope");
  EXPECT_EQ(0, wrong.Send());
  EXPECT_EQ(ZetoTL1_DENY, wrong.answers[kNeA].complete);
  ASSERT_EQ(1u, wrong.sentTexts.size());
  EXPECT_EQ(std::string(wrong.sentTexts[0].size(), '0'), wrong.sentTexts[0]);

  struct Case {
    const char* verb;
    std::vector<std::string> mods;
    int complete, ack;
    std::vector<std::string> lines;
  } cases[] = {
      // Two frames (">" then ";") merged; positional names of RTRV_EQPT.
      {"RTRV", {"EQPT"}, ZetoTL1_COMPLD, ZetoTL1_ACK_NONE, {"1-1/OK", "1-2/FAIL", "1-1/OK", "1-2/FAIL"}},
      // Three parts in one frame.
      {"RTRV", {"EQPT", "ALL"}, ZetoTL1_COMPLD, ZetoTL1_ACK_NONE, {"1-1/OK", "1-1/OK", "1-1/OK"}},
      // "IP" keeps the request waiting for its answer.
      {"ED", {"EQPT"}, ZetoTL1_COMPLD, ZetoTL1_ACK_IP, {}},
      // "NA" completes it without one.
      {"OPR", {"LPBK"}, ZetoTL1_COMPLETE_NOTPARSED, ZetoTL1_ACK_NA, {}},
      {"DLT", {"EQPT"}, ZetoTL1_DENY, ZetoTL1_ACK_NONE, {}},
  };
  for (const Case& c : cases) {
    Tl1Cmd cmd({kNeA}, c.verb, c.mods, "1-1", "");
    EXPECT_EQ(0, cmd.Send()) << c.verb;
    const Answer& a = cmd.answers[kNeA];
    EXPECT_EQ(c.complete, a.complete) << c.verb;
    EXPECT_EQ(c.ack, a.ack) << c.verb;
    EXPECT_EQ(c.lines, a.lines) << c.verb;
  }
  // One request to two NEs: both answers in one delivery.
  Tl1Cmd both({kNeA, kNeB}, "RTRV", {"EQPT"}, "", "");
  EXPECT_EQ(0, both.Send());
  EXPECT_EQ(ZetoTL1_COMPLD, both.answers[kNeA].complete);
  EXPECT_EQ(ZetoTL1_COMPLD, both.answers[kNeB].complete);
  // NE-A logged in, NE-B has no password: nothing was refused for want of
  // a log-in.
  EXPECT_TRUE(both.answers[kNeB].errors.empty());
  // A request the NE never answers times out; its collector goes with the
  // frame recycling.
  {
    Tl1Cmd silent({kNeA}, "INIT", {"SYS"}, "", "");
    std::thread t([&] { EXPECT_EQ(int(ZETO_ADAPTER_TIMEOUT), silent.Send()); });
    EXPECT_TRUE(WaitFor([&] { return adapter->GetCollectorCount() == 1; }));
    std::this_thread::sleep_for(50ms);
    clock.Advance(11s);
    t.join();
    clock.Advance(200s);
    EXPECT_TRUE(WaitFor([&] { return adapter->GetCollectorCount() == 0; }));
  }
  EXPECT_EQ(0u, TEAdapterManager::Instance()->InfoMapSize());
}

TEST_F(Tl1Sim, SendIsAllOrNothing) {
  Connect();
  const int before = Stat("commands");
  // An NE without a name: nothing is sent.
  Tl1Cmd noName({kNeB, kNoName}, "RTRV", {"EQPT"}, "", "");
  EXPECT_EQ(int(TL1_CANNOT_CONVERT), noName.Send());
  // An NE whose GNE has no connection: nothing is sent either.
  ZetoConnectorMgr::Instance()->Close(0, kGne2);
  EXPECT_TRUE(WaitFor([&] { return adapter->GetHandleByGneid(kGne2) == -1; }));
  Tl1Cmd noLink({kNeB, kNeC}, "RTRV", {"EQPT"}, "", "");
  EXPECT_EQ(int(ZETO_ADAPTER_NO_CONNECTION), noLink.Send());
  // A message without NE messages sends nothing and succeeds.
  ZetoTL1Msg empty;
  EXPECT_EQ(0, adapter->SendMessage(&empty));
  // An input text over 8192 bytes is refused, its text masked in the log.
  Tl1Cmd big({kNeB}, "ACT", {"USER"}, "admin", std::string(8300, 'x'));
  EXPECT_EQ(int(TL1_INPUT_TOO_LONG), big.Send());
  EXPECT_TRUE(Traced("The input message is too long"));
  EXPECT_TRUE(
      Traced("assertion failed for 'pstrTL1->size() <= MAX_INPUTMSG_LENGTH'.\n REASON: "
             "下发TL1消息时，消息长度大于8*1024 ."));
  EXPECT_FALSE(Traced("xxxxxxxxxxxxxxxx"));
  // A missing message is reported and refused.
  EXPECT_EQ(int(ZETO_ADAPTER_WRONG_TYPE), adapter->SendMessage(nullptr));
  EXPECT_TRUE(Traced("assertion failed for 'pMessage != NULL'.\n REASON: 下发TL1消息时，消息指针为空 ."));
  EXPECT_EQ(int(ZETO_ADAPTER_WRONG_TYPE), adapter->SendMessage(987654, nullptr));
  EXPECT_TRUE(Traced("assertion failed for 'pMessage != NULL'.\n REASON: 下发TL1消息时，传入的消息指针为空 ."));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(before, Stat("commands"));
  // A failed write is reported.
  ZetoTL1Msg m;
  auto* in = new ZetoTL1InputMessage();
  in->setCmdCode("RTRV");
  in->setNEID(kNeB, 1);
  m.addNeMsg(in);
  EXPECT_EQ(int(ZETO_ADAPTER_NO_CONNECTION), adapter->SendMessage(987654, &m));
  EXPECT_EQ(int(ZETO_ADAPTER_NO_CONNECTION), adapter->SendMessage(-1, &m));
}

TEST_F(Tl1Sim, CtagsSerialsAndKeys) {
  // ctag 0 is ignored; a ctag nobody waits for is refused.
  ZetoTL1Data d;
  d.m_msgType = ZetoTL1_RESPONSE;
  EXPECT_EQ(0, adapter->HandleTL1Data(-1, &d));
  d.m_ctag = 4242;
  EXPECT_EQ(int(TL1_NO_SOURCE_UNIT), adapter->HandleTL1Data(-1, &d));
  // A ctag above 0x7FFFFFFF names the sink of its signed 32-bit value: found
  // without a source info, the entry is erased.
  {
    TEAdapterManager* mgr = TEAdapterManager::Instance();
    const TEMessageUnit high{static_cast<unsigned long>(static_cast<long>(static_cast<int32_t>(0x80000001u))), 10, 0};
    ASSERT_TRUE(mgr->InsertToUnitMap(high, TEMessageUnit{777777, 1, 0}));
    d.m_ctag = 0x80000001u;
    EXPECT_EQ(int(TL1_NO_SOURCE_INFO), adapter->HandleTL1Data(-1, &d));
    bool found = true;
    mgr->FindSrcMsgUnit(high, found);
    EXPECT_FALSE(found);
    mgr->EraseFromUnitMap(high);
  }
  // Serials run 1 .. 65535 and wrap to 1.
  unsigned long s = adapter->RequireMessageSerial();
  while (s != 65535) s = adapter->RequireMessageSerial();
  EXPECT_EQ(1u, adapter->RequireMessageSerial());
  // Report adapters by longest key.
  Alarms ab("AB"), bc("BC"), a("A");
  adapter->AddMmlMsgAdapter("A_B", &ab);
  adapter->AddMmlMsgAdapter("B_C", &bc);
  EXPECT_EQ(&ab, adapter->GetMessageAdapter("A_B_C"));
  EXPECT_EQ(nullptr, adapter->GetMessageAdapter("AB"));
  EXPECT_EQ(nullptr, adapter->GetMessageAdapter(""));
  ZetoTL1ProtocolMgr::Destroy();
  adapter = ZetoTL1ProtocolAdapter::Instance();
  adapter->AddMmlMsgAdapter("A", &a);
  EXPECT_EQ(&a, adapter->GetMessageAdapter("A_B_C"));
  // The report commands are the running adapter's: those of the destroyed
  // one are gone with it.
  std::list<std::string> keys{"old"};
  EXPECT_TRUE(GetAllTL1RegRptCmd(keys));
  EXPECT_EQ((std::list<std::string>{"A"}), keys);
  // Texts to messages: an input keeps its serial, a response gets no
  // positional names, an acknowledgement gives no message.
  ZetoTL1NeMsg* msg = nullptr;
  ASSERT_TRUE(ZetoTL1TextParser("RTRV-EQPT:NE-A:1-1:42::X=1;", ZetoTL1_INPUT, msg));
  ASSERT_NE(nullptr, dynamic_cast<ZetoTL1InputMessage*>(msg));
  EXPECT_EQ(42u, msg->getSerial());
  EXPECT_EQ("RTRV_EQPT", msg->getCommand());
  EXPECT_EQ(kNeA, msg->getNEID(1));
  delete msg;
  msg = nullptr;
  ASSERT_TRUE(ZetoTL1TextParser(std::string(kHead) + "M  9 COMPLD\r\n   \"1-1:OK\"\r\n;", ZetoTL1_RESPONSE, msg));
  auto* rsp = dynamic_cast<ZetoTL1ResponseMsg*>(msg);
  ASSERT_NE(nullptr, rsp);
  EXPECT_EQ(9u, rsp->getSerial());
  EXPECT_EQ(1u, rsp->getParamLines().size());
  EXPECT_EQ(nullptr, rsp->getPosParamVct());
  delete msg;
  msg = nullptr;
  EXPECT_FALSE(ZetoTL1TextParser("IP 12\r\n<", ZetoTL1_ACK, msg));
  EXPECT_EQ(nullptr, msg);
  EXPECT_FALSE(ZetoTL1TextParser("", ZetoTL1_INPUT, msg));
  // A pointer that already names a message is reported and replaced by the
  // parsed one; the caller's message is left alone.
  ZetoTL1InputMessage mine;
  msg = &mine;
  ASSERT_TRUE(ZetoTL1TextParser("RTRV-EQPT:NE-A:1-1:43::X=1;", ZetoTL1_INPUT, msg));
  ASSERT_NE(static_cast<ZetoTL1NeMsg*>(&mine), msg);
  EXPECT_EQ(43u, msg->getSerial());
  delete msg;
  msg = nullptr;
  // An input message whose NE has no name cannot be written as text.
  ZetoTL1InputMessage nameless;
  nameless.setCmdCode("RTRV");
  nameless.setNEID(kNoName, 1);
  std::string text;
  nameless.getMsgContent(text);
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(
      Traced("assertion failed for 'ret'.\n REASON: get ne name failed! NEID:" + std::to_string(kNoName) + " ."));
  // Conversion faults are reported with their reasons and the conversion goes on.
  struct Fault {
    std::function<void()> run;
    const char* report;
  };
  std::vector<Fault> faults = {
      {[&] {
         ZetoTL1ResponseMsg notInput;
         ZetoTL1Data d;
         EXPECT_FALSE(adapter->msgToTL1Data(&notInput, d));
       },
       "assertion failed for 'pMsg->getType() == ZetoTL1_INPUT'.\n REASON: "
       "在处理INPUT的消息接口中，传入的消息类型不正确 ."},
      {[&] {
         ZetoTL1NeMsg* unknown = nullptr;
         ASSERT_TRUE(adapter->getMsgFromTL1String(unknown, "RTRV-EQPT:NE-X:1-1:43;", ZetoTL1_INPUT));
         EXPECT_EQ(0u, unknown->getNEID(1));
         delete unknown;
       },
       "REASON: 把解析器生成的中间数据转化为input消息时，获取网元名称失败 ."},
      {[&] {
         ZetoTL1Data d;
         d.m_msgType = ZetoTL1_INPUT;
         ZetoTL1InputMessage in;
         adapter->tl1DataToMsg(d, in);
       },
       "REASON: 把解析器生成的中间数据转化为input消息时，获取AID失败 ."},
      {[&] {
         ZetoTL1Data d;
         d.m_msgType = ZetoTL1_AUTO;
         ZetoTL1ResponseMsg rsp;
         adapter->tl1DataToMsg(d, rsp);
       },
       "REASON: 把解析器生成的中间数据转化为上报消息时，获取CMDCODE失败 ."},
      {[&] {
         ZetoTL1Data d;
         d.m_msgType = ZetoTL1_RESPONSE;
         ZetoTL1ResponseMsg rsp;
         adapter->tl1DataToMsg(d, rsp);
       },
       "REASON: 把解析器生成的中间数据转化为上报或应答消息时，获取TID失败 ."},
      {[&] {
         ZetoTL1Data d;
         d.m_msgType = ZetoTL1_INPUT;
         ZetoTL1ResponseMsg rsp;
         adapter->tl1DataToMsg(d, rsp);
       },
       "REASON: 把解析器生成的中间数据转化为上报消息时，消息类型不正确 ."},
      {[&] {
         ZetoTL1InputMessage held;
         ZetoTL1NeMsg* taken = &held;
         ASSERT_TRUE(adapter->getMsgFromTL1String(taken, "RTRV-EQPT:NE-A:1-1:45;", ZetoTL1_INPUT));
         EXPECT_NE(&held, taken);
         delete taken;
       },
       "assertion failed for 'pmsg == NULL'.\n REASON: "
       "getMsgFromTL1String时，传入的消息指针不为空，可能导致非法写别人的内存 ."},
  };
  faults.push_back({[&] {
                      Alarms none("N");
                      ZetoTL1Msg empty;
                      EXPECT_EQ(-1, none.RegisterMessage(nullptr, &empty));
                    },
                    "assertion failed for '!msgVct.empty()'."});
  faults.push_back({[&] { ZetoInitTL1MsgAdapter reg("NO_ADAPTER", nullptr); },
                    "assertion failed for 'pMsgAdapter != NULL'.\n REASON: "
                    "ZetoInitTL1MsgAdapter::ZetoInitTL1MsgAdapter,TL1消息适配器为空 ."});
  for (const Fault& f : faults) {
    kgtest::TraceCapture::Clear();
    f.run();
    EXPECT_TRUE(Traced(f.report)) << f.report;
  }
  // The AIDs of an input message: a name and a position AID do not mix,
  // and a set AID replaces the one there.
  const struct AidCase {
    std::function<void(ZetoTL1InputMessage&)> run;
    const char* report;
  } aids[] = {
      {[](ZetoTL1InputMessage& m) {
         m.addAIDNameParam("A", "1");
         EXPECT_TRUE(m.addAIDParam("1-1"));
       },
       "assertion failed for '!m_pNameAid'.\n REASON: 增加ZetoTL1InputMessage位置AID时，名字AID不为空 ."},
      {[](ZetoTL1InputMessage& m) {
         m.addAIDParam("1-1");
         m.addAIDNameParam("A", "1");
       },
       "assertion failed for '!m_pPosAid'.\n REASON: 增加ZetoTL1InputMessage的名字AID时，位置AID不为空 ."},
      {[](ZetoTL1InputMessage& m) {
         m.addAIDParam("1-1");
         m.addAIDNameParam("A", "1");
         m.getAid();
       },
       "REASON: 获取ZetoTL1InputMessage的AID时，名字AID和位置AID都为空 ."},
      {[](ZetoTL1InputMessage& m) {
         m.setAid("A=1");
         EXPECT_TRUE(m.setAid("B=2"));
         EXPECT_EQ("B=2", m.getAid());
       },
       "REASON: 设置ZetoTL1InputMessage的名字AID时，消息的名字AID已经存在 ."},
      {[](ZetoTL1InputMessage& m) {
         m.setAid("1-1");
         EXPECT_TRUE(m.setAid("1-2"));
       },
       "REASON: 设置ZetoTL1InputMessage的位置AID时，消息的位置AID已经存在 ."},
  };
  for (const AidCase& c : aids) {
    ZetoTL1InputMessage m;
    kgtest::TraceCapture::Clear();
    c.run(m);
    EXPECT_TRUE(Traced(c.report)) << c.report;
  }
  // Registration: a second GNE for a registered NE keeps the stored one.
  EXPECT_EQ(0, adapter->RegisterTL1Commu(kNeA, kGne));
  EXPECT_EQ(0, adapter->RegisterTL1Commu(kNeA, kGne2));
  EXPECT_EQ(kGne, adapter->GetGneIdByNeid(kNeA));
  EXPECT_TRUE(adapter->HasCommuInfo({kNeA, 0, kGne2}));
  EXPECT_EQ(0, adapter->UpdateCommuInfo(kNeA, kGne));
  EXPECT_EQ(0, adapter->UpdateCommuInfo(kNeA, kGne2));
  EXPECT_FALSE(adapter->HasCommuInfo({kNeA, 0, kGne}));
  EXPECT_EQ(0, adapter->UnregisterTL1Commu(kNeA));
  EXPECT_EQ(-1, adapter->UnregisterTL1Commu(kNeA));
}

// ctags are counted for the whole process: an answer with the ctag of a
// request to NE-A completes it only when NE-A sent it over the connection
// of NE-A's GNE; any other is refused and the request keeps waiting. A
// response whose TID names no known NE answers -1.
// The connection for every target, while there is one, is the one every
// GNE's NEs are reached through, in the SMP process as in any other; without
// it the GNE's own is.
TEST_F(Tl1Sim, ConnectionForEveryTargetIsAskedFirst) {
  const struct {
    bool smp;
  } cases[] = {{false}, {true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.smp ? "SMP process" : "other process");
    LyrexAdapter::g_bEnableSMP = c.smp;
    ZetoSetProcIdentity(c.smp ? 4025 : 0, c.smp ? 1 : 0, 0);
    const int own = Open(kGne, "127.0.9.1", "9-1");
    ASSERT_GE(own, 0);
    EXPECT_EQ(own, adapter->GetHandleByGneid(kGne));
    const int any = Open(0xFFFFFFFFul, "127.0.10.1", "10-1");
    ASSERT_GE(any, 0);
    ASSERT_NE(own, any);
    EXPECT_EQ(any, adapter->GetHandleByGneid(kGne));
    EXPECT_EQ(any, adapter->GetHandleByGneid(kGne2));
    ASSERT_EQ(0, ZetoConnectorMgr::Instance()->Close(0, 0xFFFFFFFFul));
    EXPECT_TRUE(WaitFor([&] { return adapter->GetHandleByGneid(kGne) == own; }));
    EXPECT_EQ(-1, adapter->GetHandleByGneid(kGne2));
    ASSERT_EQ(0, ZetoConnectorMgr::Instance()->Close(0, kGne));
    EXPECT_TRUE(WaitFor([&] { return adapter->GetHandleByGneid(kGne) == -1; }));
    LyrexAdapter::g_bEnableSMP = false;
    ZetoSetProcIdentity(0, 0, 0);
  }
}

// Registration and sending use group 0: an NE registered behind a GNE
// whose only connection is of another group has its info under group 0 and
// cannot be sent to. The end of that group's connection forgets the NE's
// GNE and only the infos of that group.
TEST_F(Tl1Sim, RegistrationAndSendingUseGroupZero) {
  constexpr unsigned long kGroup = 3;
  ASSERT_EQ(0,
            ZetoConnectorMgr::Instance()->Open(kGroup, kGne, "127.0.9.1", uint16_t(sim.Port("9-1")), 10, 0, &handler));
  ASSERT_TRUE(WaitFor([&] {
    ZetoConnector* c = ZetoConnectorMgr::Instance()->FindExact(kGroup, kGne);
    const bool up = c != nullptr && c->GetHandle() >= 0;
    if (c != nullptr) ZetoConnectorMgr::Instance()->Release(c);
    return up;
  }));
  EXPECT_EQ(-1, adapter->GetHandleByGneid(kGne));
  ASSERT_EQ(0u, TELyrexProtocolMgr::Instance()->RegisterCommu(kNeB, kGne, 0));
  EXPECT_EQ(kGne, adapter->GetGneIdByNeid(kNeB));
  EXPECT_TRUE(adapter->HasCommuInfo({kNeB, 0, kGne}));
  EXPECT_FALSE(adapter->HasCommuInfo({kNeB, kGroup, kGne}));
  Tl1Cmd cmd({kNeB}, "RTRV", {"EQPT"}, "", "");
  EXPECT_EQ(int(ZETO_ADAPTER_NO_CONNECTION), cmd.Send());
  EXPECT_EQ(0, adapter->UnregistConnectorReleated(static_cast<int>(kGroup), kGne));
  EXPECT_EQ(0u, adapter->GetGneIdByNeid(kNeB));
  EXPECT_TRUE(adapter->HasCommuInfo({kNeB, 0, kGne}));
  EXPECT_EQ(0, adapter->UnregistConnectorReleated(0, kGne));
  EXPECT_FALSE(adapter->HasCommuInfo({kNeB, 0, kGne}));
}

TEST_F(Tl1Sim, AnswersMatchedByNeAndConnection) {
  Connect();
  ASSERT_EQ(0, Login());  // else NE-A refuses the command at once
  const int h = Handle(kGne), h2 = Handle(kGne2);
  Pending a(*this, kNeA);
  const std::string ctag = std::to_string(a.ctag);
  const auto answer = [&](const char* tid, const char* line, char end) {
    return std::string("\r\n\n   ") + tid + " 26-12-28 10:20:30\r\nM  " + ctag + " COMPLD\r\n   \"" + line + "\"\r\n" +
           end;
  };
  struct Case {
    const char* name;
    std::string text;
    int handle, result;
  } cases[] = {
      {"another NE behind the same GNE", answer("NE-B", "B-1:OK", ';'), h, int(TL1_NO_SOURCE_UNIT)},
      {"an NE of another GNE over its own connection", answer("NE-C", "C-1:OK", ';'), h2, int(TL1_FOREIGN_GNE)},
      {"an NE the proxy does not know", answer("NE-Z", "Z-1:OK", ';'), h, -1},
      {"the NE over another GNE's connection", answer("NE-A", "X-1:OK", ';'), h2, int(TL1_FOREIGN_GNE)},
      {"the NE over no connection", answer("NE-A", "X-1:OK", ';'), -1, int(TL1_FOREIGN_GNE)},
      {"an acknowledgement over another GNE's connection", "NA " + ctag + "\r\n<", h2, int(TL1_FOREIGN_GNE)},
      {"an acknowledgement over the NE's connection", "IP " + ctag + "\r\n<", h, 0},
  };
  for (const Case& c : cases) {
    ZetoTL1Data d;
    std::vector<char> t(c.text.begin(), c.text.end());
    t.push_back('\0');
    ASSERT_TRUE(ZetoTL1Parser::Instance()->parse(t.data(), d)) << c.name;
    EXPECT_EQ(c.result, adapter->HandleTL1Data(c.handle, &d)) << c.name;
  }
  // Over the wire: NE-B's answer with the ctag, in parts (not kept) and
  // whole, then NE-A's own.
  for (const std::string& text : {answer("NE-B", "B-1:OK", '>'), answer("NE-B", "B-2:OK", ';')}) {
    const std::vector<unsigned char> f = Frame(text);
    EXPECT_EQ(int(f.size()), adapter->CheckMessageValid(h, f));
  }
  EXPECT_EQ(0u, adapter->GetPartialCount({kNeB, 0, kGne}));
  const std::vector<unsigned char> own = Frame(answer("NE-A", "A-1:OK", ';'));
  EXPECT_EQ(int(own.size()), adapter->CheckMessageValid(h, own));
  a.End();
  EXPECT_EQ(0, a.rc);
  const Answer& got = a.cmd.answers[kNeA];
  EXPECT_EQ(ZetoTL1_COMPLD, got.complete);
  EXPECT_EQ(ZetoTL1_ACK_IP, got.ack);
  EXPECT_EQ(std::vector<std::string>{"A-1/OK"}, got.lines);
}

TEST_F(Tl1Sim, AlarmsByKeyAndAtag) {
  Connect();
  Alarms alarms("ALM");
  adapter->AddMmlMsgAdapter("REPT_ALM", &alarms);
  // Alarms pushed by the NE after a command's answer, and on their own.
  Tl1Cmd cmd({kNeB}, "RTRV", {"ALM", "ALL"}, "", "");
  EXPECT_EQ(0, cmd.Send());
  EXPECT_TRUE(WaitFor([&] { return alarms.Count() == 3; }));
  EXPECT_NE(
      std::string::npos,
      Control(R"({"op": "report", "gne": "9-1", "tid": "NE-A", "count": 4, "parts": 2, "atag": 20})").find("true"));
  EXPECT_TRUE(WaitFor([&] { return alarms.Count() == 7; }));
  // Two alarms whose parts interleave stay apart.
  Control(R"({"op": "interleave", "gne": "9-1", "tid": "NE-A", "atags": [7, 8]})");
  EXPECT_TRUE(WaitFor([&] { return alarms.Count() == 9; }));
  std::vector<std::string> got = alarms.Got();
  EXPECT_NE(got.end(), std::find(got.begin(), got.end(), "ALM:" + std::to_string(kNeA) + ":7:7-p0:7-p1"));
  EXPECT_NE(got.end(), std::find(got.begin(), got.end(), "ALM:" + std::to_string(kNeA) + ":8:8-p0:8-p1"));
  // A preconfigured NE's alarms are dropped.
  Control(R"({"op": "report", "gne": "9-1", "tid": "NE-P", "count": 1})");
  // Its frame is in before the answer of a command sent after it.
  Tl1Cmd after({kNeB}, "RTRV", {"EQPT"}, "", "");
  EXPECT_EQ(0, after.Send());
  // An alarm of NE-A through the other GNE's connection: refused, no dump.
  g_dumps = 0;
  RegisterTraceHexDataCBFunc(&CountDump);
  const std::string text = std::string(kHead) + "*C 77 REPT ALM EQPT\r\n   \"1-1:CR\"\r\n;";
  const std::vector<unsigned char> f = Frame(text);
  EXPECT_EQ(int(f.size()), adapter->CheckMessageValid(Handle(kGne2), f));
  EXPECT_EQ(0, g_dumps.load());
  {
    ZetoTL1Data d;
    std::vector<char> t(text.begin(), text.end());
    t.push_back('\0');
    ASSERT_TRUE(ZetoTL1Parser::Instance()->parse(t.data(), d));
    EXPECT_EQ(int(TL1_FOREIGN_GNE), adapter->HandleTL1ReportData(Handle(kGne2), &d));
  }
  EXPECT_EQ(int(f.size()), adapter->CheckMessageValid(Handle(kGne), f));
  EXPECT_EQ(1, g_dumps.load());
  EXPECT_TRUE(WaitFor([&] { return alarms.Count() == 10; }));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(10u, alarms.Count());
}

TEST_F(Tl1Sim, MalformedFrames) {
  Connect();
  const int h = Handle(kGne);
  const std::string good = std::string(kHead) + "M  9 COMPLD\r\n;";
  const std::vector<unsigned char> goodFrame = Frame(good);
  struct Case {
    std::vector<unsigned char> bytes;
    int result;
    const char* trace;
  } cases[] = {
      {Frame(good, 2), -1, "invalid"},
      {Frame("", 3, 3), -1, "too short"},
      {Frame("", 3, 16385), -4, "too long"},
      {std::vector<unsigned char>(goodFrame.begin(), goodFrame.end() - 3), 0, nullptr},
      {Frame(std::string(kHead) + "M  9 COMPLD\r\n"), int(Frame(std::string(kHead) + "M  9 COMPLD\r\n").size()),
       "Can't find the end of TL1 msg"},
      {Frame("garbage\r\n;"), int(Frame("garbage\r\n;").size()), "Can't parse the TL1 string"},
      {Frame("\r\n\n   NE-Z 26-12-28 10:20:30\r\nM  9 COMPLD\r\n;"),
       int(Frame("\r\n\n   NE-Z 26-12-28 10:20:30\r\nM  9 COMPLD\r\n;").size()), "Can't get neid by NE name"},
      {{3, 0}, 0, nullptr},
  };
  for (const Case& c : cases) {
    kgtest::TraceCapture::Clear();
    EXPECT_EQ(c.result, adapter->CheckMessageValid(h, c.bytes));
    if (c.trace != nullptr) {
      EXPECT_TRUE(Traced(c.trace)) << c.trace;
    }
  }
  // A lone heartbeat is answered at once, one with bytes behind it too.
  const int beats = Stat("heartbeats");
  EXPECT_EQ(4, adapter->CheckMessageValid(h, {3, 0, 0, 4}));
  EXPECT_EQ(4, adapter->CheckMessageValid(h, {3, 0, 0, 4, 3, 0}));
  EXPECT_TRUE(WaitFor([&] { return Stat("heartbeats") == beats + 2; }));
  // Over the wire: the NE's heartbeat gets an answer; a broken head resets
  // that connection only, which comes back; the other GNE is served all
  // along.
  Control(R"({"op": "heartbeat", "gne": "9-1"})");
  EXPECT_TRUE(WaitFor([&] { return Stat("heartbeats") == beats + 3; }));
  Control(R"({"op": "inject", "gne": "9-1", "hex": "02000010"})");
  Tl1Cmd other({kNeC}, "RTRV", {"EQPT"}, "", "");
  EXPECT_EQ(0, other.Send());
  EXPECT_EQ(ZetoTL1_COMPLD, other.answers[kNeC].complete);
  // The connection is dialled again after its back-off on the host clock.
  EXPECT_TRUE(WaitFor([&] {
    clock.Advance(1s);
    return Stat("connections") >= 3;
  }));
}

// A receive handler that takes a frame gets that frame alone: the bytes
// behind it (here the start of the next frame) are offered again with their
// own frame, so a handler given the whole buffer would see them twice.
TEST_F(Tl1Sim, AReceiveHandlerGetsTheFrameItTakes) {
  Connect();
  const int h = Handle(kGne);
  struct Take : TELyrexMsgReceiveHandler {
    std::vector<std::vector<unsigned char>> got;
    std::vector<KeyInfoForHandle> keys;
    void OnReceiveMessage(KeyInfoForHandle* key, std::vector<unsigned char>& buf) override {
      keys.push_back(*key);
      got.push_back(buf);
    }
  } take;
  adapter->RegMessageReceiveHandler(&take);
  const std::vector<unsigned char> frame = Frame(std::string(kHead) + "M  9 COMPLD\r\n;");
  const std::vector<unsigned char> next = Frame(std::string(kHead) + "M  10 COMPLD\r\n;");
  struct Case {
    const char* name;
    std::vector<unsigned char> behind;
  } cases[] = {
      {"nothing behind", {}},
      {"a partial frame behind", std::vector<unsigned char>(next.begin(), next.begin() + 7)},
      {"a whole frame behind", next},
  };
  for (const Case& c : cases) {
    take.got.clear();
    take.keys.clear();
    std::vector<unsigned char> bytes = frame;
    bytes.insert(bytes.end(), c.behind.begin(), c.behind.end());
    EXPECT_EQ(int(frame.size()), adapter->CheckMessageValid(h, bytes)) << c.name;
    ASSERT_EQ(1u, take.got.size()) << c.name;
    EXPECT_EQ(frame, take.got[0]) << c.name;
    EXPECT_EQ(10u, take.keys[0].m_ulProtocolType) << c.name;
    EXPECT_EQ(uint32_t(kNeA), take.keys[0].m_ulNeId) << c.name;
    EXPECT_EQ(uint32_t(kGne), take.keys[0].m_ulGneId) << c.name;
    EXPECT_EQ(uint32_t(frame.size()), take.keys[0].m_ulLength) << c.name;
    EXPECT_EQ(uint32_t(h), take.keys[0].m_ulHandle) << c.name;
  }
  adapter->UnRegMessageReceiveHandler(&take);
}

TEST_F(Tl1Sim, DroppedConnectionComesBack) {
  std::atomic<int> ups{0};
  ZetoTL1ConnectionHandler reregister(
      [&](ZetoConnector& c) {
        if (c.GetTargetID() == kGne)
          for (unsigned long ne : {kNeA, kNeB}) TELyrexProtocolMgr::Instance()->RegisterCommu(ne, kGne, 0);
        ++ups;
      },
      nullptr);
  ZetoConnectorMgr::Instance()->SetBackoff(50, 200);
  ASSERT_EQ(0, ZetoConnectorMgr::Instance()->Open(0, kGne, "127.0.9.1", uint16_t(sim.Port("9-1")), 10, 0, &reregister));
  ASSERT_TRUE(WaitFor([&] { return ups.load() == 1 && adapter->GetGneIdByNeid(kNeA) == kGne; }));
  EXPECT_EQ(0, Login());
  EXPECT_TRUE(adapter->HasCommuInfo({kNeA, 0, kGne}));
  Control(R"({"op": "drop", "gne": "9-1"})");
  // The drop forgets the NEs and their infos; the reconnect registers again.
  EXPECT_TRUE(WaitFor(
      [&] {
        clock.Advance(100ms);
        return ups.load() == 2;
      },
      10000));
  EXPECT_TRUE(WaitFor([&] { return adapter->GetGneIdByNeid(kNeA) == kGne; }));
  EXPECT_EQ(0, Login());
  Tl1Cmd cmd({kNeA}, "ED", {"EQPT"}, "1-1", "STATE=IS");
  EXPECT_EQ(0, cmd.Send());
  EXPECT_EQ(ZetoTL1_COMPLD, cmd.answers[kNeA].complete);
  ZetoConnectorMgr::Instance()->Close(0, kGne);
}

TEST_F(Tl1Sim, RecyclingOnTheHostClock) {
  Connect();
  const int h = Handle(kGne);
  // Nothing was registered for NE-B's connection yet when the first ticks ran.
  const TECommuInfoKey key{kNeB, 0, kGne};
  ASSERT_TRUE(WaitTicks(0, 1));
  ASSERT_TRUE(WaitTicks(1, 1));
  ASSERT_EQ(0, adapter->RegisterTL1Commu(kNeB, kGne));
  // A silent NE's info goes at the third tick after its last traffic.
  clock.Advance(60s);
  ASSERT_TRUE(WaitTicks(0, 2));
  EXPECT_TRUE(adapter->HasCommuInfo(key));
  clock.Advance(60s);
  ASSERT_TRUE(WaitTicks(0, 3));
  EXPECT_TRUE(adapter->HasCommuInfo(key));
  clock.Advance(60s);
  ASSERT_TRUE(WaitTicks(0, 4));
  EXPECT_FALSE(adapter->HasCommuInfo(key));
  EXPECT_TRUE(Traced("The TL1 Commuinfo  timeout"));
  // A part of an answer no request awaits is not kept; a partial answer
  // goes 200 to 400 s after its first part while its NE keeps talking.
  const auto part = [](unsigned ctag) {
    return "\r\n\n   NE-B 26-12-28 10:20:30\r\nM  " + std::to_string(ctag) + " COMPLD\r\n   \"1-1:OK\"\r\n>";
  };
  const TECommuInfoKey rx{kNeB, 0, kGne};
  ASSERT_EQ(int(Frame(part(31)).size()), adapter->CheckMessageValid(h, Frame(part(31))));
  EXPECT_EQ(0u, adapter->GetPartialCount(rx));
  EXPECT_TRUE(Traced("A part of the answer of ctag 31 from NE"));
  Pending pending(*this, kNeB);
  const std::vector<unsigned char> f = Frame(part(pending.ctag));
  ASSERT_EQ(int(f.size()), adapter->CheckMessageValid(h, f));
  EXPECT_EQ(1u, adapter->GetPartialCount(rx));
  // The partial-message timer ticked at 0 s; 180 s have passed since.
  int seconds = 0;
  while (seconds < 400 && adapter->GetPartialCount(rx) == 1) {
    clock.Advance(20s);
    seconds += 20;
    adapter->RegisterTL1Commu(kNeB, kGne);
    ASSERT_TRUE(WaitTicks(1, 1 + uint64_t(180 + seconds) / 200)) << seconds;
  }
  EXPECT_EQ(0u, adapter->GetPartialCount(rx));
  EXPECT_GE(seconds, 200);
  EXPECT_LE(seconds, 400);
  pending.End();
  EXPECT_EQ(int(ZETO_ADAPTER_TIMEOUT), pending.rc);
  // While the process exits the ticks change nothing.
  ZetoSetExitFlag();
  const uint64_t ticked = ZetoTL1ProtocolMgr::GetTimerRuns(0) - ticksBefore[0];
  clock.Advance(600s);
  EXPECT_TRUE(WaitTicks(0, ticked + 1));
  EXPECT_TRUE(adapter->HasCommuInfo(rx));
  ZetoResetExitFlag();
}

// With MsgHandleMode 0 a TL1 answer reaches its adapter with the map lock
// released, the source under its write lock and the in-delivery time-out,
// and the thread's information registered; reports carry it too.
class InfoCmd : public Tl1Cmd {
  ZETO_ADAPTER_DECLARE_DYNAMIC(InfoCmd)

 public:
  using Tl1Cmd::Tl1Cmd;
};
ZETO_ADAPTER_IMPLEMENT_DYNAMIC(InfoCmd, Tl1Cmd)

class UnlockedTl1Answers : public Tl1Adapter, public kgtest::HandlingSeen {
 public:
  int HandleResponse(TEMessage* response, TEMessage* source, void* user, bool last) override {
    See(source);
    return Tl1Adapter::HandleResponse(response, source, user, last);
  }
};

class InfoAlarms : public ZetoTL1MessageAdapter {
 public:
  bool IsVersionSupport(TEAsn1Message*) override { return false; }
  int HandleReport(TEMessage*) override {
    std::lock_guard<std::mutex> l(m);
    VUDO_EMSUTIL_AGENT::GetEmsThreadInfo(VUDO_EMSUTIL_AGENT::CurrentThreadID(), info);
    ++calls;
    return 0;
  }
  std::mutex m;
  VUDO_EMSUTIL_AGENT::Info info;
  int calls = 0;
};

TEST_F(Tl1Sim, ThreadInformationModeReleasesTheMapLock) {
  LyrexAdapter::g_nMsgHandleMode = 0;
  Connect();
  UnlockedTl1Answers answers;
  TEMessage::RegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(InfoCmd), &answers);
  InfoCmd cmd({kNeB}, "RTRV", {"EQPT"}, "", "");
  EXPECT_EQ(0, cmd.Send());
  if (answers.other.joinable()) answers.other.join();
  TEMessage::UnRegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(InfoCmd), &answers);
  // The answer itself arrived whole.
  EXPECT_EQ(ZetoTL1_COMPLD, cmd.answers[kNeB].complete);
  EXPECT_EQ((std::vector<std::string>{"1-1/OK", "1-2/FAIL", "1-1/OK", "1-2/FAIL"}), cmd.answers[kNeB].lines);
  EXPECT_TRUE(answers.mapFree.load());
  EXPECT_TRUE(answers.writeLocked);
  EXPECT_EQ(ZETO_IN_DELIVERY_TIMEOUT, answers.timeout);
  EXPECT_EQ(10, cmd.GetTimeOut());  // restored
  ASSERT_EQ(5u, answers.info.size()) << ::testing::PrintToString(answers.info);
  EXPECT_EQ(LyrexAdapter::MessageClassName(&cmd), answers.info["SrcMessaage"]);
  EXPECT_EQ("0x90003", answers.info["NeId"]);
  EXPECT_EQ("RTRV", answers.info["CommandKey"]);
  EXPECT_EQ(0u, answers.info["Serial"].rfind("0x", 0));
  EXPECT_EQ("1", answers.info["Size"]);
  EXPECT_EQ(0u, TEAdapterManager::Instance()->InfoMapSize());

  InfoAlarms alarms;
  adapter->AddMmlMsgAdapter("REPT_ALM", &alarms);
  Control(R"({"op": "report", "gne": "9-1", "tid": "NE-B", "count": 1, "atag": 40})");
  EXPECT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> l(alarms.m);
    return alarms.calls > 0;
  }));
  std::lock_guard<std::mutex> l(alarms.m);
  EXPECT_EQ("0x90003", alarms.info["NeId"]);
  EXPECT_EQ("REPT", alarms.info["CommandKey"]);
  EXPECT_EQ("0", alarms.info["Report"]);
  EXPECT_EQ("1", alarms.info["Size"]);
  EXPECT_EQ(1u, alarms.info.count("SrcMessaage"));
}

// What the source's adapter of a TL1 answer is handed and sees.
class OneAnswer : public TEMessageAdapter {
 public:
  int HandleResponse(TEMessage* response, TEMessage* source, void*, bool last) override {
    calls.push_back(std::string(last ? "last" : "more") + "/" +
                    std::to_string(static_cast<ZetoTL1Msg*>(response)->GetCommandCount()));
    sourceSeen = source;
    return 7;
  }
  int HandleReport(TEMessage*) override { return 0; }
  std::vector<std::string> calls;
  TEMessage* sourceSeen = nullptr;
};

class Waiter : public TaskAsn1Message {
 public:
  Waiter() : TaskAsn1Message(ZetoTL1ProtocolAdapter::Instance(), REQUEST, 10) {}
};

// The answer of a request reaches the source named by its own unit (the
// sink entries are gone with the last answer): its collecting message is
// deleted, its adapter gets the answer flagged last, and the source,
// awaiting nothing more, is answered and leaves the maps.
TEST(Tl1Msg, ResponseFindsItsSourceByItsUnit) {
  for (const int mode : {1, 0}) {
    SCOPED_TRACE(mode);
    LyrexAdapter::g_nMsgHandleMode = mode;
    TEAdapterManager* mgr = TEAdapterManager::Instance();
    OneAnswer adapter;
    Waiter src;
    const TEMessageUnit source = src.GetUnit();
    {
      TEMsgMapGuard g;
      TEMessageInfo info;
      info.m_pSourceMessage = &src;
      info.m_pMessageAdapter = &adapter;
      info.m_pSinkMessage = new ZetoTL1Msg();  // the request's collecting message
      mgr->InsertToInfoMap(source, info);
    }
    ZetoTL1Msg answer;
    answer.SetType(TEMessage::RESPONSE);
    answer.setTEMessageUnit(source);
    auto* vct = new ZetoTL1NeMsgVct();
    vct->push_back(new ZetoTL1ResponseMsg());
    answer.setMsgVect(vct, 1);
    EXPECT_EQ(7, answer.HandleResponse());
    EXPECT_EQ((std::vector<std::string>{"last/1"}), adapter.calls);
    EXPECT_EQ(&src, adapter.sourceSeen);
    EXPECT_EQ(TEMessage::RESPONSE, src.GetType());
    EXPECT_EQ(7, src.GetResult());
    bool found = false;
    {
      TEMsgMapGuard g;
      mgr->FindSrcMsgInfo(source, found);
    }
    EXPECT_FALSE(found);
    // Without its source nothing is delivered.
    EXPECT_EQ(0, answer.HandleResponse());
    EXPECT_EQ(1u, adapter.calls.size());
  }
  LyrexAdapter::ResetSettings();
}

// Cancelling a request drops the sink of each of its NE messages (its
// serial under protocol 10): the source stops awaiting them; the sink of
// another request stays.
TEST(Tl1Msg, CancellingARequestDropsTheSinksOfItsNeMessages) {
  TEAdapterManager* mgr = TEAdapterManager::Instance();
  const TEMessageUnit source{0x61, 97, 1};
  const size_t units = mgr->UnitMapSize();
  TEMessageInfo info;
  ASSERT_TRUE(mgr->InsertToInfoMap(source, info));
  ZetoTL1Msg request;
  for (uint64_t serial : {21ull, 22ull}) {
    auto* ne = new ZetoTL1NeMsg();
    ne->setSerial(serial);
    request.addNeMsg(ne);
    RegisterSinkMessage(source, TEMessageUnit{static_cast<unsigned long>(serial), 10, 0});
  }
  RegisterSinkMessage(source, TEMessageUnit{23, 10, 0});
  bool found = false;
  ASSERT_EQ(3u, mgr->FindSrcMsgInfo(source, found)->m_ulSinkCount);

  EXPECT_EQ(0u, ZetoTL1ProtocolAdapter::Instance()->CancelMessage(&request));
  EXPECT_EQ(units + 1, mgr->UnitMapSize());
  EXPECT_EQ(1u, mgr->FindSrcMsgInfo(source, found)->m_ulSinkCount);
  mgr->UnRegisterSourceMessage(source);
  EXPECT_EQ(units, mgr->UnitMapSize());
}

// Destroy unregisters protocol 10 and forgets the adapter without deleting
// it: a message made with it still reaches it, and so does the report
// adapter registered with it; the next Instance() makes and registers a new
// adapter.
TEST(Tl1Adapter, DestroyForgetsTheAdapterWithoutDeletingIt) {
  TEAdapterManager* mgr = TEAdapterManager::Instance();
  ZetoTL1ProtocolAdapter* a = ZetoTL1ProtocolAdapter::Instance();
  ASSERT_NE(nullptr, a);
  ASSERT_EQ(static_cast<ZetoProtocolAdapter*>(a), mgr->GetProtocolAdapter(10));
  Alarms rpt("R");
  a->AddMmlMsgAdapter("REPT_GONE", &rpt);
  ZetoTL1Msg msg;  // no NE messages: sent as nothing
  ASSERT_EQ(static_cast<ZetoProtocolAdapter*>(a), msg.ProtocolInstance());
  const unsigned long serial = a->RequireMessageSerial();
  ZetoTL1ProtocolAdapter::Destroy();
  EXPECT_EQ(nullptr, mgr->GetProtocolAdapter(10));
  EXPECT_EQ(nullptr, ZetoTL1ProtocolAdapter::Existing());
  EXPECT_EQ(&rpt, a->GetMessageAdapter("REPT_GONE"));
  EXPECT_EQ(serial + 1, a->RequireMessageSerial());
  EXPECT_EQ(0, msg.HandleMessage());
  ZetoTL1ProtocolAdapter* b = ZetoTL1ProtocolAdapter::Instance();
  EXPECT_NE(a, b);
  EXPECT_EQ(static_cast<ZetoProtocolAdapter*>(b), mgr->GetProtocolAdapter(10));
  EXPECT_EQ(nullptr, b->GetMessageAdapter("REPT_GONE"));
  ZetoTL1ProtocolAdapter::Destroy();
}

// The trace of an answer no request waits for is written once the
// message-map lock is released: another thread takes the lock while the
// line is written.
std::atomic<int> g_unmatchedSeen{0};
std::atomic<int> g_unmatchedUnlocked{0};
std::thread g_mapProbe;

void MapLockProbe(int, const std::string& text) {
  if (text.find("No source message unit for sink message,serial=64999") == std::string::npos) return;
  ++g_unmatchedSeen;
  auto taken = std::make_shared<std::promise<void>>();
  std::future<void> f = taken->get_future();
  g_mapProbe = std::thread([taken] {
    TEMsgMapGuard g;
    taken->set_value();
  });
  if (f.wait_for(std::chrono::seconds(2)) == std::future_status::ready) ++g_unmatchedUnlocked;
}

TEST(Tl1Adapter, UnmatchedAnswerIsTracedWithTheMapLockReleased) {
  ZetoTL1ProtocolAdapter* a = ZetoTL1ProtocolAdapter::Instance();
  ASSERT_NE(nullptr, a);
  for (const ZetoTL1MSGTYPE type : {ZetoTL1_RESPONSE, ZetoTL1_ACK}) {
    SCOPED_TRACE(static_cast<int>(type));
    g_unmatchedSeen = 0;
    g_unmatchedUnlocked = 0;
    ZetoTL1Data d;
    d.m_msgType = type;
    d.m_ctag = 64999;
    LyrexSetTraceSink(&MapLockProbe);
    EXPECT_EQ(static_cast<int>(TL1_NO_SOURCE_UNIT), a->HandleTL1Data(-1, &d));
    LyrexSetTraceSink(nullptr);
    if (g_mapProbe.joinable()) g_mapProbe.join();
    EXPECT_EQ(1, g_unmatchedSeen.load());
    EXPECT_EQ(1, g_unmatchedUnlocked.load());
  }
}

}  // namespace
