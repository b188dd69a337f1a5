// The protocol adapter base: first send and receive handlers take the NE
// data, the connection write otherwise; NE ids of Qx and TL1 buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "AppProxyTestSupport.h"
#include "LyrexAppProxy4Zeto.h"
#include "TEAsyncIOMgr.h"
#include "TESensitiveCmdList.h"
#include "lyrexadaptertrace.h"
#include "nemmladapter.h"
#include "plqpadapter.h"
#include "support/TraceCapture.h"
#include "teprotocoladapter.h"
#include "tesmpcontrolprotocol.h"
#include "tl1protocolmgr.h"

namespace {

// The host's NE application proxy: NE names of the sample network.
class Names : public tolva_test::QuietAppProxy<LyrexAppProxy4Zeto> {
 public:
  // An unknown name returns false and leaves ne unwritten, which is how the NE9 response below
  // ends with id 0 and a traced lookup failure.
  bool GetNENeid(const char* name, unsigned long& ne) override {
    auto it = ids.find(name);
    if (it == ids.end()) return false;
    ne = it->second;
    return true;
  }
  std::map<std::string, unsigned long> ids{{"NE7", 0x00070001ul}};
};

// Records the size of each buffer delivered, so got.size() counts deliveries and an empty got
// proves that another handler took the data.
struct Recv : TELyrexMsgReceiveHandler {
  void OnReceiveMessage(KeyInfoForHandle*, std::vector<unsigned char>& b) override { got.push_back(b.size()); }
  std::vector<size_t> got;
};
// Keeps the length passed with each send. The tests send different lengths, 7 and then 8, to tell
// which call reached which handler.
struct Send : TELyrexMsgSendHandler {
  void OnSendMessage(KeyInfoForHandle*, const unsigned char*, unsigned long n) override { got.push_back(n); }
  std::vector<unsigned long> got;
};

// Puts a four-byte head before the text: 3, 0, then the total length with the head included, high
// byte first. Response("NE7") has 45 characters, so n is 49 and the head is 03 00 00 31. An empty
// text would give 03 00 00 04, the heartbeat used further down. The length field holds 16 bits, so
// the whole frame must stay below 65536 bytes.
std::vector<unsigned char> Tl1Frame(const std::string& text) {
  const size_t n = text.size() + 4;
  std::vector<unsigned char> out(n);
  out[0] = 3;
  out[2] = static_cast<unsigned char>(n >> 8);
  out[3] = static_cast<unsigned char>(n);
  std::copy(text.begin(), text.end(), out.begin() + 4);
  return out;
}

class ProtocolAdapter : public ::testing::Test {
 protected:
  // Lines captured by an earlier test are dropped before capture starts, otherwise Logged() could
  // match one of them.
  void SetUp() override {
    TESensitiveCmdList::Instance()->InitDefaultList();
    kgtest::TraceCapture::Clear();
    kgtest::TraceCapture::On();
  }
  void TearDown() override { kgtest::TraceCapture::Off(); }
  bool Logged(const std::string& text) { return kgtest::TraceCapture::Has(text); }
  // Built anew for each test, so each starts with no handler registered. The handlers are locals
  // of the test bodies and die before this member, which is why the tests unregister them at the
  // end.
  TEProtocolAdapter adapter{3};
  Names names;
};

TEST_F(ProtocolAdapter, FirstHandlersTakeTheData) {
  // The last field is the connection handle, the same 987654 given to the direct Send below.
  KeyInfoForHandle key{3, 1, 1, 4, 987654};
  std::vector<unsigned char> buf(20, 1);
  // With no receive handler there is no fallback as there is for sending: the result is -1.
  EXPECT_EQ(-1, adapter.HandleReceiveMessage(&key, buf));
  // No send handler: the connection write's own result (no such handle here).
  const int direct = TEAsyncIOMgr::Instance()->Send(987654, buf.data(), buf.size());
  EXPECT_NE(0, direct);
  // Compared with the result of the direct write instead of a fixed code, so the check holds
  // whichever error the write gives for an unknown handle.
  EXPECT_EQ(direct, adapter.HandleSendMessage(&key, buf.data(), buf.size()));
  // Null data gives 0 and a trace line, not an error. No handler is registered yet, so this 0
  // cannot come from one.
  EXPECT_EQ(0, adapter.HandleSendMessage(&key, nullptr, 5));
  EXPECT_TRUE(Logged("TEProtocolAdapter::HandleSendMessage pSendHandler is pData!"));

  Recv r[2];
  Send s[2];
  // Registered in descending index order so that registration order and address order disagree:
  // r[1] and s[1] go in first, but r[0] and s[0] have the lower addresses.
  for (int i = 1; i >= 0; --i) {
    adapter.RegMessageReceiveHandler(&r[i]);
    adapter.RegMessageSendHandler(&s[i]);
  }
  adapter.RegMessageSendHandler(&s[0]);  // twice: one entry
  adapter.RegMessageSendHandler(nullptr);
  EXPECT_TRUE(Logged("TEProtocolAdapter::RegMessageSendHandler pSendHandler is NULL!"));
  EXPECT_EQ(0, adapter.HandleReceiveMessage(&key, buf));
  EXPECT_EQ(0, adapter.HandleSendMessage(&key, buf.data(), 7));
  // The handler expected to take the data is the one at the lower address, not the one registered
  // first. Only one handler gets each message; the other must stay empty.
  Recv* lowR = &r[0] < &r[1] ? &r[0] : &r[1];
  Send* lowS = &s[0] < &s[1] ? &s[0] : &s[1];
  EXPECT_EQ(1u, lowR->got.size());
  EXPECT_EQ((std::vector<unsigned long>{7}), lowS->got);
  EXPECT_TRUE((lowR == &r[0] ? r[1] : r[0]).got.empty());
  EXPECT_TRUE((lowS == &s[0] ? s[1] : s[0]).got.empty());
  // A single removal must be enough although s[0] was registered twice. If a second entry had
  // remained, the send of 8 bytes would reach s[0] again instead of s[1].
  adapter.UnRegMessageSendHandler(lowS);
  adapter.UnRegMessageSendHandler(lowS);  // not registered: nothing
  EXPECT_EQ(0, adapter.HandleSendMessage(&key, buf.data(), 8));
  EXPECT_EQ((std::vector<unsigned long>{8}), (lowS == &s[0] ? s[1] : s[0]).got);
  adapter.UnRegMessageSendHandler(&s[0]);
  adapter.UnRegMessageSendHandler(&s[1]);
  adapter.UnRegMessageReceiveHandler(&r[0]);
  adapter.UnRegMessageReceiveHandler(&r[1]);
  EXPECT_EQ(-1, adapter.HandleReceiveMessage(&key, buf));
}

// A null handler given to any of the four registration operations is traced
// with the operation's own line and leaves both sets as they were.
TEST_F(ProtocolAdapter, NullHandlersAreTracedAndChangeNothing) {
  Recv r;
  Send s;
  adapter.RegMessageReceiveHandler(&r);
  adapter.RegMessageSendHandler(&s);
  struct Case {
    const char* line;
    // A plain function pointer is enough because the lambdas capture nothing; the adapter is
    // passed in as the argument.
    void (*call)(TEProtocolAdapter&);
  } cases[] = {
      {"TEProtocolAdapter::RegMessageReceiveHandler pRcvHandler is NULL!",
       [](TEProtocolAdapter& a) { a.RegMessageReceiveHandler(nullptr); }},
      {"TEProtocolAdapter::UnRegMessageReceiveHandler pRcvHandler is NULL!",
       [](TEProtocolAdapter& a) { a.UnRegMessageReceiveHandler(nullptr); }},
      {"TEProtocolAdapter::RegMessageSendHandler pSendHandler is NULL!",
       [](TEProtocolAdapter& a) { a.RegMessageSendHandler(nullptr); }},
      {"TEProtocolAdapter::UnRegMessageSendHandler pSendHandler is NULL!",
       [](TEProtocolAdapter& a) { a.UnRegMessageSendHandler(nullptr); }},
  };
  KeyInfoForHandle key{3, 1, 1, 4, 987654};
  std::vector<unsigned char> buf(20, 1);
  size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Cleared for each case, so the line must come from this call and not from an earlier round.
    kgtest::TraceCapture::Clear();
    c.call(adapter);
    EXPECT_TRUE(Logged(c.line));
    // The registered handlers are still the ones that take the data.
    ++n;
    // Each round delivers once in each direction, so both handlers must hold exactly n entries: 1
    // after the first case, 4 after the last. A lost handler would leave the count behind.
    EXPECT_EQ(0, adapter.HandleReceiveMessage(&key, buf));
    EXPECT_EQ(0, adapter.HandleSendMessage(&key, buf.data(), buf.size()));
    EXPECT_EQ(n, r.got.size());
    EXPECT_EQ(n, s.got.size());
  }
  adapter.UnRegMessageReceiveHandler(&r);
  adapter.UnRegMessageSendHandler(&s);
  EXPECT_EQ(-1, adapter.HandleReceiveMessage(&key, buf));
}

TEST_F(ProtocolAdapter, NeIdsOfQxBuffers) {
  // Two big-endian NE ids open the packet: bytes 0 to 3 are the destination 0x00090001, bytes 4 to
  // 7 the source 0x00050002. Received data is named by the second, sent data by the first.
  std::vector<unsigned char> head = {0, 9, 0, 1, 0, 5, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    uint32_t protocol;
    size_t size;
    uint64_t recv, send;
  } cases[] = {
      {3, 16, 0x00050002, 0x00090001},
      {2, 16, 0x00050002, 0x00090001},
      {7, 16, 0x00050002, 0x00090001},
      {3, 15, 0, 0},
      {6, 16, 0, 0},
  };
  for (const Case& c : cases) {
    // Takes the first c.size bytes of the head. At 15 it is one byte short of the 16 needed, so
    // both directions give 0, the same answer as for the unsupported protocol 6.
    const std::vector<unsigned char> buf(head.begin(), head.begin() + c.size);
    EXPECT_EQ(c.recv, TELyrexMsgReceiveHandler::GetNEIDFromRecvBuff(c.protocol, buf)) << c.protocol << "/" << c.size;
    EXPECT_EQ(c.send, TELyrexMsgSendHandler::GetNEIDFromSendBuff(c.protocol, buf)) << c.protocol << "/" << c.size;
  }
  EXPECT_TRUE(Logged("TELyrexMsgReceiveHandler::GetNEIDFromBuff failed protocolid = 6"));
  EXPECT_TRUE(Logged("TELyrexMsgReceiveHandler::GetNEIDFromBuff Get packet head error : -2"));
}

std::string Response(const char* sid);

// A handler's own GetNEIDFromBuff reads received data by their source NE and
// data being sent by their destination, through the handler's class.
TEST_F(ProtocolAdapter, HandlersNameTheNeOfTheirData) {
  const std::vector<unsigned char> packet = {0, 9, 0, 1, 0, 5, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0};
  Recv r;
  Send s;
  TELyrexMsgReceiveHandler* rh = &r;
  TELyrexMsgSendHandler* sh = &s;
  struct Case {
    uint32_t protocol;
    std::vector<unsigned char> buf;
    // The two ids differ for the Qx packets but agree for the TL1 frame, which carries a single NE
    // name and so gives the same NE in both directions.
    uint64_t recv, send;
  } cases[] = {
      {3, packet, 0x00050002, 0x00090001},
      {5, packet, 0x00050002, 0x00090001},
      {3, std::vector<unsigned char>(packet.begin(), packet.begin() + 15), 0, 0},
      {6, packet, 0, 0},
      {10, Tl1Frame(Response("NE7")), 0x00070001u, 0x00070001u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.recv, rh->GetNEIDFromBuff(c.protocol, c.buf)) << c.protocol << "/" << c.buf.size();
    EXPECT_EQ(c.send, sh->GetNEIDFromBuff(c.protocol, c.buf)) << c.protocol << "/" << c.buf.size();
  }
}

// The four registration operations are the adapter's own: a protocol adapter
// that has its own is reached through the base.
TEST_F(ProtocolAdapter, RegistrationOperationsAreTheAdaptersOwn) {
  // Each override counts its call and then passes it on to the base. Without the passing on, no
  // handler would be registered and the deliveries below would not return 0.
  struct Counting : TEProtocolAdapter {
    Counting() : TEProtocolAdapter(9) {}
    void RegMessageReceiveHandler(TELyrexMsgReceiveHandler* h) override {
      ++calls;
      TEProtocolAdapter::RegMessageReceiveHandler(h);
    }
    void UnRegMessageReceiveHandler(TELyrexMsgReceiveHandler* h) override {
      ++calls;
      TEProtocolAdapter::UnRegMessageReceiveHandler(h);
    }
    void RegMessageSendHandler(TELyrexMsgSendHandler* h) override {
      ++calls;
      TEProtocolAdapter::RegMessageSendHandler(h);
    }
    void UnRegMessageSendHandler(TELyrexMsgSendHandler* h) override {
      ++calls;
      TEProtocolAdapter::UnRegMessageSendHandler(h);
    }
    int calls = 0;
  } counting;
  // The calls go through a base pointer, so they reach the counting overrides only if the
  // operations are virtual. One call of each of the four gives the expected count of 4.
  TEProtocolAdapter* base = &counting;
  Recv r;
  Send s;
  base->RegMessageReceiveHandler(&r);
  base->RegMessageSendHandler(&s);
  KeyInfoForHandle key{9, 1, 1, 3, 1};
  std::vector<unsigned char> buf(3, 1);
  EXPECT_EQ(0, base->HandleReceiveMessage(&key, buf));
  EXPECT_EQ(0, base->HandleSendMessage(&key, buf.data(), buf.size()));
  base->UnRegMessageReceiveHandler(&r);
  base->UnRegMessageSendHandler(&s);
  EXPECT_EQ(4, counting.calls);
  EXPECT_EQ(-1, base->HandleReceiveMessage(&key, buf));
}

// Builds a minimal TL1 response: a header line with the NE name, date and time, then the
// completion line and the closing semicolon. The sid is the name looked up in Names.
std::string Response(const char* sid) {
  return std::string("\r\n\n   ") + sid + " 26-12-28 10:20:30\r\nM  101 COMPLD\r\n;";
}

TEST_F(ProtocolAdapter, NeIdsOfTl1Frames) {
  EXPECT_EQ(0x00070001u, TELyrexMsghandler::GetNEIDTL1Buff(Tl1Frame(Response("NE7"))));
  EXPECT_EQ(0x00070001u, TELyrexMsgReceiveHandler::GetNEIDFromRecvBuff(10, Tl1Frame(Response("NE7"))));
  EXPECT_EQ(0x00070001u, TELyrexMsgSendHandler::GetNEIDFromSendBuff(10, Tl1Frame(Response("NE7"))));
  EXPECT_EQ(0u, TELyrexMsghandler::GetNEIDTL1Buff(Tl1Frame(Response("NE9"))));
  EXPECT_TRUE(Logged("Can't get neid by NE name from Murlo,name is NE9"));
  // The NE9 lookup has just traced the very line that must be absent for the heartbeat, so the
  // capture is emptied first.
  kgtest::TraceCapture::Clear();
  EXPECT_EQ(0u, TELyrexMsghandler::GetNEIDTL1Buff({3, 0, 0, 4}));  // heartbeat, nothing parsed
  EXPECT_FALSE(Logged("Can't parse the TL1 string"));
  EXPECT_FALSE(Logged("Can't get neid by NE name"));
  std::vector<unsigned char> cut = Tl1Frame(Response("NE7"));
  // The head still states 49 bytes while 48 are left, so the frame is incomplete and no NE is read
  // from it.
  cut.pop_back();  // the frame is not all there
  EXPECT_EQ(0u, TELyrexMsghandler::GetNEIDTL1Buff(cut));
  // A text that does not parse is logged without its password.
  kgtest::TraceCapture::Clear();
  EXPECT_EQ(0u, TELyrexMsghandler::GetNEIDTL1Buff(Tl1Frame("\"ACT-USER Secr3t")));
  EXPECT_TRUE(Logged("Can't parse the TL1 string"));
  // Checks each captured line, not just the parse failure, because the password must not appear in
  // another trace of the same text either.
  for (const auto& l : kgtest::TraceCapture::Lines()) EXPECT_EQ(std::string::npos, l.find("Secr3t")) << l;
}

// The framework's message operations are each protocol adapter's own,
// reached through the framework's base: -1 where the adapter does not
// support them.
TEST_F(ProtocolAdapter, MessageOperationsThroughTheFrameworksBase) {
  // The operations return unsigned long, so -1 arrives as the largest value of that type and has
  // to be compared in that form.
  const unsigned long none = static_cast<unsigned long>(-1);
  struct Case {
    const char* name;
    ZetoProtocolAdapter* adapter;
    unsigned long cancel, handle, send, sendOn;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"base", &adapter, none, none, none, none},
           {"ne mml", TENeMmlProtocolAdapter::Instance(), 0, 0, none, none},
           {"plqp (no message)", TEPLQPProtocolAdapter::Instance(), 0, none, 0, 0},
           {"smp (no message)", TESMPControlProtocolAdapter::Instance(), 0, none, none, none},
           {"tl1 (no message)", ZetoTL1ProtocolAdapter::Instance(), 0, ZETO_ADAPTER_WRONG_TYPE, ZETO_ADAPTER_WRONG_TYPE,
            ZETO_ADAPTER_NO_CONNECTION},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.cancel, c.adapter->CancelMessage(nullptr));
    EXPECT_EQ(c.handle, c.adapter->HandleMessage(nullptr));
    EXPECT_EQ(c.send, c.adapter->SendMessage(nullptr));
    // The overload that takes a connection handle, called with -1 and a null message. TL1 answers
    // with its no-connection code here, where the call without a handle gives the wrong-type code.
    EXPECT_EQ(c.sendOn, c.adapter->SendMessage(-1, nullptr));
  }
  // The byte-vector check: -1 on the base and on PLQP, whose own takes a
  // length too.
  const std::vector<unsigned char> bytes(20, 0);
  // Called through the base type because an overload declared in a derived class hides the base
  // one of the same name. The pointer is moved from adapter to adapter to repeat the same call.
  ZetoProtocolAdapter* base = &adapter;
  EXPECT_EQ(-1, base->CheckMessageValid(3, bytes));
  base = TEPLQPProtocolAdapter::Instance();
  EXPECT_EQ(-1, base->CheckMessageValid(3, bytes));
  // NE MML's own check: under 16 bytes -2, a part of a packet 0.
  base = TENeMmlProtocolAdapter::Instance();
  EXPECT_EQ(-2, base->CheckMessageValid(3, std::vector<unsigned char>(15, 0)));
  std::vector<unsigned char> partial = {0, 9, 0, 1, 0, 5, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0};
  // Expects the call through the base to agree with the call on the adapter itself. The 16 bytes
  // are a complete head, so this gets past the length limit that gives -2 above.
  EXPECT_EQ(TENeMmlProtocolAdapter::Instance()->CheckMessageValid(3, partial),
            base->CheckMessageValid(3, std::vector<unsigned char>(partial)));
  // Follows the last use of base, which still points at the NE MML adapter. The shared instances
  // are given up here so that they do not carry over into later tests.
  TENeMmlProtocolAdapter::Destroy();
  TEPLQPProtocolAdapter::Destroy();
  TESMPControlProtocolAdapter::Destroy();
  ZetoTL1ProtocolAdapter::Destroy();
}

}  // namespace
