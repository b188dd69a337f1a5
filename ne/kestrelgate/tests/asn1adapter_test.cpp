// The task side: the protocol chosen for a target (by NE kind, protocol
// type and major version), target comparison, the command path with
// preconfigured NEs and the adapter choice, and a task message converted by
// a Qx5 message adapter, sent to a GNE stand-in and answered.
#include "asn1adapter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "LyrexAppProxy4Zeto.h"
#include "ZetoConnector.h"
#include "lyrexadapter_module.h"
#include "lyrexadapterpublic.h"
#include "lyrexprotocolmgr.h"
#include "plqpadapter.h"
#include "qx4message.h"
#include "qx5adapter.h"
#include "qx5message.h"
#include "qxgnesim.h"
#include "support/NeProxies.h"
#include "support/TraceCapture.h"
#include "tesmpcontrolprotocol.h"
#include "tl1msg.h"
#include "tl1msgadapter.h"
#include "tl1protocolmgr.h"

namespace {

using namespace std::chrono_literals;
using namespace qxtest;

constexpr uint32_t kGne = 0x00090001, kNe = 0x00090002;

class Nes : public kgtest::ReadyApp {
 public:
  bool GetNEType(unsigned long& t, unsigned long) override {
    t = 77;
    return true;
  }
  bool GetLogicNEType(unsigned long& t, unsigned long) override {
    t = 78;
    return true;
  }
  bool GetNeProtocolType(unsigned long ne, int& p) override {
    p = ne == 0x00330001 ? 10 : 3;
    return true;
  }
  bool GetLogicNeProtocolType(unsigned long, int& p) override {
    p = 3;
    return true;
  }
  bool GetNEVersion(unsigned long& v, unsigned long ne) override {
    auto it = versions.find(ne);
    if (it == versions.end()) return false;
    v = it->second;
    return true;
  }
  bool GetLogicNEVersion(unsigned long& v, unsigned long) override {
    v = 0x06000000;
    return true;
  }
  bool IsPreconfigNE(unsigned long ne) override { return preconfigured.count(ne) != 0; }
  unsigned long GetDevIDByPhyID(unsigned long phy, bool, unsigned long*) override { return phy; }
  std::map<unsigned long, unsigned long> versions{{kNe, 0x05010203},  {kGne, 0x05010203}, {0x11, 0x06000000},
                                                  {0x12, 0x05010203}, {0x13, 0x07000000}, {0x14, 0x85000000},
                                                  {0x15, 0x08000000}, {0x16, 0x0A000000}};
  std::set<unsigned long> preconfigured{0x21};
};
Nes& TheNes() {
  static Nes* p = new Nes();
  return *p;
}
class Logins : public TELyrexCommuMgrProxy {
 public:
  void NotifyNeMsgArrived(unsigned long) override {}
  void NotifyNeNotLogin(unsigned long) override {}
  bool IsNeLogin(unsigned long) override { return true; }
  bool IsNeSupportCompress(unsigned long) override { return false; }
};

TEST(Asn1Target, ProtocolByKindTypeAndVersion) {
  TheNes();
  struct Case {
    uint64_t ne;
    int sinkType;
    const char* versionText;
    int protocol;
  };
  const std::vector<Case> cases = {
      {0xFFFFFFFF, 0, "", 11},  {0xFFFFFFFF, 1, "", 11}, {0x11, 1, "", 4}, {0x12, 1, "", 3},
      {0x13, 1, "", 2},         {0x14, 1, "", 2},        {0x15, 1, "", 3}, {0x16, 1, "", 2},
      {0x00330001, 1, "", 10},  {0x12, 2, "", 2},        {0x99, 1, "", 2}, {0x99, 0, "", 4},
      {0x99, 1, "83886080", 3},  // 5.0.0.0 in the target's own text
  };
  for (const Case& c : cases) {
    TETargetId t;
    t.SetNeId(c.ne, static_cast<ESinkType>(c.sinkType));
    t.SetVersionText(c.versionText);
    EXPECT_EQ(c.protocol, t.GetProtocolID()) << std::hex << c.ne << " sink " << c.sinkType;
  }
  TETargetId t;
  t.SetNeId(0x12, SINK_PHYSICAL_NE);
  t.GetProtocolID();
  EXPECT_EQ(77u, t.GetDevType());
  EXPECT_EQ(0u, t.GetVersion());  // a version got from the proxy is not kept
  TETargetId a, b;
  a.SetId(0x100000005ull);
  b.SetId(5);
  EXPECT_EQ(0, a.Compare(b));
  b.SetId(6);
  EXPECT_EQ(-1, a.Compare(b));
  EXPECT_EQ(1, b.Compare(a));
  // Of another class: the other's class name against this one's.
  ZetoTarget plain;
  plain.SetId(0x100000005ull);
  EXPECT_GT(a.Compare(plain), 0);  // "ZetoTarget" after "TETargetId"
  EXPECT_EQ(0, a.Compare(a));
  // A clone is a TETargetId with all five members; CopyFrom keeps the sink
  // type and takes the texts up to their first zero byte.
  TETargetId full;
  full.SetNeId(0x21, SINK_PHYSICAL_NE);
  full.SetTypeText("77");
  full.SetVersionText("83886080");
  std::unique_ptr<ZetoTarget> copy(full.Clone());
  auto* clone = dynamic_cast<TETargetId*>(copy.get());
  ASSERT_NE(nullptr, clone);
  EXPECT_EQ(0x21u, clone->GetNeId());
  EXPECT_EQ(SINK_PHYSICAL_NE, clone->GetSinkType());
  EXPECT_EQ(77u, clone->GetDevType());
  EXPECT_EQ(83886080u, clone->GetVersion());
  TETargetId logic;
  logic.SetNeId(0x22, SINK_LOGIC_NE);
  logic.CopyFrom(full);
  EXPECT_EQ(0x21u, logic.GetNeId());
  EXPECT_EQ(SINK_LOGIC_NE, logic.GetSinkType());
  EXPECT_EQ("83886080", logic.GetVersionText());
  ZetoTarget zeroed;
  zeroed.SetTypeText("12");
  zeroed.SetVersionText("34");
  logic.CopyFrom(zeroed);
  EXPECT_EQ(0u, logic.GetNeId());
  EXPECT_EQ("12", logic.GetTypeText());
}

class Command : public TEAsn1Message {
  ZETO_ADAPTER_DECLARE_DYNAMIC(Command)

 public:
  using TEAsn1Message::TEAsn1Message;
  std::string answer;
};
ZETO_ADAPTER_IMPLEMENT_DYNAMIC(Command, TEAsn1Message)

// Converts a Command into two Qx5 commands and its answers back.
class Qx5Conv : public TEAsn1Qx5MessageAdapter {
 public:
  bool IsVersionSupport(TEAsn1Message*) override { return true; }
  int HandleMessageImpl(TEMessage* message) override {
    auto* cmd = static_cast<Command*>(message);
    ++calls;
    if (empty) {
      TEQx5Message none(false);
      none.SetNeId(kNe, 1);
      return RegisterMessage(cmd, &none) == 0 ? 1 : -1;
    }
    TEQx5Message sink(false);
    sink.SetNeId(cmd->GetTargetId().GetNeId(), 1);
    for (uint16_t code : {0x6301, 0x6302}) sink.AddQx5Command(new TEQx5Command(code));
    if (RegisterMessage(cmd, &sink) != 0) return -1;
    return static_cast<int>(sink.HandleMessage());
  }
  int HandleResponseImpl(TEMessage* result, TEMessage* source, void*) override {
    for (TEQx5Command* c : static_cast<TEQx5Message*>(result)->Commands())
      static_cast<Command*>(source)->answer += std::to_string(c->m_usCmdCode) + ";";
    return 0;
  }
  int calls = 0;
  bool empty = false;
};

class Qx4Conv : public TEAsn1Qx4MessageAdapter {
 public:
  bool IsVersionSupport(TEAsn1Message*) override { return true; }
  int HandleMessage(TEMessage*) override {
    ++calls;
    return -1;
  }
  int calls = 0;
};

class Asn1Command : public ::testing::Test {
 protected:
  void SetUp() override {
    TheNes();
    static Logins* logins = new Logins();
    (void)logins;
    LyrexAdapter::ResetSettings();
    TELyrexProtocolMgr::Destroy();
    TEMessage::RegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(Command), &qx4);
    TEMessage::RegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(Command), &qx5);
  }
  void TearDown() override {
    TEMessage::UnRegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(Command), &qx4);
    TEMessage::UnRegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(Command), &qx5);
    TELyrexProtocolMgr::Destroy();
    ZetoConnectorMgr::Destroy();
    LyrexAdapter::ResetSettings();
  }
  // The link to the GNE stand-in (no NMID application), kNe registered
  // behind it.
  void ConnectBehind(GneSim& sim) {
    LyrexAdapter::g_bNoApplyNMID = true;
    TELyrexProtocolMgrImpl_* m = TELyrexProtocolMgr::Instance();
    m->Init();
    ASSERT_EQ(0, ZetoConnectorMgr::Instance()->Open(0, kGne, "127.0.0.1", sim.Port(), 1, 0, &handler));
    for (int i = 0; i < 500 && m->GetHandleByGneId(kGne) == 0xFFFFFFFFu; ++i) std::this_thread::sleep_for(10ms);
    m->RegisterCommu(kNe, kGne, 0);
  }
  // The stand-in answers both commands of the next packet in one stream, in
  // the order sent.
  static void AnswerBoth(GneSim& sim) {
    const std::string p = sim.NextOf(0);
    ASSERT_GE(p.size(), 26u + 4 + 24 + 1);
    const std::string s = p.substr(26);
    const std::string answer =
        s.substr(0, 4) + s.substr(4, 8) + Be32(2) + Be16(0) + s.substr(16, 8) + Be32(2) + Be16(0) + std::string(1, '\0');
    sim.Send(DataPacket(kNe, 0, 0, 1, 0, 1, answer));
  }
  Qx4Conv qx4;
  Qx5Conv qx5;
  TEQxConnectionHandler handler;
};

TEST_F(Asn1Command, PreconfiguredNesAndTheAdapterChoice) {
  Command refused(1);
  refused.SetNeId(0x21, SINK_PHYSICAL_NE);
  EXPECT_EQ(int(ASN1_PRECONFIGURED), refused.HandleMessage());
  Command answered(2);
  answered.SetNeId(0x21, SINK_PHYSICAL_NE);
  EXPECT_EQ(-6, answered.HandleMessage());
  EXPECT_EQ(0, answered.GetResult());
  EXPECT_EQ(0, qx4.calls + qx5.calls);
  // A Qx4 NE goes to the Qx4 adapter, whose refusal comes back.
  Command old;
  old.SetNeId(0x14, SINK_PHYSICAL_NE);
  EXPECT_EQ(-1, old.HandleMessage());
  EXPECT_EQ(1, qx4.calls);
  // No adapter for the class or for the protocol.
  TEAsn1Message plain;
  plain.SetNeId(kNe, SINK_PHYSICAL_NE);
  EXPECT_EQ(int(ASN1_NO_ADAPTER), plain.HandleMessage());
  Command plqp;
  plqp.SetNeId(0x11, SINK_PHYSICAL_NE);
  EXPECT_EQ(nullptr, plqp.GetMessageAdapter());
  // With an NE version: no preconfiguration check, the version's adapter.
  Command versioned(1);
  versioned.SetNeId(0x21, SINK_PHYSICAL_NE);
  const int before4 = qx4.calls, before5 = qx5.calls;
  versioned.HandleMessage(uint64_t{83886080});  // 5.0.0.0: Qx5
  EXPECT_EQ("83886080", std::to_string(versioned.GetTargetId().GetVersion()));
  EXPECT_EQ(before4, qx4.calls);
  EXPECT_EQ(before5 + 1, qx5.calls);
  kgtest::TraceCapture::Clear();
  kgtest::TraceCapture::On();
  EXPECT_EQ(int(ASN1_NO_ADAPTER), plain.HandleMessage(uint64_t{83886080}));
  kgtest::TraceCapture::Off();
  EXPECT_TRUE(kgtest::TraceCapture::Has("NO messaeg adapter! \n"));
  // A sink without commands registers nothing.
  qx5.empty = true;
  Command nothing;
  nothing.SetNeId(kNe, SINK_PHYSICAL_NE);
  const size_t before = TEAdapterManager::Instance()->UnitMapSize();
  EXPECT_EQ(1, nothing.HandleMessage());
  EXPECT_EQ(before, TEAdapterManager::Instance()->UnitMapSize());
}

TEST_F(Asn1Command, Qx5CommandSentAndAnswered) {
  GneSim sim(kGne);
  ASSERT_NO_FATAL_FAILURE(ConnectBehind(sim));
  Command cmd;
  cmd.SetNeId(kNe, SINK_PHYSICAL_NE);
  int rc = -1;
  std::thread task([&] { rc = cmd.Send(); });
  ASSERT_NO_FATAL_FAILURE(AnswerBoth(sim));
  task.join();
  EXPECT_EQ(0, rc);
  EXPECT_EQ("25345;25346;", cmd.answer);
  EXPECT_EQ(1, qx5.calls);
}

// The task's synchronous sends with a time-out of their own, as operations of
// every task message: through the adapter the message picks, or none.
TEST_F(Asn1Command, SyncSendsWithATimeOutPickTheMessagesAdapter) {
  GneSim sim(kGne);
  ASSERT_NO_FATAL_FAILURE(ConnectBehind(sim));
  struct Case {
    const char* name;
    bool withTask;
    int timeout;
  };
  for (const Case& c : {Case{"time-out", false, 7}, Case{"task, time-out", true, 9}}) {
    Command cmd;
    cmd.SetNeId(kNe, SINK_PHYSICAL_NE);
    TaskAsn1Message* base = &cmd;
    int rc = -1;
    std::thread task([&] {
      rc = c.withTask ? base->SyncHandleMessage(nullptr, nullptr, c.timeout) : base->SyncHandleMessage(c.timeout);
    });
    ASSERT_NO_FATAL_FAILURE(AnswerBoth(sim));
    task.join();
    EXPECT_EQ(0, rc) << c.name;
    EXPECT_EQ(c.timeout, cmd.GetTimeOut()) << c.name;
    EXPECT_EQ("25345;25346;", cmd.answer) << c.name;
  }
  TEAsn1Message plain;
  plain.SetNeId(kNe, SINK_PHYSICAL_NE);
  TaskAsn1Message* base = &plain;
  const size_t before = TEAdapterManager::Instance()->InfoMapSize();
  EXPECT_EQ(int(ASN1_NO_ADAPTER), base->SyncHandleMessage(5));
  EXPECT_EQ(before, TEAdapterManager::Instance()->InfoMapSize());
}

// A message class with a runtime record of its own: its adapters are
// registered under its record's name.
class Recorded : public TEAsn1Message {
  ZETO_ADAPTER_DECLARE_DYNCREATE(Recorded)

 public:
  Recorded() = default;
};
ZETO_ADAPTER_IMPLEMENT_DYNCREATE(Recorded, TEAsn1Message)

TEST(Asn1Records, RuntimeClassesAndTheClassName) {
  TEAsn1Message m;
  EXPECT_STREQ("TEAsn1Message", m.GetRuntimeClass()->m_lpszClassName);
  EXPECT_EQ(ZETO_ADAPTER_RUNTIME_CLASS(TaskAsn1Message), m.GetRuntimeClass()->m_pBaseClass);
  EXPECT_EQ(65535u, m.GetRuntimeClass()->m_wSchema);
  EXPECT_EQ("TEAsn1Message", m.GetClassName());
  TETargetId t;
  EXPECT_STREQ("TETargetId", t.GetRuntimeClass()->m_lpszClassName);
  EXPECT_EQ(ZETO_ADAPTER_RUNTIME_CLASS(ZetoTarget), t.GetRuntimeClass()->m_pBaseClass);
  EXPECT_TRUE(t.IsKindOf(ZETO_ADAPTER_RUNTIME_CLASS(ZetoTarget)));
  std::unique_ptr<ZetoAdapterObject> made(ZetoAdapterRuntimeClass::FromName("TEAsn1Message")->CreateObject());
  ASSERT_NE(nullptr, made);
  EXPECT_TRUE(made->IsKindOf(ZETO_ADAPTER_RUNTIME_CLASS(TaskAsn1Message)));
  std::unique_ptr<ZetoAdapterObject> target(ZetoAdapterRuntimeClass::FromName("TETargetId")->CreateObject());
  ASSERT_NE(nullptr, dynamic_cast<TETargetId*>(target.get()));

  Recorded r;
  EXPECT_EQ("Recorded", r.GetClassName());
  EXPECT_TRUE(r.IsKindOf(ZETO_ADAPTER_RUNTIME_CLASS(TEAsn1Message)));
  Qx5Conv conv;
  TEMessage::RegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(Recorded), &conv);
  r.SetNeId(kNe, SINK_PHYSICAL_NE);
  EXPECT_EQ(&conv, r.GetMessageAdapter());
  EXPECT_EQ(nullptr, m.GetMessageAdapter());
  TEMessage::UnRegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(Recorded), &conv);
}

struct Heard {
  std::atomic<int> calls{0};
  std::atomic<int> result{-1};
  std::string answer;
};
void OnDone2(ZetoAsn1Message* m, void* first, void*) {
  auto* h = static_cast<Heard*>(first);
  h->result = m->GetResult();
  ++h->calls;
}
void OnDone(ZetoAsn1Message* m, void* first, void*) {
  auto* h = static_cast<Heard*>(first);
  h->answer = static_cast<Command*>(m)->answer;
  h->result = m->GetResult();
  ++h->calls;
}

TEST_F(Asn1Command, AsynchronousCommands) {
  // A preconfigured NE answered with success: the callback with 0, the
  // message gone.
  Heard pre;
  auto* answered = new Command(2);
  answered->SetNeId(0x21, SINK_PHYSICAL_NE);
  EXPECT_EQ(0, answered->AsyncHandleMessage(answered->GetMessageAdapter(), ZetoAsyncCallBack{&OnDone, &pre, nullptr}));
  EXPECT_EQ(1, pre.calls.load());
  EXPECT_EQ(0, pre.result.load());
  // Refused for a preconfigured NE: the failure hand-off, the caller keeps it.
  Heard refused;
  auto* kept = new Command(1);
  kept->SetNeId(0x21, SINK_PHYSICAL_NE);
  EXPECT_EQ(int(ASN1_PRECONFIGURED),
            kept->AsyncHandleMessage(kept->GetMessageAdapter(), ZetoAsyncCallBack{&OnDone, &refused, nullptr}));
  EXPECT_EQ(1, refused.calls.load());
  EXPECT_EQ(int(ASN1_PRECONFIGURED), refused.result.load());
  delete kept;

  // Sent to a GNE stand-in and answered: the callback with the converted
  // answer.
  GneSim sim(kGne);
  ASSERT_NO_FATAL_FAILURE(ConnectBehind(sim));
  Heard sent;
  auto* cmd = new Command();
  cmd->SetNeId(kNe, SINK_PHYSICAL_NE);
  ASSERT_EQ(0, cmd->AsyncHandleMessage(cmd->GetMessageAdapter(), ZetoAsyncCallBack{&OnDone, &sent, nullptr}));
  ASSERT_NO_FATAL_FAILURE(AnswerBoth(sim));
  for (int i = 0; i < 500 && sent.calls.load() == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(1, sent.calls.load());
  EXPECT_EQ(0, sent.result.load());
  EXPECT_EQ("25345;25346;", sent.answer);
  ZetoAsyncMessageReceiver::Destroy();
}

// The command path itself hands a failed asynchronous command to its
// callback: no adapter gives 0x41018006, nothing to send (1) deletes the
// message and gives 0; a message already answered goes to its waiter.
TEST_F(Asn1Command, CommandPathHandsFailuresToTheCallback) {
  ZetoAsyncMessageReceiver* receiver = ZetoAsyncMessageReceiver::Instance();
  Heard none;
  TEAsn1Message plain;
  plain.SetNeId(kNe, SINK_PHYSICAL_NE);
  plain.SetSyncFlag(ZETO_MSG_ASYNC);
  receiver->RegisterAsyncMsgCallBack(&plain, ZetoAsyncCallBack{&OnDone2, &none, nullptr});
  bool plainDeleted = false;
  EXPECT_EQ(int(ASN1_NO_ADAPTER), plain.HandleMessage(plainDeleted));
  EXPECT_FALSE(plainDeleted);
  EXPECT_EQ(1, none.calls.load());
  EXPECT_EQ(int(ASN1_NO_ADAPTER), none.result.load());
  ZetoAsyncCallBack left;
  EXPECT_FALSE(receiver->HaveRegisterAsyncMsgCallBack(&plain, left));

  qx5.empty = true;
  Heard nothing;
  auto* cmd = new Command();
  cmd->SetNeId(kNe, SINK_PHYSICAL_NE);
  cmd->SetSyncFlag(ZETO_MSG_ASYNC);
  receiver->RegisterAsyncMsgCallBack(cmd, ZetoAsyncCallBack{&OnDone2, &nothing, nullptr});
  bool deleted = false;
  EXPECT_EQ(0, cmd->HandleMessage(deleted));  // deleted by the command path
  EXPECT_TRUE(deleted);
  EXPECT_EQ(1, nothing.calls.load());
  EXPECT_EQ(1, nothing.result.load());

  // Answered with success for a preconfigured NE: the callback with 0, the
  // message deleted and said to be.
  Heard pre;
  auto* precfg = new Command(2);
  precfg->SetNeId(0x21, SINK_PHYSICAL_NE);
  precfg->SetSyncFlag(ZETO_MSG_ASYNC);
  receiver->RegisterAsyncMsgCallBack(precfg, ZetoAsyncCallBack{&OnDone2, &pre, nullptr});
  bool preDeleted = false;
  EXPECT_EQ(0, precfg->HandleMessage(preDeleted));
  EXPECT_TRUE(preDeleted);
  EXPECT_EQ(1, pre.calls.load());
  EXPECT_EQ(0, pre.result.load());
  // The same for a synchronous message: -6, nothing deleted.
  Command sync(2);
  sync.SetNeId(0x21, SINK_PHYSICAL_NE);
  bool syncDeleted = false;
  EXPECT_EQ(-6, sync.HandleMessage(syncDeleted));
  EXPECT_FALSE(syncDeleted);

  Heard answered;
  auto* done = new Command();
  done->SetSyncFlag(ZETO_MSG_ASYNC);
  done->SetType(TEMessage::RESPONSE);
  done->SetResult(7);
  receiver->RegisterAsyncMsgCallBack(done, ZetoAsyncCallBack{&OnDone2, &answered, nullptr});
  EXPECT_EQ(0, done->HandleMessage());  // the callback, then the message is gone
  EXPECT_EQ(1, answered.calls.load());
  EXPECT_EQ(7, answered.result.load());
  ZetoAsyncMessageReceiver::Destroy();
}

// A message without a target answers 0x41018005 for its NE id (traced);
// asking for the target makes one, and setting the NE id makes one too.
TEST_F(Asn1Command, NeIdWithoutATarget) {
  kgtest::TraceCapture::Clear();
  kgtest::TraceCapture::On();
  TEAsn1Message none;
  uint64_t ne = 77;
  EXPECT_EQ(uint32_t(ASN1_NO_TARGET), none.GetNeId(ne));
  EXPECT_EQ(77u, ne);
  kgtest::TraceCapture::Off();
  EXPECT_TRUE(kgtest::TraceCapture::Has("GetNeId fail. Find m_pTargetId is NULL or not a type of TETargetId!"));
  EXPECT_EQ(0u, none.GetTargetId().GetNeId());
  EXPECT_EQ(0u, none.GetNeId(ne));
  EXPECT_EQ(0u, ne);
  TEAsn1Message set;
  set.SetNeId(0x21, SINK_PHYSICAL_NE);
  EXPECT_EQ(0u, set.GetNeId(ne));
  EXPECT_EQ(0x21u, ne);
  TETargetId other;
  other.SetNeId(0x22, SINK_LOGIC_NE);
  set.SetTargetId(other);
  EXPECT_EQ(0u, set.GetNeId(ne));
  EXPECT_EQ(0x22u, ne);
  EXPECT_EQ(SINK_LOGIC_NE, set.GetTargetId().GetSinkType());
  // Made through its runtime record: preconfiguration type 2.
  auto* made = static_cast<TEAsn1Message*>(TEAsn1Message::CreateObject());
  EXPECT_EQ(2, made->GetPrecfgType());
  // A report without an adapter.
  kgtest::TraceCapture::Clear();
  kgtest::TraceCapture::On();
  EXPECT_EQ(int(ASN1_NO_ADAPTER), made->HandleReport());
  kgtest::TraceCapture::Off();
  EXPECT_TRUE(kgtest::TraceCapture::Has("NO messaeg adapter! \n"));
  made->Destroy();
}

// With a known NE version an asynchronous command that the adapter has
// nothing to send for is deleted and reports success; its callback hears
// of it with the adapter's result. Without an adapter the callback hears
// 0x41018006 and the caller keeps the message.
TEST_F(Asn1Command, AsynchronousCommandsOfAKnownVersion) {
  qx5.empty = true;
  Heard nothing;
  auto* cmd = new Command();
  cmd->SetNeId(kNe, SINK_PHYSICAL_NE);
  cmd->SetSyncFlag(ZETO_MSG_ASYNC);
  ZetoAsyncMessageReceiver::Instance()->RegisterAsyncMsgCallBack(cmd, ZetoAsyncCallBack{&OnDone, &nothing, nullptr});
  EXPECT_EQ(0, cmd->HandleMessage(uint64_t{83886080}));  // deleted: not touched any more
  EXPECT_EQ(1, nothing.calls.load());
  EXPECT_EQ(1, nothing.result.load());
  EXPECT_EQ(0u, ZetoAsyncMessageReceiver::Instance()->RegisteredCount());
  qx5.empty = false;

  Heard none;
  auto* plain = new TEAsn1Message();
  plain->SetSyncFlag(ZETO_MSG_ASYNC);
  ZetoAsyncMessageReceiver::Instance()->RegisterAsyncMsgCallBack(plain, ZetoAsyncCallBack{&OnDone2, &none, nullptr});
  EXPECT_EQ(int(ASN1_NO_ADAPTER), plain->HandleMessage(uint64_t{83886080}));
  EXPECT_EQ(1, none.calls.load());
  EXPECT_EQ(int(ASN1_NO_ADAPTER), none.result.load());
  delete plain;
  ZetoAsyncMessageReceiver::Destroy();
}

// The answer handlers report a partial, missing answer or source and go on
// to the conversion.
TEST(Asn1Answers, HandleResponseReportsAndGoesOn) {
  struct Qx5Answers : TEAsn1Qx5MessageAdapter {
    bool IsVersionSupport(TEAsn1Message*) override { return true; }
    int HandleMessageImpl(TEMessage*) override { return 0; }
    int HandleResponseImpl(TEMessage*, TEMessage*, void*) override { return 7; }
  } qx5;
  struct SmpAnswers : TEAsn1SMPMessageAdapter {
    bool IsVersionSupport(TEAsn1Message*) override { return true; }
    int HandleMessageImpl(TEMessage*) override { return 0; }
    int HandleResponseImpl(TEMessage*, TEMessage*, void*) override { return 8; }
  } smp;
  // Sinks: the Qx5 and the SMP adapter; no source for SMP outside the SMP
  // process.
  EXPECT_EQ(3u, qx5.GetSinkProtocolID());
  EXPECT_EQ(nullptr, smp.GetSrcAdapter());
  EXPECT_EQ(TESMPControlProtocolAdapter::Instance(), smp.GetSinkAdapter());
  EXPECT_EQ(11u, smp.GetSinkProtocolID());
  kgtest::TraceCapture::Clear();
  kgtest::TraceCapture::On();
  EXPECT_EQ(7, qx5.HandleResponse(nullptr, nullptr, nullptr, false));
  EXPECT_EQ(8, smp.HandleResponse(nullptr, nullptr, nullptr, false));
  kgtest::TraceCapture::Off();
  for (const char* report : {
           "'bLastFlag'.\n REASON: TEAsn1Qx5MessageAdapter::HandleResponse,返回的不是最后一个响应消息 .",
           "'pResult != NULL'.\n REASON: TEAsn1Qx5MessageAdapter::HandleResponse，宿消息指针为空 .",
           "'pSource != NULL'.\n REASON: TEAsn1Qx5MessageAdapter::HandleResponse，源消息指针为空 .",
           "'bLastFlag'.\n REASON: TEAsn1SMPMessageAdapter::HandleResponse,not the last message .",
           "'pResult != NULL'.\n REASON: TEAsn1SMPMessageAdapter::HandleResponse，SINK message is null .",
           "'pSource != NULL'.\n REASON: TEAsn1SMPMessageAdapter::HandleResponse，SOURCE message is null .",
       })
    EXPECT_TRUE(kgtest::TraceCapture::Has(report)) << report;
}

// The message adapters hold the framework's protocol adapters: the source is
// the one registered under id 1 when the adapter is made (SMP: none outside
// the SMP process), the sink the protocol adapter its class names.
TEST(Asn1Adapters, SourcesAndSinksAreProtocolAdapters) {
  struct Qx4 : TEAsn1Qx4MessageAdapter {
    bool IsVersionSupport(TEAsn1Message*) override { return true; }
  };
  struct Qx5 : TEAsn1Qx5MessageAdapter {
    int HandleMessageImpl(TEMessage*) override { return 0; }
    int HandleResponseImpl(TEMessage*, TEMessage*, void*) override { return 0; }
  };
  struct Smp : TEAsn1SMPMessageAdapter {
    int HandleMessageImpl(TEMessage*) override { return 0; }
    int HandleResponseImpl(TEMessage*, TEMessage*, void*) override { return 0; }
  };
  struct Tl1 : ZetoTL1MessageAdapter {
    bool IsVersionSupport(TEAsn1Message*) override { return true; }
  };
  struct Plqp : ZetoPLQPMessageAdapter {
    bool IsVersionSupport(TEAsn1Message*) override { return true; }
    int HandleMessageImpl(TEMessage*) override { return 0; }
    int HandleResponseImpl(TEMessage*, TEMessage*, void*) override { return 0; }
  };
  TEAdapterManager* mgr = TEAdapterManager::Instance();
  ASSERT_EQ(nullptr, mgr->GetProtocolAdapter(1));
  ZetoProtocolAdapter taskSide(1);
  ASSERT_EQ(0, mgr->RegisterProtocolAdapter(1, &taskSide, false));
  Qx4 qx4;
  Qx5 qx5;
  Smp smp;
  Tl1 tl1;
  Plqp plqp;
  mgr->UnRegisterProtocolAdapter(1);
  Qx4 later;  // made with nothing under id 1
  struct Case {
    const char* name;
    TEMessageAdapter* adapter;
    ZetoProtocolAdapter* source;
    ZetoProtocolAdapter* sink;
    unsigned long id;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"qx4", &qx4, &taskSide, TEQx4ProtocolAdapter::Instance(), 2},
           {"qx5", &qx5, &taskSide, TEQx5ProtocolAdapter::Instance(), 3},
           {"smp", &smp, nullptr, TESMPControlProtocolAdapter::Instance(), 11},
           {"tl1", &tl1, &taskSide, ZetoTL1ProtocolAdapter::Instance(), 10},
           {"plqp", &plqp, &taskSide, TEPLQPProtocolAdapter::Instance(), 4},
           {"qx4 without id 1", &later, nullptr, TEQx4ProtocolAdapter::Instance(), 2},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.source, c.adapter->GetSrcAdapter());
    EXPECT_EQ(c.sink, c.adapter->GetSinkAdapter());
    EXPECT_EQ(c.id, c.adapter->GetSinkProtocolID());
    EXPECT_EQ(c.id, c.adapter->GetSinkAdapter()->GetProtocolID());
  }
}

// The SMP adapter's Destroy deletes it: an SMP message adapter made before
// is still chosen by its sink's protocol id, without reading the deleted
// adapter.
TEST(Asn1Adapters, ChosenBySinkIdAfterTheSinkIsDeleted) {
  struct Smp : TEAsn1SMPMessageAdapter {
    bool IsVersionSupport(TEAsn1Message*) override { return true; }
    int HandleMessageImpl(TEMessage*) override { return 0; }
    int HandleResponseImpl(TEMessage*, TEMessage*, void*) override { return 0; }
  } smp;
  TEMessage::RegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(Recorded), &smp);
  TESMPControlProtocolAdapter::Destroy();
  EXPECT_EQ(nullptr, TESMPControlProtocolAdapter::Existing());
  Recorded r;
  r.SetNeId(0xFFFFFFFFull, SINK_PHYSICAL_NE);
  EXPECT_EQ(&smp, r.GetMessageAdapter());
  TEMessage::UnRegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(Recorded), &smp);
  TESMPControlProtocolAdapter::Instance();
}

// The task side's assertion traces name each check by its own line number
// and go on: the call still answers as it does without the trace.
class Qx5Bare : public TEAsn1Qx5MessageAdapter {
 public:
  int HandleMessageImpl(TEMessage*) override { return 0; }
  int HandleResponseImpl(TEMessage*, TEMessage*, void*) override { return 7; }
};
class SmpBare : public TEAsn1SMPMessageAdapter {
 public:
  int HandleMessageImpl(TEMessage*) override { return 0; }
  int HandleResponseImpl(TEMessage*, TEMessage*, void*) override { return 8; }
};
class Tl1Bare : public ZetoTL1MessageAdapter {
 public:
  bool IsVersionSupport(TEAsn1Message*) override { return true; }
};

// A TL1 message adapter registered by its registration object is the TL1
// adapter's report adapter of its command.
TEST(Asn1Register, TheTl1RegistrationObjectRegistersItsAdapter) {
  static Tl1Bare* reports = new Tl1Bare();  // registered for the process
  ZetoInitTL1MsgAdapter init("REPT-ASN1-INIT-TEST", reports);
  EXPECT_EQ(reports, ZetoTL1ProtocolAdapter::Instance()->GetMessageAdapter("REPT-ASN1-INIT-TEST"));
}

TEST(Asn1Asserts, EachCheckNamesItsLine) {
  Qx5Bare qx5;
  SmpBare smp;
  Tl1Bare tl1;
  TEAsn1Message source;
  ZetoTL1Msg empty;
  struct Case {
    const char* name;
    std::function<int()> call;
    int want;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"qx5 register without sink",
       [&] { return qx5.RegisterMessage(&source, nullptr); },
       -1,
       {"ASSERT: file asn1adapter, line 947 assertion failed for 'pSink != NULL'.\n REASON: "
        "TEAsn1Qx5MessageAdapter::RegisterMessage fail, input para pSink=NULL .\n"}},
      {"smp register without sink",
       [&] { return smp.RegisterMessage(&source, nullptr); },
       -1,
       {"ASSERT: file asn1adapter, line 1411 assertion failed for 'pSink != NULL'.\n REASON: "
        "TEAsn1SMPMessageAdapter::RegisterMessage fail, input para pSink=NULL .\n"}},
      {"tl1 register without sink",
       [&] { return tl1.RegisterMessage(&source, nullptr); },
       -1,
       {"ASSERT: file asn1adapter, line 1163 assertion failed for 'pSink != NULL'.\n REASON: "
        "ZetoTL1MessageAdapter::RegisterMessage fail, input para pSink=NULL .\n"}},
      {"tl1 register without NE messages",
       [&] { return tl1.RegisterMessage(&source, &empty); },
       -1,
       {"ASSERT: file asn1adapter, line 1172 assertion failed for '!msgVct.empty()'.\n REASON:  .\n",
        " There is not any input msg! \n"}},
      {"qx5 response neither last nor with messages",
       [&] { return qx5.HandleResponse(nullptr, nullptr, nullptr, false); },
       7,
       {"ASSERT: file asn1adapter, line 904 assertion failed for 'bLastFlag'.",
        "ASSERT: file asn1adapter, line 905 assertion failed for 'pResult != NULL'.",
        "ASSERT: file asn1adapter, line 906 assertion failed for 'pSource != NULL'."}},
      {"smp response neither last nor with messages",
       [&] { return smp.HandleResponse(nullptr, nullptr, nullptr, false); },
       8,
       {"ASSERT: file asn1adapter, line 1366 assertion failed for 'bLastFlag'.\n REASON: "
        "TEAsn1SMPMessageAdapter::HandleResponse,not the last message .\n",
        "ASSERT: file asn1adapter, line 1367 assertion failed for 'pResult != NULL'.",
        "ASSERT: file asn1adapter, line 1368 assertion failed for 'pSource != NULL'."}},
      {"tl1 report adapter registration without adapter",
       [&] {
         ZetoInitTL1MsgAdapter init("ASN1-ASSERT-TEST", nullptr);
         (void)init;
         return 0;
       },
       0,
       {"ASSERT: file asn1adapter, line 1246 assertion failed for 'pMsgAdapter != NULL'."}},
  };
  for (const Case& c : cases) {
    kgtest::TraceCapture::Clear();
    kgtest::TraceCapture::On();
    const int got = c.call();
    kgtest::TraceCapture::Off();
    EXPECT_EQ(c.want, got) << c.name;
    const std::vector<std::string> lines = kgtest::TraceCapture::Lines();
    ASSERT_EQ(c.lines.size(), lines.size()) << c.name;
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(0u, lines[i].find(c.lines[i])) << c.name << ": " << lines[i];
  }
}

// A source registered by the task-side adapters itself (not by the
// framework's send) gets a record of the source and its sinks: no adapter in
// it, the TL1 record with its collecting message.
TEST(Asn1Register, ANewRecordHoldsTheSourceAndItsSinks) {
  SmpBare smp;
  Tl1Bare tl1;
  auto* mgr = TEAdapterManager::Instance();
  struct Case {
    const char* name;
    std::function<int(TEAsn1Message*)> reg;
    TEMessageUnit sink;
    bool collects;
  };
  TESMPMessage smpSink;
  ZetoTL1Msg tl1Sink;
  auto* in = new ZetoTL1InputMessage();
  in->setCmdCode("RTRV");
  in->appendModifier("EQPT");
  tl1Sink.addNeMsg(in);
  const std::vector<Case> cases = {
      {"smp", [&](TEAsn1Message* src) { return smp.RegisterMessage(src, &smpSink); },
       TEMessageUnit{static_cast<unsigned long>(smpSink.GetHeadSerial()), 11, 0}, false},
      {"tl1", [&](TEAsn1Message* src) { return tl1.RegisterMessage(src, &tl1Sink); },
       TEMessageUnit{static_cast<unsigned long>(in->getSerial()), 10, 0}, true},
  };
  unsigned long serial = 7001;
  for (const Case& c : cases) {
    TEAsn1Message source;
    source.SetMessageSerial(serial++);
    EXPECT_EQ(0, c.reg(&source)) << c.name;
    bool found = false;
    TEMessageInfo* info = mgr->FindSrcMsgInfo(source.GetUnit(), found);
    ASSERT_TRUE(found) << c.name;
    EXPECT_EQ(&source, info->m_pSourceMessage) << c.name;
    EXPECT_EQ(nullptr, info->m_pMessageAdapter) << c.name;
    EXPECT_EQ(1u, info->m_ulSinkCount) << c.name;
    EXPECT_EQ(c.collects, info->m_pSinkMessage != nullptr) << c.name;
    EXPECT_EQ(source.GetUnit(), mgr->FindSrcMsgUnit(c.sink, found)) << c.name;
    EXPECT_TRUE(found) << c.name;
    mgr->UnRegisterSourceMessage(source.GetUnit());
  }
}

// The framework's registration (TEMessageAdapter::RegisterMessage) of each
// task-side adapter is the adapter's own: a sink of the adapter's kind is
// awaited by the source; a sink of another kind counts as none.
class Qx4Bare : public TEAsn1Qx4MessageAdapter {
 public:
  bool IsVersionSupport(TEAsn1Message*) override { return true; }
};

TEST(Asn1Register, TheFrameworksRegistrationIsTheAdaptersOwn) {
  Qx4Bare qx4;
  Qx5Bare qx5;
  SmpBare smp;
  Tl1Bare tl1;
  auto* mgr = TEAdapterManager::Instance();
  TEQx4Message qx4Sink(0x0101, false);
  qx4Sink.SetMessageSerial(8101);
  TEQx5Message qx5Sink;
  auto* cmd = new TEQx5Command(static_cast<unsigned short>(0x0202));
  cmd->m_ullSerial = 8102;
  qx5Sink.AddQx5Command(cmd);
  TESMPMessage smpSink;
  ZetoTL1Msg tl1Sink;
  auto* in = new ZetoTL1InputMessage();
  in->setCmdCode("RTRV");
  tl1Sink.addNeMsg(in);
  struct Case {
    const char* name;
    TEMessageAdapter* adapter;
    TEMessage* sink;
    int want;
    TEMessageUnit unit;
  };
  const unsigned long qx4Protocol =
      qx4Sink.ProtocolInstance() != nullptr ? qx4Sink.ProtocolInstance()->GetProtocolID() : 2;
  const std::vector<Case> cases = {
      {"qx4", &qx4, &qx4Sink, 0, TEMessageUnit{8101, qx4Protocol, 0}},
      {"qx5", &qx5, &qx5Sink, 0, TEMessageUnit{8102, 3, 0}},
      {"smp", &smp, &smpSink, 0, TEMessageUnit{static_cast<unsigned long>(smpSink.GetHeadSerial()), 11, 0}},
      {"tl1", &tl1, &tl1Sink, 0, TEMessageUnit{static_cast<unsigned long>(in->getSerial()), 10, 0}},
      {"qx4 given a tl1 sink", &qx4, &tl1Sink, -1, TEMessageUnit{}},
      {"qx5 given a qx4 sink", &qx5, &qx4Sink, -1, TEMessageUnit{}},
      {"smp given a qx5 sink", &smp, &qx5Sink, -1, TEMessageUnit{}},
      {"tl1 given an smp sink", &tl1, &smpSink, -1, TEMessageUnit{}},
  };
  unsigned long serial = 8201;
  for (const Case& c : cases) {
    TEAsn1Message source;
    source.SetMessageSerial(serial++);
    EXPECT_EQ(c.want, c.adapter->RegisterMessage(&source, c.sink)) << c.name;
    bool found = false;
    TEMessageInfo* info = mgr->FindSrcMsgInfo(source.GetUnit(), found);
    EXPECT_EQ(c.want == 0, found) << c.name;
    if (found) {
      EXPECT_EQ(1u, info->m_ulSinkCount) << c.name;
      EXPECT_EQ(source.GetUnit(), mgr->FindSrcMsgUnit(c.unit, found)) << c.name;
      EXPECT_TRUE(found) << c.name;
    }
    mgr->UnRegisterSourceMessage(source.GetUnit());
  }
}

// The framework's message operations reach the message's own: its command
// count, its sync flag and the wake-up of its waiting sender.
TEST(Asn1Message, FrameworkOperationsReachTheMessagesOwn) {
  TEQx5Message qx5;
  qx5.AddQx5Command(new TEQx5Command(static_cast<unsigned short>(0x0303)));
  ZetoTL1Msg tl1;
  tl1.addNeMsg(new ZetoTL1InputMessage());
  tl1.addNeMsg(new ZetoTL1InputMessage());
  TEAsn1Message task;
  const std::vector<std::pair<TEMessage*, unsigned long>> counts = {{&qx5, 1}, {&tl1, 2}, {&task, 0}};
  for (const auto& c : counts) EXPECT_EQ(c.second, c.first->GetCommandCount()) << c.second;
  TEMessage* m = &task;
  m->SetSyncFlag(ZETO_MSG_PSYNC);
  EXPECT_EQ(ZETO_MSG_PSYNC, task.GetSyncFlag());
  EXPECT_EQ(ZETO_MSG_PSYNC, m->GetSyncFlag());
  TEMessage plain(nullptr);
  plain.SetSyncFlag(ZETO_MSG_ASYNC);
  EXPECT_EQ(0, plain.GetSyncFlag());
}

// A message given its own target again keeps a sound copy of it.
TEST(Asn1Message, SetTargetIdWithItsOwnTarget) {
  TEAsn1Message m;
  m.SetNeId(0x100000005ull, SINK_PHYSICAL_NE);
  m.GetTargetId().SetVersion(0x05010203);
  m.GetTargetId().SetDevType(42);
  m.SetTargetId(m.GetTargetId());
  uint64_t ne = 0;
  EXPECT_EQ(0u, m.GetNeId(ne));
  EXPECT_EQ(0x100000005ull, ne);
  EXPECT_EQ(0x05010203u, m.GetTargetId().GetVersion());
  EXPECT_EQ(42u, m.GetTargetId().GetDevType());
  EXPECT_EQ(SINK_PHYSICAL_NE, m.GetTargetId().GetSinkType());
}

}  // namespace
