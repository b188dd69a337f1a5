// The SMP road: frame cutting and the control-command text, serials, send
// permission, report adapters by code, the GNE-state refusals of the Qx4,
// Qx5 and PLQP sends; PLQP and NE MML edge cases; and end to end against
// the NE simulator's SMP peer front end: a control request paired by
// serial, a report by code, TL1, NE MML and PLQP traffic wrapped in frames 3
// and 4, and protocols the adapter drops; a wrapped write that fails ends
// its task at once with the failure.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "NeSim.h"
#include "ZetoClock.h"
#include "ZetoConnector.h"
#include "ZetoProcess.h"
#include "lyrexadapter_module.h"
#include "lyrexadapterpublic.h"
#include "lyrexadaptertrace.h"
#include "lyrexprotocolmgr.h"
#include "nemmladapter.h"
#include "plqpadapter.h"
#include "qx4message.h"
#include "qx5adapter.h"
#include "qx5message.h"
#include "qxgnesim.h"
#include "qxpacket.h"
#include "support/Adapters.h"
#include "support/NeProxies.h"
#include "support/TraceCapture.h"
#include "support/Wait.h"
#include "tesmpcontrolprotocol.h"
#include "tl1msgadapter.h"
#include "tl1protocolmgr.h"

namespace {

using namespace std::chrono_literals;
using kgtest::WaitFor;

constexpr unsigned long kGne = 0x00090001, kNe = 0x00090002, kMmlNe = 0x00090005;

kgtest::TestLogins* g_logins = nullptr;

bool Traced(const std::string& part) { return kgtest::TraceCapture::Has(part); }

void Install() {
  static kgtest::TestNes* nes = nullptr;
  if (nes == nullptr) {
    nes = new kgtest::TestNes(0x05000000);
    nes->ProtocolTypes([](unsigned long ne) { return ne == kNe ? 10 : 2; }).SamePhysicalIds();
    nes->Add(kNe, "NE-A");
  }
  if (g_logins == nullptr) g_logins = new kgtest::TestLogins();
}

std::vector<unsigned char> Smp(uint32_t dst, uint32_t gne, uint32_t protocol, uint32_t cmd, const std::string& data,
                               uint32_t serial, int64_t announced = -1) {
  TESMPControlPacketHead h;
  h.DstNEID = dst;
  h.GneID = gne;
  h.ProtocolID = protocol;
  h.CmdCode = cmd;
  h.DataLen = announced < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(announced);
  h.Serial = serial;
  h.HostToNet();
  std::vector<unsigned char> f(24 + data.size());
  std::memcpy(f.data(), &h, 24);
  if (!data.empty()) std::memcpy(f.data() + 24, data.data(), data.size());
  return f;
}

// A Qx packet in wire order.
std::vector<unsigned char> QxPacket(uint32_t dst, uint32_t src, uint16_t type, const std::string& data) {
  TEQxPacketHead h{};
  h.m_ulDest = dst;
  h.m_ulSrc = src;
  h.m_usType = type;
  h.m_usDataLen = static_cast<uint16_t>(data.size());
  TEByteVec out;
  h.AppendTo(out);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// What goes out through a protocol adapter's send path.
class Sent : public TELyrexMsgSendHandler {
 public:
  void OnSendMessage(KeyInfoForHandle* key, const unsigned char* data, unsigned long length) override {
    std::lock_guard<std::mutex> l(m);
    keys.push_back(*key);
    out.emplace_back(data, data + length);
  }
  std::mutex m;
  std::vector<KeyInfoForHandle> keys;
  std::vector<std::vector<unsigned char>> out;
};

// The data an adapter got, kept for the test's thread.
struct GotData {
  size_t Count() {
    std::lock_guard<std::mutex> l(mu);
    return got.size();
  }
  std::mutex mu;
  std::vector<std::string> got;
};

class Reports : public TEMessageAdapter, public GotData {
 public:
  int HandleReport(TEMessage* report) override {
    auto* m = static_cast<TESMPMessage*>(report);
    std::vector<unsigned char> d = m->GetDataBuff();
    std::lock_guard<std::mutex> l(mu);
    got.emplace_back(d.begin(), d.end());
    return 0;
  }
};

class PlqpSink : public ZetoPLQPMessageAdapter, public GotData {
 public:
  bool IsVersionSupport(TEAsn1Message*) override { return true; }
  int HandleMessageImpl(TEMessage*) override { return 0; }
  int HandleResponseImpl(TEMessage* response, TEMessage*, void*) override {
    auto* p = static_cast<TEPLQPMessage*>(response);
    std::lock_guard<std::mutex> l(mu);
    got.emplace_back(p->GetData().begin(), p->GetData().end());
    // The message names no NE: the sender is the source word of the Qx head.
    const std::vector<unsigned char>& b = p->GetData();
    from.push_back(b.size() < 8 ? 0 : (unsigned long)b[4] << 24 | b[5] << 16 | b[6] << 8 | b[7]);
    ids.push_back(p->GetNeId(SINK_PHYSICAL_NE) | p->GetNeId(SINK_LOGIC_NE));
    return 0;
  }
  std::vector<unsigned long> from;
  std::vector<unsigned long> ids;  // the message's own NE ids, 0 as received
};

class MmlNe : public TENeMmlCommuInfo {
 public:
  explicit MmlNe(uint64_t ne, std::atomic<int>* gone = nullptr) : m_pGone(gone) { m_ullNeId = ne; }
  ~MmlNe() override {
    if (m_pGone != nullptr) ++*m_pGone;
  }
  int HandleNeMmlFrame(int, TEQxPacket& p) override {
    std::lock_guard<std::mutex> l(mu);
    frames.emplace_back(p.m_DataVec.begin(), p.m_DataVec.end());
    return 0;
  }
  void SendNMIDPacket(int, unsigned short type) override { nmid.push_back(type); }
  size_t Count() {
    std::lock_guard<std::mutex> l(mu);
    return frames.size();
  }
  std::mutex mu;
  std::vector<std::string> frames;
  std::vector<unsigned short> nmid;
  std::atomic<int>* m_pGone;
};

int States(unsigned long gne) { return gne == kGne ? 2 : gne == 0x000A0001 ? 3 : 1; }
std::atomic<int> g_connects{0}, g_disconnects{0};
int Connect(unsigned long) { return ++g_connects, 0; }
int Disconnect(unsigned long) { return ++g_disconnects, 0; }

// The SMP, PLQP and MML adapters, the SMP connections and the link layer
// gone again, the process identity and the settings reset.
void EndAdapters() {
  TESMPControlProtocolAdapter::Destroy();
  TEPLQPProtocolAdapter::Destroy();
  TENeMmlProtocolAdapter::Destroy();
  TESMPConnectMgr::Destroy();
  TELyrexProtocolMgr::Destroy();
  ZetoSetProcIdentity(0, 0, 0);
  LyrexAdapter::ResetSettings();
}

class SmpUnit : public ::testing::Test {
 protected:
  void SetUp() override {
    Install();
    LyrexAdapter::ResetSettings();
  }
  void TearDown() override { EndAdapters(); }
};

TEST_F(SmpUnit, CuttingFrames) {
  TESMPControlProtocolAdapter* a = TESMPControlProtocolAdapter::Instance();
  const std::vector<unsigned char> one = Smp(0, 0, 11, 9, "state=1;", 5);
  std::vector<unsigned char> oneAndHalf = one;
  oneAndHalf.insert(oneAndHalf.end(), one.begin(), one.begin() + 12);
  struct Case {
    std::vector<unsigned char> bytes;
    int result;
  } cases[] = {
      {oneAndHalf, int(one.size())},
      {std::vector<unsigned char>(one.begin(), one.begin() + 23), -2},
      {std::vector<unsigned char>(one.begin(), one.end() - 1), 0},
      {Smp(0, 0, 11, 9, "", 7), 24},
      {Smp(0, 0, 11, 9, "", 0xFFFFFFFF), 24},
      // A head announcing more than a 16-bit frame can hold resets the
      // stream instead of being cut modulo 65536.
      {Smp(0, 0, 11, 9, std::string(40, 'x'), 7, 65536 + 16), SMP_FRAME_TOO_LONG},
      {Smp(0, 0, 11, 9, "", 7, 65512), SMP_FRAME_TOO_LONG},
      // Protocols the adapter does not carry are consumed and dropped.
      {Smp(0, 0, 6, 4, "abc", 0xFFFFFFFF), 27},
      {Smp(0, 0, 11, 4, "abc", 0xFFFFFFFF), 27},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, a->CheckMessageValid(-1, c.bytes));
  // Frames 4 go to the adapter of their protocol: Qx data to the link
  // layer (a short packet: its error is traced, the frame consumed).
  kgtest::TraceCapture::On();
  EXPECT_EQ(24 + 4, a->CheckMessageValid(-1, Smp(0, 0, 3, 4, "abcd", 0xFFFFFFFF)));
  EXPECT_EQ(24 + 4, a->CheckMessageValid(-1, Smp(0, 0, 10, 4, "abcd", 0xFFFFFFFF)));
  kgtest::TraceCapture::Off();
  EXPECT_TRUE(Traced("TELyrexProtocolMgrImpl_ check faild"));
  EXPECT_TRUE(Traced("ZetoTL1ProtocolAdapter check faild"));
  // Any result but 0 is printed, the bytes a taking adapter consumed too.
  kgtest::TraceCapture::On();
  EXPECT_EQ(24 + 8, a->CheckMessageValid(-1, Smp(0, 0, 4, 4, "@SBSdata", 0xFFFFFFFF)));
  kgtest::TraceCapture::Off();
  EXPECT_TRUE(Traced("TEPLQPProtocolAdapter check faild return 8 !"));
  TELyrexProtocolMgr::Destroy();
  ZetoTL1ProtocolMgr::Destroy();
}

TEST_F(SmpUnit, CommandText) {
  struct Split {
    std::string data;
    std::vector<std::string> commands;
    int result;
  } splits[] = {
      {"a;b;", {"a", "b"}, 0},
      {"a;b", {"a", "b"}, 0},
      {";", {""}, 0},
      {"a=1,b=2;c=3;", {"a=1,b=2", "c=3"}, 0},
  };
  for (const Split& s : splits) {
    TESMPMessage m;
    m.SetDataBuff(std::vector<unsigned char>(s.data.begin(), s.data.end()), s.data.size());
    std::vector<std::string> got;
    EXPECT_EQ(s.result, m.GetAllCommand(got)) << s.data;
    EXPECT_EQ(s.commands, got) << s.data;
  }
  TESMPMessage empty;
  std::vector<std::string> none;
  EXPECT_EQ(-1, empty.GetAllCommand(none));
  EXPECT_EQ(nullptr, empty.GetBuffWithHead());
  struct Values {
    std::string command;
    int result;
    std::map<std::string, std::string> values;
  } values[] = {
      {"a=1,b=2", 0, {{"a", "1"}, {"b", "2"}}},
      {"a=1,b", -1, {}},
      {"a=,c=1", 0, {{"a", ""}, {"c", "1"}}},
      {"", -1, {}},
      {"a=1,a=2", 0, {{"a", "2"}}},
  };
  for (const Values& v : values) {
    std::map<std::string, std::string> got;
    EXPECT_EQ(v.result, TESMPMessage::GetValueByKey(v.command, got)) << v.command;
    EXPECT_EQ(v.values, got) << v.command;
  }
  TESMPMessage m;
  std::string cmd;
  m.AddOneKeyValue(cmd, "a=1");
  EXPECT_EQ("a=1", cmd);
  m.AddOneKeyValue(cmd, "b=2");
  EXPECT_EQ("a=1,b=2", cmd);
  m.AddOneCommand(cmd);
  EXPECT_EQ(8u, m.GetDataLen());
  std::unique_ptr<std::vector<unsigned char>> frame(m.GetBuffWithHead());
  ASSERT_TRUE(frame);
  EXPECT_EQ(32u, frame->size());
  TESMPMessage back;
  EXPECT_EQ(32, back.ReadFromStream(*frame));
  EXPECT_EQ(m.GetHeadSerial(), back.GetHeadSerial());
  EXPECT_EQ(-3, back.ReadFromStream(std::vector<unsigned char>(frame->begin(), frame->end() - 1)));
  // Data over the vector is refused whole.
  back.SetDataBuff({1, 2}, 3);
  EXPECT_EQ(0u, back.GetDataLen());
}

TEST_F(SmpUnit, SerialsPermissionsReportsAndCallbacks) {
  TESMPControlProtocolAdapter* a = TESMPControlProtocolAdapter::Instance();
  // Serials 0 .. 65534: the 65536th is 0 again.
  unsigned long s = 0;
  for (int i = 0; i < 65536; ++i) s = a->RequireMessageSerial();
  EXPECT_EQ(0u, s);
  EXPECT_EQ(0u, a->SendPermissionCount());
  EXPECT_EQ(0, a->CanSendMessage(0, 0x04000005, false));
  EXPECT_EQ(0u, a->SendPermissionCount());
  EXPECT_EQ(0, a->CanSendMessage(0, kNe, false));
  EXPECT_EQ(0, a->CanSendMessage(0, kNe, false));
  EXPECT_EQ(1u, a->SendPermissionCount());
  // The last registration for a code wins.
  Reports first, second;
  TEInitSMPReportMsgAdapter r1(9, &first), r2(9, &second);
  EXPECT_EQ(&second, a->GetRptMsgAdapter(9));
  EXPECT_EQ(nullptr, a->GetRptMsgAdapter(8));
  // A null report adapter, and a report handling of a message of another
  // type, are reported as assertions.
  kgtest::TraceCapture::Clear();
  kgtest::TraceCapture::On();
  a->AddRptMsgAdapter(8, nullptr);
  TESMPMessage notReport;
  notReport.SetCmdCode(9);
  notReport.HandleReportMessage();
  kgtest::TraceCapture::Off();
  EXPECT_TRUE(
      Traced("assertion failed for 'pSMPMsgAdapter != NULL'.\n REASON: "
             "TESMPControlProtocolAdapter::AddRptMsgAdapter pSMPMsgAdapter is NULL ."));
  EXPECT_TRUE(
      Traced("assertion failed for 'GetType() == REPORT_MESSAGE'.\n REASON: "
             "Deal SMP report message GetType return is Wrong! ."));
  // Callbacks: -1 until registered.
  TESMPConnectMgr* c = TESMPConnectMgr::Instance();
  EXPECT_EQ(-1, c->RequestConnect(kGne));
  EXPECT_EQ(-1, c->GetGneState(kGne));
  c->RegisterConnectInfo(&Connect);
  c->RegisterDisConnectInfo(&Disconnect);
  c->RegisterGetGneState(&States);
  c->RegisterSetGneState(&States);
  EXPECT_EQ(0, c->RequestConnect(kGne));
  EXPECT_EQ(0, c->RequestDisconnect(kGne));
  EXPECT_EQ(2, c->GetGneState(kGne));
  EXPECT_EQ(3, c->SetGneState(0x000A0001));
  // Busy GNEs refuse Qx4, Qx5 and PLQP only in the SMP process.
  LyrexAdapter::g_bNoApplyNMID = true;
  LyrexAdapter::g_bNoLoopback = true;
  TELyrexProtocolMgrImpl_* link = TELyrexProtocolMgr::Instance();
  link->Init();
  const unsigned long qxNe = 0x00090007;
  link->RegisterCommu(qxNe, kGne, 0);
  ASSERT_EQ(kGne, link->GetGneIdByNeId(qxNe));
  EXPECT_FALSE(LyrexSmpGneBusy(kGne));
  LyrexAdapter::g_bEnableSMP = true;
  ZetoSetProcIdentity(4025, 1, 0);
  EXPECT_TRUE(LyrexSmpGneBusy(kGne));        // state 2
  EXPECT_TRUE(LyrexSmpGneBusy(0x000A0001));  // state 3
  EXPECT_FALSE(LyrexSmpGneBusy(0x000B0001));
  // Refused before any connection is looked for: no connection trace.
  kgtest::TraceCapture::On();
  TEQx5Message q5(false);
  q5.SetNeId(qxNe, 1);
  q5.AddQx5Command(new TEQx5Command(static_cast<unsigned short>(0x6301)));
  EXPECT_EQ(int(ZETO_ADAPTER_NO_CONNECTION), q5.HandleMessage());
  TEQx4Message q4(0x4001, true);
  q4.SetNeId(qxNe, 1);
  EXPECT_EQ(static_cast<unsigned long>(ZETO_ADAPTER_NO_CONNECTION), TEQx4ProtocolAdapter::Instance()->SendMessage(&q4));
  TEQxPacket p;
  p.m_PacketHead.m_ulDest = static_cast<uint32_t>(qxNe);
  p.m_DataVec = {'@', 'S', 'B', 'S'};
  EXPECT_EQ(int(ZETO_ADAPTER_NO_CONNECTION), TEPLQPProtocolAdapter::Instance()->SendMessage(-1, p));
  kgtest::TraceCapture::Off();
  EXPECT_FALSE(Traced("pConnector"));
  EXPECT_FALSE(Traced("Handle is INVALID"));
  EXPECT_FALSE(Traced("invalid handle"));
  // Outside the SMP process the same sends look for a connection.
  LyrexAdapter::g_bEnableSMP = false;
  kgtest::TraceCapture::On();
  TEQx5Message q5b(false);
  q5b.SetNeId(qxNe, 1);
  q5b.AddQx5Command(new TEQx5Command(static_cast<unsigned short>(0x6301)));
  EXPECT_EQ(int(ZETO_ADAPTER_NO_CONNECTION), q5b.HandleMessage());
  kgtest::TraceCapture::Off();
  EXPECT_TRUE(Traced("pConnector"));
  TEQx4ProtocolAdapter::Destroy();
}

// In the SMP process a GNE lost by the recycle test is not dropped by the
// link layer: a GNE the SMP peer reports connected (state 1) is asked to be
// disconnected and connected again; any other is left to the peer. Its commu
// info is recycled either way.
TEST_F(SmpUnit, LostGneGoesThroughTheCallbacks) {
  struct Case {
    int state;
    int calls;
  };
  for (const Case& k : {Case{1, 1}, Case{-1, 0}, Case{2, 0}}) {
    SCOPED_TRACE(k.state);
    zeto::ManualClock clock;
    zeto::SetClock(&clock);
    LyrexAdapter::g_nNmRecycleTestTimeInterval = 1;
    LyrexAdapter::g_bEnableSMP = true;
    ZetoSetProcIdentity(4025, 1, 0);
    g_connects = 0;
    g_disconnects = 0;
    TESMPConnectMgr* c = TESMPConnectMgr::Instance();
    c->RegisterConnectInfo(&Connect);
    c->RegisterDisConnectInfo(&Disconnect);
    static int s_state = 0;
    s_state = k.state;
    c->RegisterGetGneState([](unsigned long) { return s_state; });
    {
      qxtest::GneSim sim(kGne);
      std::atomic<int> drops{0};
      TEQxConnectionHandler handler(nullptr, [&](ZetoConnector&) { ++drops; });
      TELyrexProtocolMgrImpl_* m = TELyrexProtocolMgr::Instance();
      m->Init();
      ASSERT_EQ(0, ZetoConnectorMgr::Instance()->Open(0, kGne, "127.0.0.1", sim.Port(), 1, 4, &handler));
      ASSERT_TRUE(WaitFor([&] { return m->GetHandleByGneId(kGne) != 0xFFFFFFFFu && sim.Connections() == 1; }));
      ASSERT_EQ(0u, m->RegisterCommu(kGne, kGne, 1));
      sim.Clear();
      const uint64_t start = m->GetTimerRuns(0);
      for (int period = 1; period <= 7 && m->HasCommuInfo({kGne, 0, kGne}); ++period) {
        clock.Advance(1s);
        WaitFor([&] { return m->GetTimerRuns(0) >= start + uint64_t(period); });
        std::this_thread::sleep_for(20ms);
      }
      EXPECT_TRUE(WaitFor([&] { return !m->HasCommuInfo({kGne, 0, kGne}); }));
      EXPECT_TRUE(WaitFor([&] { return g_disconnects.load() == k.calls && g_connects.load() == k.calls; }));
      std::this_thread::sleep_for(100ms);
      EXPECT_EQ(k.calls, g_disconnects.load());
      EXPECT_EQ(0, drops.load());
      EXPECT_EQ(1, sim.Connections());
      ZetoConnectorMgr::Destroy();
      TELyrexProtocolMgr::Destroy();
    }
    zeto::SetClock(nullptr);
  }
}

TEST_F(SmpUnit, PlqpEdges) {
  TEPLQPProtocolAdapter* a = TEPLQPProtocolAdapter::Instance();
  // Nothing registered: consumed and dropped.
  std::vector<unsigned char> packet = QxPacket(0, kNe, 0, "@SBSdata");
  EXPECT_EQ(int(packet.size()), a->CheckMessageValid(-1, packet, int(packet.size())));
  PlqpSink sink;
  a->RegistPLQPAdapter(&sink);
  a->RegistPLQPAdapter(&sink);
  EXPECT_EQ(int(packet.size()), a->CheckMessageValid(-1, packet, int(packet.size())));
  EXPECT_EQ(2u, sink.Count());
  EXPECT_EQ(kNe, sink.from[0]);
  EXPECT_EQ(0u, sink.ids[0]);
  a->UnRegistPLQPAdapter(&sink);
  EXPECT_TRUE(a->GetPLQPAdapter().empty());
  // The framework's message operations send and cancel nothing; a message
  // handed to the adapter runs its own HandleMessage, which does nothing.
  {
    TEPLQPMessage m;
    EXPECT_EQ(nullptr, m.GetMessageAdapter());
    EXPECT_EQ(0u, a->HandleMessage(&m));
    EXPECT_EQ(0, a->CancelMessage(&m));
    EXPECT_EQ(0, a->SendMessage(&m));
    EXPECT_EQ(0, a->SendMessage(7, &m));
    std::vector<unsigned char> bytes = packet;
    EXPECT_EQ(-1, a->CheckMessageValid(-1, bytes));
    EXPECT_EQ(packet, bytes);
  }
  // A response without a message is reported as an assertion and still
  // handed to the implementation.
  struct NullSink : ZetoPLQPMessageAdapter {
    bool IsVersionSupport(TEAsn1Message*) override { return true; }
    int HandleMessageImpl(TEMessage*) override { return 0; }
    int HandleResponseImpl(TEMessage* response, TEMessage*, void*) override { return response == nullptr ? 7 : 0; }
  } nullSink;
  kgtest::TraceCapture::Clear();
  kgtest::TraceCapture::On();
  EXPECT_EQ(7, nullSink.HandleResponse(nullptr, nullptr, nullptr, true));
  kgtest::TraceCapture::Off();
  EXPECT_TRUE(Traced(
      "assertion failed for 'pResult != NULL'.\n REASON: ZetoPLQPMessageAdapter::HandleResponse，宿消息指针为空 ."));
  // What it translates: task-side messages of a version it supports; the
  // refusals are printed (level 3, a line end added).
  {
    kgtest::TraceCapture::Clear();
    kgtest::TraceCapture::On();
    EXPECT_FALSE(nullSink.CanTranslate(nullptr));
    TEPLQPMessage plain;
    EXPECT_FALSE(nullSink.CanTranslate(&plain));
    TEAsn1Message task;
    EXPECT_TRUE(nullSink.CanTranslate(&task));
    kgtest::TraceCapture::Off();
    EXPECT_TRUE(Traced("ZetoPLQPMessageAdapter::CanTranslate,NULL ==pMessage\n\n"));
    EXPECT_TRUE(Traced("ZetoPLQPMessageAdapter::CanTranslate, not a TEAsn1Message\n\n"));
  }
  // The head's two byte orders.
  TEPLQPHead h{};
  for (int i = 0; i < 4; ++i) h.m_byField[i] = static_cast<uint8_t>(i + 1);
  h.m_usField[1] = 0x1234;
  h.m_ulField[4] = 0x01020304;
  const TEPLQPHead orig = h;
  h.HostToNet();
  EXPECT_EQ(0, std::memcmp(orig.m_byField, h.m_byField, 4));
  EXPECT_NE(orig.m_ulField[4], h.m_ulField[4]);
  h.NetToHost();
  EXPECT_EQ(0, std::memcmp(&orig, &h, 32));
  // Handle -1 for an NE without GNE: refused, the packet untouched.
  TEQxPacket p;
  p.m_PacketHead.m_ulDest = 0x00770001;
  p.m_DataVec = {'@', 'S', 'B', 'S'};
  EXPECT_EQ(int(ZETO_ADAPTER_NO_CONNECTION), a->SendMessage(-1, p));
  EXPECT_EQ(0x00770001u, p.m_PacketHead.m_ulDest);
  // A given handle sends without asking for the log-in; a failed write is
  // reported.
  Sent sent;
  a->RegMessageSendHandler(&sent);
  g_logins->loggedIn = false;
  EXPECT_EQ(0, a->SendMessage(7, p));
  ASSERT_EQ(1u, sent.out.size());
  EXPECT_EQ(4u, sent.keys[0].m_ulProtocolType);
  EXPECT_EQ(7u, sent.keys[0].m_ulHandle);
  EXPECT_EQ(20u, sent.out[0].size());
  a->UnRegMessageSendHandler(&sent);
  TEQxPacket q;
  q.m_DataVec = {'@', 'S', 'B', 'S'};
  EXPECT_NE(0, a->SendMessage(987654, q));
  g_logins->loggedIn = true;
}

// Made on first use without a lock: first calls racing on several receive
// threads all get the one adapter, and Destroy leaves none.
TEST(MmlAdapter, ConcurrentFirstCallsShareOneAdapter) {
  for (int round = 0; round < 20; ++round) {
    TENeMmlProtocolAdapter::Destroy();
    ASSERT_EQ(nullptr, TENeMmlProtocolAdapter::Existing());
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    std::vector<std::future<TENeMmlProtocolAdapter*>> got;
    for (int i = 0; i < 8; ++i)
      got.push_back(std::async(std::launch::async, [start] {
        start.wait();
        return TENeMmlProtocolAdapter::Instance();
      }));
    go.set_value();
    TENeMmlProtocolAdapter* one = got[0].get();
    ASSERT_NE(nullptr, one);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(one, got[i].get());
    EXPECT_EQ(one, TENeMmlProtocolAdapter::Existing());
  }
  TENeMmlProtocolAdapter::Destroy();
  EXPECT_EQ(nullptr, TENeMmlProtocolAdapter::Existing());
}

TEST_F(SmpUnit, MmlEdges) {
  TENeMmlProtocolAdapter* a = TENeMmlProtocolAdapter::Instance();
  // The framework's message operations: nothing to cancel or handle, no
  // message sends.
  EXPECT_EQ(0, a->CancelMessage(nullptr));
  EXPECT_EQ(0, a->HandleMessage(nullptr));
  EXPECT_EQ(-1, a->SendMessage(nullptr));
  EXPECT_EQ(-1, a->SendMessage(3, static_cast<TEMessage*>(nullptr)));
  Sent sent;
  a->RegMessageSendHandler(&sent);
  std::vector<unsigned char> short15(15, 0);
  EXPECT_EQ(-2, a->CheckMessageValid(3, short15));
  std::vector<unsigned char> partial = QxPacket(0, kMmlNe, 0, "0123456789");
  partial.resize(16 + 5);
  EXPECT_EQ(0, a->CheckMessageValid(3, partial));
  // An echo request of N: one 16-byte reply with word 0 = N, word 4 = 0.
  std::vector<unsigned char> echo = QxPacket(0, kMmlNe, 1, "");
  EXPECT_EQ(16, a->CheckMessageValid(3, echo));
  ASSERT_EQ(1u, sent.out.size());
  EXPECT_EQ(QxPacket(kMmlNe, 0, 1, ""), sent.out[0]);
  // Routing on the low 24 bits; NMID answers.
  std::atomic<int> gone{0};
  auto* ne = new MmlNe(kMmlNe, &gone);
  a->RegisterDownInfo(ne);
  std::vector<unsigned char> frame = QxPacket(0, 0x7F000000 | kMmlNe, 0, "hello");
  EXPECT_EQ(int(frame.size()), a->CheckMessageValid(3, frame));
  ASSERT_EQ(1u, ne->Count());
  EXPECT_EQ("hello", ne->frames[0]);
  struct Nmid {
    uint32_t code;
    int handled;
    bool pending;
    size_t nmidSent;
  } nmids[] = {{3, 0, true, 1}, {9, -5, true, 1}, {0, 0, false, 1}};
  for (const Nmid& n : nmids) {
    const std::string code = {char(n.code >> 24), char(n.code >> 16), char(n.code >> 8), char(n.code)};
    std::vector<unsigned char> bytes = QxPacket(0, kMmlNe, 103, code);
    TEQxPacket p;
    ASSERT_GT(p.ReadFromStream(bytes), 0);
    EXPECT_EQ(n.handled, ne->HandleNeMmlPacket(3, p)) << n.code;
    EXPECT_EQ(n.pending, ne->IsNmidPending()) << n.code;
    EXPECT_EQ(n.nmidSent, ne->nmid.size()) << n.code;
  }
  // Type 2: ignored by the NE object, refused by the adapter.
  std::vector<unsigned char> two = QxPacket(0, kMmlNe, 2, "");
  TEQxPacket p2;
  ASSERT_GT(p2.ReadFromStream(two), 0);
  EXPECT_EQ(0, ne->HandleNeMmlPacket(3, p2));
  EXPECT_EQ(-5, a->CheckMessageValid(3, two));
  // A command text as one type-3 packet.
  std::string text = "ls-ne:";
  EXPECT_EQ(0, a->SendMessage(3, kMmlNe, text));
  EXPECT_EQ(QxPacket(kMmlNe, 0, 3, "ls-ne:"), sent.out.back());
  // An object that is not listed is not deleted; a listed one is, once.
  MmlNe stranger(0x00990001);
  a->UnregisterDownInfo(&stranger);
  a->UnregisterDownInfo(ne);
  EXPECT_EQ(1, gone.load());
  // A null object is reported as an assertion.
  kgtest::TraceCapture::Clear();
  kgtest::TraceCapture::On();
  a->UnregisterDownInfo(nullptr);
  kgtest::TraceCapture::Off();
  EXPECT_TRUE(kgtest::TraceCapture::Has(
      "assertion failed for 'pDownInfo != NULL'.\n REASON: 注销TENeMmlCommuInfo时,传入了空指针 ."));
  EXPECT_EQ(0u, a->DownInfoCount());
  a->UnRegMessageSendHandler(&sent);
}

// ---- end to end ----

// A control command to the SMP peer, answered by serial.
class SmpCmd : public TEAsn1Message {
  ZETO_ADAPTER_DECLARE_DYNAMIC(SmpCmd)

 public:
  explicit SmpCmd(uint32_t code, std::string text) : code(code), text(std::move(text)) {
    SetTimeOut(10);
    SetNeId(0xFFFFFFFF, SINK_PHYSICAL_NE);
  }
  uint32_t code;
  std::string text;
  std::vector<std::string> answer;
  bool sinkMappedInAdapter = true;  // the answer's sink still in the framework's maps when the adapter ran
};
ZETO_ADAPTER_IMPLEMENT_DYNAMIC(SmpCmd, TEAsn1Message)

class SmpAdapter : public TEAsn1SMPMessageAdapter {
 public:
  bool IsVersionSupport(TEAsn1Message*) override { return true; }
  int HandleMessageImpl(TEMessage* message) override {
    auto* cmd = static_cast<SmpCmd*>(message);
    TESMPMessage m;
    m.SetCmdCode(cmd->code);
    m.AddOneCommand(cmd->text);
    if (RegisterMessage(cmd, &m) != 0) return -1;
    return TESMPControlProtocolAdapter::Instance()->SendMessage(&m);
  }
  int HandleResponseImpl(TEMessage* result, TEMessage* source, void*) override {
    auto* answer = static_cast<TESMPMessage*>(result);
    answer->GetAllCommand(static_cast<SmpCmd*>(source)->answer);
    bool mapped = false;
    TEAdapterManager::Instance()->FindSrcMsgUnit(TEMessageUnit{answer->GetHead().Serial, 11, 0}, mapped);
    static_cast<SmpCmd*>(source)->sinkMappedInAdapter = mapped;
    return 0;
  }
};

class Tl1Cmd : public TEAsn1Message {
  ZETO_ADAPTER_DECLARE_DYNAMIC(Tl1Cmd)

 public:
  Tl1Cmd() {
    SetTimeOut(10);
    SetNeId(kNe, SINK_PHYSICAL_NE);
  }
  int complete = -1;
};
ZETO_ADAPTER_IMPLEMENT_DYNAMIC(Tl1Cmd, TEAsn1Message)

class Tl1Adapter : public kgtest::RtrvEqptAdapter {
 public:
  Tl1Adapter() : RtrvEqptAdapter({kNe}) {}
  int HandleResponse(TEMessage* response, TEMessage* source, void*, bool) override {
    auto* r = static_cast<ZetoTL1ResponseMsg*>(static_cast<ZetoTL1Msg*>(response)->getMsgVect()->front());
    static_cast<Tl1Cmd*>(source)->complete = r->getCompleteCode();
    return 0;
  }
};

constexpr unsigned long kQxGne = 0x000C0001, kQxNe = 0x000C0002;

class Qx5Answers : public TEMessageAdapter {
 public:
  int HandleResponse(TEMessage* response, TEMessage*, void*, bool) override {
    for (TEQx5Command* c : static_cast<TEQx5Message*>(response)->Commands())
      got.push_back(std::to_string(c->m_usResult) + "/" + std::string(c->m_Data.begin(), c->m_Data.end()));
    return 0;
  }
  std::vector<std::string> got;
};

class Qx5Request : public TaskAsn1Message {
 public:
  Qx5Request() : TaskAsn1Message(TEQx5ProtocolAdapter::Instance(), REQUEST, 10) {}
  int HandleMessage() override {
    TEQx5Message msg(false);
    msg.SetNeId(kQxNe, 1);
    auto* c = new TEQx5Command(static_cast<unsigned short>(0x6301));
    c->SetData(0, 2, reinterpret_cast<const unsigned char*>("pq"));
    msg.AddQx5Command(c);
    RegisterSinkMessage(GetUnit(), TEMessageUnit{static_cast<unsigned long>(c->m_ullSerial), 3, 0});
    return int(msg.HandleMessage());
  }
};

class SmpSim : public ::testing::Test {
 protected:
  void SetUp() override {
    Install();
    LyrexAdapter::ResetSettings();
    ASSERT_TRUE(sim.Start(SMPNESIM_SCRIPT, R"({"gnes": {"9-1": 1, "10-1": 0}})"));
    LyrexAdapter::g_bEnableSMP = true;
    ZetoSetProcIdentity(4025, 1, 0);
    TELyrexProtocolMgr::Instance()->Init();
    ZetoTL1ProtocolMgr::Instance()->Init();
    ASSERT_EQ(
        0, ZetoConnectorMgr::Instance()->Open(0, 0xFFFFFFFF, "127.0.0.1", uint16_t(sim.Port("smp")), 11, 0, &handler));
    ASSERT_TRUE(WaitFor([] { return TESMPControlProtocolAdapter::SmpHandle() >= 0; }));
    // The NE data of the other protocols leaves wrapped in frames 3.
    ZetoTL1ProtocolAdapter::Instance()->RegMessageSendHandler(&wrap);
    TENeMmlProtocolAdapter::Instance()->RegMessageSendHandler(&wrap);
    TEPLQPProtocolAdapter::Instance()->RegMessageSendHandler(&wrap);
  }
  void TearDown() override {
    if (ZetoTL1ProtocolAdapter* t = ZetoTL1ProtocolAdapter::Existing()) t->UnRegMessageSendHandler(&wrap);
    ZetoConnectorMgr::Destroy();
    ZetoTL1ProtocolMgr::Destroy();
    EndAdapters();
    sim.Stop();
  }
  std::string Control(const std::string& line) { return sim.Control(line); }
  tolva_test::NeSim sim;
  TESMPConnectionHandler handler;
  TESMPWrapSendHandler wrap;
};

TEST_F(SmpSim, ControlReportsAndWrappedTraffic) {
  // A control request paired with its answer by serial.
  SmpAdapter smp;
  // The SMP adapter is its source in the SMP process.
  EXPECT_EQ(TESMPControlProtocolAdapter::Instance(), smp.GetSrcAdapter());
  TEMessage::RegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(SmpCmd), &smp);
  SmpCmd states(CMD_SMP_GET_CONNSTATE, "");
  EXPECT_EQ(0, states.Send());
  EXPECT_EQ((std::vector<std::string>{"gne=589825,state=1", "gne=655361,state=0"}), states.answer);
  // The answer's sink leaves the maps before the request's adapter runs.
  EXPECT_FALSE(states.sinkMappedInAdapter);
  SmpCmd unknown(CMD_SMP_CONNCECT_GNE, "gne=12-1");
  EXPECT_EQ(0, unknown.Send());
  EXPECT_EQ(std::vector<std::string>{"result=1"}, unknown.answer);
  TEMessage::UnRegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(SmpCmd), &smp);
  // A report by its code.
  Reports reports;
  TEInitSMPReportMsgAdapter r(CMD_SMP_GET_CONNSTATE, &reports);
  Control(R"({"op": "report", "cmd": 9, "text": "gne=589825,state=2;"})");
  EXPECT_TRUE(WaitFor([&] { return reports.Count() == 1; }));
  EXPECT_EQ("gne=589825,state=2;", reports.got[0]);
  // TL1 through SMP: the command leaves in a frame 3, its answer comes in a
  // frame 4 and completes the request.
  ZetoTL1ProtocolAdapter::Instance()->RegisterTL1Commu(kNe, kGne);
  Tl1Adapter tl1;
  TEMessage::RegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(Tl1Cmd), &tl1);
  Tl1Cmd cmd;
  EXPECT_EQ(0, cmd.Send());
  EXPECT_EQ(ZetoTL1_COMPLD, cmd.complete);
  TEMessage::UnRegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(Tl1Cmd), &tl1);
  // NE MML: the command text in a frame 3, the NE's answer and its echo
  // request in frames 4; the echo is answered.
  auto* mml = new MmlNe(kMmlNe);
  TENeMmlProtocolAdapter::Instance()->RegisterDownInfo(mml);
  std::string text = "ls-ne:";
  EXPECT_EQ(0, TENeMmlProtocolAdapter::Instance()->SendMessage(TESMPControlProtocolAdapter::SmpHandle(), kMmlNe, text));
  EXPECT_TRUE(WaitFor([&] { return mml->Count() == 1; }));
  EXPECT_EQ("ACK:ls-ne:", mml->frames[0]);
  EXPECT_TRUE(WaitFor([&] { return sim.Log().find("\"type\": 1") != std::string::npos; }));
  TENeMmlProtocolAdapter::Instance()->UnregisterDownInfo(mml);
  // PLQP: the packet comes back to every registered adapter.
  PlqpSink plqp;
  TEPLQPProtocolAdapter::Instance()->RegistPLQPAdapter(&plqp);
  TEQxPacket p;
  p.m_PacketHead.m_ulDest = kMmlNe;
  p.m_PacketHead.m_usDataLen = 8;
  p.m_DataVec = {'@', 'S', 'B', 'S', 1, 2, 3, 4};
  EXPECT_EQ(0, TEPLQPProtocolAdapter::Instance()->SendMessage(TESMPControlProtocolAdapter::SmpHandle(), p));
  EXPECT_TRUE(WaitFor([&] { return plqp.Count() == 1; }));
  EXPECT_EQ(kMmlNe, plqp.from[0]);
  // Without a given handle an NE that is not logged in gets 0x9106.
  LyrexAdapter::g_bNoApplyNMID = true;
  TELyrexProtocolMgr::Instance()->RegisterCommu(0x000B0002, 0x000B0001, 0);
  g_logins->loggedIn = false;
  TEQxPacket q;
  q.m_PacketHead.m_ulDest = 0x000B0002;
  q.m_DataVec = {'@', 'S', 'B', 'S'};
  EXPECT_EQ(int(NSERR_SM_NOT_LOGIN), TEPLQPProtocolAdapter::Instance()->SendMessage(-1, q));
  g_logins->loggedIn = true;
  EXPECT_EQ(0, TEPLQPProtocolAdapter::Instance()->SendMessage(-1, q));
  // Qx5 through SMP: the command leaves in a frame 3, the NE's answer comes
  // back in a frame 4 and reaches the request through the link layer.
  TEQx5ProtocolAdapter::Instance()->RegMessageSendHandler(&wrap);
  ASSERT_EQ(0u, TELyrexProtocolMgr::Instance()->RegisterCommu(kQxGne, kQxGne, 0));
  ASSERT_EQ(0u, TELyrexProtocolMgr::Instance()->RegisterCommu(kQxNe, kQxGne, 0));
  Qx5Answers qx5;
  Qx5Request req;
  EXPECT_EQ(0, req.SyncHandleMessage(&qx5));
  EXPECT_EQ(std::vector<std::string>{"0/ok"}, qx5.got);
  TEQx5ProtocolAdapter::Instance()->UnRegMessageSendHandler(&wrap);
  // Protocols 6 and 11 in frames 4 are dropped; the link stays.
  Control(R"({"op": "ne-data", "protocol": 6, "hex": "00"})");
  Control(R"({"op": "ne-data", "protocol": 11, "hex": "00"})");
  SmpCmd again(CMD_SMP_ADD_GNE, "gne=12-1");
  TEMessage::RegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(SmpCmd), &smp);
  EXPECT_EQ(0, again.Send());
  EXPECT_EQ(std::vector<std::string>{"result=0"}, again.answer);
  TEMessage::UnRegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(SmpCmd), &smp);
  // A head announcing too much resets the link, which is dialled again.
  Control(R"({"op": "raw", "hex": "0000000000000000000000000000000900010000ffffffff"})");
  EXPECT_TRUE(WaitFor([&] { return sim.Log().find("raw") != std::string::npos; }));
}

// In the SMP process the SMP link (group 0, target 0xFFFFFFFF) carries the
// traffic of every GNE while it is up, also of a GNE with a connection of its
// own, and no GNE applies an NMID. Packets that come in over a GNE's own
// connection still belong to that GNE.
TEST_F(SmpSim, TheSmpLinkCarriesEveryGne) {
  constexpr unsigned long kDirect = 0x00140001, kBehind = 0x00140002;
  qxtest::GneSim direct(kDirect);
  TEQxConnectionHandler qx;
  TELyrexProtocolMgrImpl_* m = TELyrexProtocolMgr::Instance();
  ASSERT_EQ(0, ZetoConnectorMgr::Instance()->Open(0, kDirect, "127.0.0.1", direct.Port(), 1, 0, &qx));
  ASSERT_TRUE(WaitFor([&] { return direct.Connections() == 1; }));
  const uint32_t smp = static_cast<uint32_t>(TESMPControlProtocolAdapter::SmpHandle());
  EXPECT_EQ(smp, m->GetHandleByGneId(kDirect));
  EXPECT_EQ(smp, m->GetHandleByGneId(kQxGne));
  EXPECT_TRUE(TELyrexProtocolMgr::IsSmpConnection(static_cast<int>(smp)));
  for (const unsigned long gne : {kDirect, kQxGne}) {
    SCOPED_TRACE(gne);
    EXPECT_EQ(0u, m->RegisterCommu(gne, gne, 1));
    EXPECT_TRUE(m->CheckGneNmid(0, gne));
  }
  EXPECT_TRUE(direct.NextOf(104, std::chrono::milliseconds(300)).empty());
  EXPECT_EQ(std::string::npos, sim.Log().find("\"type\": 104")) << sim.Log();
  // A packet of an NE behind the direct GNE belongs to that GNE whatever
  // its destination word says (through SMP that word names the GNE).
  std::string packet(16, '\0');
  for (int i = 0; i < 4; ++i) {
    packet[i] = static_cast<char>((0x00AB0001u >> (24 - 8 * i)) & 0xFF);
    packet[4 + i] = static_cast<char>((kBehind >> (24 - 8 * i)) & 0xFF);
  }
  packet[9] = 2;  // a recycle test's answer
  direct.Send(packet);
  EXPECT_TRUE(WaitFor([&] { return m->HasCommuInfo(TECommuInfoKey(kBehind, 0, kDirect)); }));
  EXPECT_FALSE(m->HasCommuInfo(TECommuInfoKey(kBehind, 0, 0x00AB0001)));
  ZetoConnectorMgr::Instance()->Close(0, kDirect);
}

// The SMP peer reads nothing: once its connection takes no more, a Qx5
// request wrapped for it fails at once with the write's error instead of
// waiting for its time-out; so do PLQP and NE MML sends.
TEST_F(SmpUnit, FailedWrappedWriteEndsTheTaskAtOnce) {
  LyrexAdapter::g_bEnableSMP = true;
  LyrexAdapter::g_bNoApplyNMID = true;
  LyrexAdapter::g_bNoLoopback = true;
  LyrexAdapter::g_nGneSendQueueKB = 256;
  ZetoSetProcIdentity(4025, 1, 0);
  qxtest::GneSim peer(0);
  peer.Pause(true);
  TELyrexProtocolMgrImpl_* link = TELyrexProtocolMgr::Instance();
  link->Init();
  TESMPConnectionHandler handler;
  ASSERT_EQ(0, ZetoConnectorMgr::Instance()->Open(0, 0xFFFFFFFF, "127.0.0.1", peer.Port(), 11, 0, &handler));
  ASSERT_TRUE(WaitFor([] { return TESMPControlProtocolAdapter::SmpHandle() >= 0; }));
  TESMPWrapSendHandler wrap;
  TEQx5ProtocolAdapter::Instance()->RegMessageSendHandler(&wrap);
  TEPLQPProtocolAdapter::Instance()->RegMessageSendHandler(&wrap);
  TENeMmlProtocolAdapter::Instance()->RegMessageSendHandler(&wrap);
  ASSERT_EQ(0u, link->RegisterCommu(kQxGne, kQxGne, 0));
  ASSERT_EQ(0u, link->RegisterCommu(kQxNe, kQxGne, 0));

  // Frames of shrinking size until not even the smallest fits.
  int rc = 0;
  for (size_t size : {size_t(60000), size_t(1000), size_t(1)}) {
    rc = 0;
    for (int i = 0; i < 5000 && rc == 0; ++i) {
      TESMPMessage m;
      m.SetCmdCode(CMD_SMP_NE_DATA_SEND);
      m.SetDataBuff(std::vector<unsigned char>(size, 'f'), size);
      rc = TESMPControlProtocolAdapter::Instance()->SendMessage(&m);
    }
    ASSERT_EQ(int(ZETO_ADAPTER_SEND_QUEUE_FULL), rc) << size;
  }
  Qx5Answers qx5;
  Qx5Request req;
  EXPECT_EQ(int(ZETO_ADAPTER_SEND_QUEUE_FULL), req.SyncHandleMessage(&qx5));
  EXPECT_TRUE(qx5.got.empty());
  EXPECT_EQ(int(ZETO_ADAPTER_SEND_QUEUE_FULL), wrap.LastResult());
  TEQxPacket p;
  p.m_PacketHead.m_ulDest = kQxNe;
  p.m_DataVec = {'@', 'S', 'B', 'S'};
  EXPECT_EQ(int(ZETO_ADAPTER_SEND_QUEUE_FULL),
            TEPLQPProtocolAdapter::Instance()->SendMessage(TESMPControlProtocolAdapter::SmpHandle(), p));
  std::string text = "ls-ne:";
  EXPECT_EQ(int(ZETO_ADAPTER_SEND_QUEUE_FULL),
            TENeMmlProtocolAdapter::Instance()->SendMessage(TESMPControlProtocolAdapter::SmpHandle(), kQxNe, text));
  // A frame longer than the peer can cut is refused before any write.
  TESMPMessage tooLong;
  tooLong.SetDataBuff(std::vector<unsigned char>(SMP_MAX_DATA_LEN + 1, 'l'), SMP_MAX_DATA_LEN + 1);
  EXPECT_EQ(SMP_FRAME_TOO_LONG, TESMPControlProtocolAdapter::Instance()->SendMessage(&tooLong));
  TEQx5ProtocolAdapter::Instance()->UnRegMessageSendHandler(&wrap);
  TEPLQPProtocolAdapter::Instance()->UnRegMessageSendHandler(&wrap);
  TENeMmlProtocolAdapter::Instance()->UnRegMessageSendHandler(&wrap);
  ZetoConnectorMgr::Destroy();
}

}  // namespace

namespace {

// A Qx5 report through the SMP peer's link from an NE whose GNE is not the
// link's target is taken when its destination word names no other GNE, and
// only while received messages go to the handling threads; otherwise it is
// refused as one from a foreign connection.
TEST_F(SmpSim, ReportOfAGneBehindThePeerTakenOnlyForTheHandlingThreads) {
  const int smp = TESMPControlProtocolAdapter::SmpHandle();
  ASSERT_TRUE(TELyrexProtocolMgr::IsSmpConnection(smp));
  // Version 5, one report 0x4005 of serial 9 with the data "r", end flag.
  const std::string text = std::string{0, 0, 0, 5} + std::string{0, 0, 0, 9} + std::string{char(0x80), 0} +
                           std::string{0x40, 0x05} + std::string{0, 0, 0, 1} + "r" + std::string(1, '\0');
  for (bool threads : {true, false}) {
    LyrexAdapter::g_bEnableHandleMessageThrd = threads;
    TEByteVec data(text.begin(), text.end());
    const int rc = TEQx5ProtocolAdapter::Instance()->HandleQxMessageTo(smp, uint32_t(kQxNe), 0, true, data);
    if (threads)
      EXPECT_EQ(0, rc);
    else
      EXPECT_EQ(int(0x41018020), rc);
  }
  LyrexAdapter::g_bEnableHandleMessageThrd = true;
}

}  // namespace
