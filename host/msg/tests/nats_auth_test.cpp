// The NATS server as the system runs it, seen by a raw libnats client (not
// the transport): without credentials it cannot connect; with the client
// identity it cannot hear a process or publish as one; and a request that
// carries neither a service token nor a valid user token is answered with a
// refusal by a real service process. A program listening where a process
// expects the NATS server, without the install's certificate for that host,
// gets nothing of the protocol.
#include <gtest/gtest.h>
#include <nats/nats.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CmdMSG.h"
#include "FakeNats.h"
#include "PeerHarness.h"
#include "ZetoErrorCode.h"
#include "ZetoInstallTls.h"
#include "ZetoKeyStore.h"
#include "ZetoNatsCredentials.h"
#include "ZetoNatsIdentity.h"
#include "ZetoSecurityToken.h"
#include "ZetoServiceSeal.h"
#include "ZetoTransport.h"

using peer_harness::Nats;
using peer_harness::Peer;

namespace {

constexpr uint16_t kPeer = 9012;
constexpr uint16_t kClientProc = 9013;
constexpr uint16_t kClientHandle = 50123;

// What a connection was told by the server out of band (permission errors).
struct Errors {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<natsStatus> seen;
  static void OnError(natsConnection*, natsSubscription*, natsStatus err, void* closure) {
    auto* self = static_cast<Errors*>(closure);
    {
      std::lock_guard<std::mutex> lock(self->mu);
      self->seen.push_back(err);
    }
    self->cv.notify_all();
  }
  // Waits up to `ms` for the server's refusal of a subject.
  bool WaitNotPermitted(int ms) {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      for (natsStatus s : seen)
        if (s == NATS_NOT_PERMITTED) return true;
      return false;
    });
  }
  // Waits up to `ms` until the server has refused `n` operations in all.
  bool WaitRefusals(size_t n, int ms) {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      size_t refused = 0;
      for (natsStatus s : seen)
        if (s == NATS_NOT_PERMITTED) ++refused;
      return refused >= n;
    });
  }
};

natsStatus Connect(const std::string& url, const char* identityEnv, natsConnection** nc, Errors* errors) {
  natsOptions* opts = nullptr;
  natsStatus s = natsOptions_Create(&opts);
  if (s == NATS_OK) s = ZetoNatsSetServers(opts, url);
  if (s == NATS_OK) s = natsOptions_SetTimeout(opts, 2000);
  if (s == NATS_OK) s = natsOptions_SetMaxReconnect(opts, 0);
  if (s == NATS_OK && errors != nullptr) s = natsOptions_SetErrorHandler(opts, &Errors::OnError, errors);
  if (s == NATS_OK && identityEnv != nullptr) {
    const ZetoNatsRole role =
        std::string(identityEnv) == "TOLVA_NATS_CLIENT_IDENTITY" ? ZetoNatsRole::Client : ZetoNatsRole::Server;
    if (std::getenv(identityEnv) == nullptr || ZetoNatsApplyIdentity(opts, role) != 0) {
      natsOptions_Destroy(opts);
      return NATS_ERR;
    }
  }
  if (s == NATS_OK) s = ZetoNatsConnect(nc, opts);
  natsOptions_Destroy(opts);
  return s;
}

// Counts and keeps what arrives on a subscription.
struct Inbox {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::string> msgs;
  static void On(natsConnection*, natsSubscription*, natsMsg* m, void* closure) {
    auto* self = static_cast<Inbox*>(closure);
    {
      std::lock_guard<std::mutex> lock(self->mu);
      self->msgs.emplace_back(natsMsg_GetData(m), static_cast<size_t>(natsMsg_GetDataLength(m)));
    }
    self->cv.notify_all();
    natsMsg_Destroy(m);
  }
  bool Wait(std::string& out, int ms) {
    std::unique_lock<std::mutex> lock(mu);
    if (!cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !msgs.empty(); })) return false;
    out = msgs.front();
    msgs.pop_front();
    return true;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mu);
    return msgs.size();
  }
};

class NatsAuthTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    dir = new tolva_test::TempDir();
    // This process and the peer share one install key.
    ::setenv("TOLVA_KEY_FILE", dir->File("keys/tolva.key").c_str(), 1);
    ZetoKeyStore::Instance().SetPath("");
    ASSERT_EQ(0, ZetoKeyStore::Instance().Init());
    nats = new Nats();
    ASSERT_TRUE(nats->Start(*dir));
    peer = new Peer();
    ASSERT_TRUE(peer->Start(*dir, *nats, kPeer, "peer")) << tolva_test::ReadFile(peer->log);
  }
  static void TearDownTestSuite() {
    delete peer;
    delete nats;
    delete dir;
  }
  static tolva_test::TempDir* dir;
  static Nats* nats;
  static Peer* peer;
};
tolva_test::TempDir* NatsAuthTest::dir = nullptr;
Nats* NatsAuthTest::nats = nullptr;
Peer* NatsAuthTest::peer = nullptr;

std::string PeerSubject() { return "tolva.p." + std::to_string(kPeer) + "." + std::to_string(NatsAuthTest::peer->handle); }
std::string ClientSubject() { return "tolva.u." + std::to_string(kClientProc) + "." + std::to_string(kClientHandle); }

// A process instance the tests stand in for with a raw connection of the
// server identity.
constexpr uint16_t kStandInProc = 4321;
constexpr uint16_t kStandInHandle = 7;
std::string StandInSubject() {
  return "tolva.p." + std::to_string(kStandInProc) + "." + std::to_string(kStandInHandle);
}

// The bytes of a request to the peer's command `code` on task manager 8,
// from the client's address, with an optional user token.
std::string PeerRequest(uint32_t code, const std::string& body, const std::string& token) {
  CmdMSG* m = ZetoMakeCmdMsg(body.data(), body.size());
  m->m_ulCmdCode = code;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  m->m_usSn = 77;
  m->m_usSrcProcId = kClientProc;
  m->m_usSrcHandle = kClientHandle;
  m->m_usDstProcId = kPeer;
  m->m_usDstHandle = static_cast<uint16_t>(NatsAuthTest::peer->handle);
  m->m_ucDstTmId = 8;
  m->m_ucFinalTm = 8;
  m->SetFinalProcBE(kPeer);
  m->SetTimeoutBE(5);
  if (!token.empty()) {
    EXPECT_EQ(0, ZetoMsgSetToken(m, token));
  }
  std::string bytes(reinterpret_cast<const char*>(m->Bytes()), m->WireLen());
  delete m;
  return bytes;
}

// A request to the peer's echo command.
std::string EchoRequest(const std::string& token) { return PeerRequest(0x7001, "hello", token); }

// The message of received bytes (the bytes after it, if any, are left);
// null when they hold none.
CmdMSG* MessageOf(const std::string& bytes, size_t& own) {
  own = ZetoCmdMsgOwnLen(bytes.data(), bytes.size());
  return own != 0 ? ZetoParseCmdMsg(bytes.data(), own) : nullptr;
}

TEST_F(NatsAuthTest, AConnectionWithoutCredentialsIsRefused) {
  natsConnection* nc = nullptr;
  EXPECT_NE(NATS_OK, Connect(nats->url, nullptr, &nc, nullptr));
  EXPECT_EQ(nullptr, nc);
  // The server identity connects.
  ASSERT_EQ(NATS_OK, Connect(nats->url, "TOLVA_NATS_IDENTITY", &nc, nullptr));
  natsConnection_Destroy(nc);
}

TEST_F(NatsAuthTest, TheClientIdentityCannotHearAProcessNorPublishAsOne) {
  Errors errors;
  natsConnection* client = nullptr;
  ASSERT_EQ(NATS_OK, Connect(nats->url, "TOLVA_NATS_CLIENT_IDENTITY", &client, &errors));
  natsConnection* server = nullptr;
  ASSERT_EQ(NATS_OK, Connect(nats->url, "TOLVA_NATS_IDENTITY", &server, nullptr));

  // Its own answer subject it may hear.
  Inbox mine;
  natsSubscription* own = nullptr;
  ASSERT_EQ(NATS_OK, natsConnection_Subscribe(&own, client, ClientSubject().c_str(), &Inbox::On, &mine));
  ASSERT_EQ(NATS_OK, natsConnection_FlushTimeout(client, 2000));

  // Subscriptions to a process's subjects, to every subject, to the event
  // streams: the server refuses each, one after the other, and none delivers.
  Inbox stolen;
  const std::string denied[] = {PeerSubject(), "tolva.q." + std::to_string(kPeer), "tolva.b." + std::to_string(kPeer),
                                "tolva.p.>", ">", "tolva.events.>", "tolva.h.>"};
  size_t refusals = 0;
  std::vector<natsSubscription*> subs;
  for (const auto& subject : denied) {
    natsSubscription* sub = nullptr;
    natsConnection_Subscribe(&sub, client, subject.c_str(), &Inbox::On, &stolen);
    subs.push_back(sub);
    natsConnection_FlushTimeout(client, 2000);
    ASSERT_TRUE(errors.WaitRefusals(++refusals, 5000)) << "subscription to " << subject << " not refused";
  }
  ASSERT_EQ(NATS_OK, natsConnection_PublishString(server, PeerSubject().c_str(), "secret"));
  ASSERT_EQ(NATS_OK, natsConnection_PublishString(server, "tolva.events.MCDB.x", "secret"));
  // The server delivers to the client in the order published: once this
  // answer is in, the secrets went wherever they would go.
  ASSERT_EQ(NATS_OK, natsConnection_PublishString(server, ClientSubject().c_str(), "answer"));
  ASSERT_EQ(NATS_OK, natsConnection_FlushTimeout(server, 2000));
  std::string got;
  ASSERT_TRUE(mine.Wait(got, 5000));
  EXPECT_EQ("answer", got);
  for (auto* sub : subs) {
    // Held by the subscription, or handed to its callback so far.
    int pending = 0, bytes = 0;
    int64_t delivered = 0;
    if (natsSubscription_GetPending(sub, &pending, &bytes) == NATS_OK) {
      EXPECT_EQ(0, pending);
    }
    if (natsSubscription_GetDelivered(sub, &delivered) == NATS_OK) {
      EXPECT_EQ(0, delivered);
    }
  }
  EXPECT_EQ(0u, stolen.Count());

  // Publishing as a process: an answer to another client, a broadcast, an
  // event, a handle claim, a stream command. The server refuses each and
  // nobody hears them.
  Inbox overheard;
  natsSubscription* watch = nullptr;
  ASSERT_EQ(NATS_OK, natsConnection_Subscribe(&watch, server, ">", &Inbox::On, &overheard));
  ASSERT_EQ(NATS_OK, natsConnection_FlushTimeout(server, 2000));
  for (const char* subject : {"tolva.u.9013.50999", "tolva.b.9012", "tolva.events.MCDB.x", "tolva.h.9012.1",
                              "$JS.API.STREAM.LIST", "tolva.c.query"}) {
    natsConnection_PublishString(client, subject, "forged");
    natsConnection_FlushTimeout(client, 2000);
    ASSERT_TRUE(errors.WaitRefusals(++refusals, 5000)) << "publish to " << subject << " not refused";
  }
  // A process subject it may publish to: what the client sent before this
  // reaches the watcher before it.
  ASSERT_EQ(NATS_OK, natsConnection_PublishString(client, StandInSubject().c_str(), "allowed"));
  ASSERT_EQ(NATS_OK, natsConnection_FlushTimeout(client, 2000));
  bool allowed = false;
  while (!allowed && overheard.Wait(got, 5000)) {
    EXPECT_EQ(std::string::npos, got.find("forged")) << got;
    allowed = got == "allowed";
  }
  EXPECT_TRUE(allowed);

  for (auto* s : subs) natsSubscription_Destroy(s);
  natsSubscription_Destroy(own);
  natsSubscription_Destroy(watch);
  natsConnection_Destroy(client);
  natsConnection_Destroy(server);
}

TEST_F(NatsAuthTest, ARequestWithoutAValidTokenIsRefusedByTheProcess) {
  natsConnection* client = nullptr;
  ASSERT_EQ(NATS_OK, Connect(nats->url, "TOLVA_NATS_CLIENT_IDENTITY", &client, nullptr));
  Inbox answers;
  natsSubscription* sub = nullptr;
  ASSERT_EQ(NATS_OK, natsConnection_Subscribe(&sub, client, ClientSubject().c_str(), &Inbox::On, &answers));
  ASSERT_EQ(NATS_OK, natsConnection_FlushTimeout(client, 2000));

  std::string valid, expired;
  ASSERT_EQ(0, ZETOsm::IssueToken(1, "127.0.0.1", 600, valid));
  ASSERT_EQ(0, ZETOsm::IssueToken(1, "127.0.0.1", 60, expired, std::time(nullptr) - 3600));
  std::string forgedUser = valid;
  forgedUser.back() = forgedUser.back() == '0' ? '1' : '0';
  const std::string echo = EchoRequest("");
  // Seals of a server process (the stand-in) that do not fit the message
  // they come with: each would make the request a server's.
  std::string forgedSeal = peer_harness::Sealed(echo, PeerSubject(), kStandInProc, kStandInHandle);
  forgedSeal[echo.size() + 45] ^= 1;  // a bit of its tag
  const std::string otherSubject =
      peer_harness::Sealed(echo, "tolva.q." + std::to_string(kPeer), kStandInProc, kStandInHandle);
  const std::string otherMessage = peer_harness::Sealed(PeerRequest(0x7001, "hellO", ""), PeerSubject(),
                                                        kStandInProc, kStandInHandle);
  const std::string oldSeal = peer_harness::Sealed(echo, PeerSubject(), kStandInProc, kStandInHandle);
  ASSERT_FALSE(forgedSeal.empty());
  std::string stale = echo;
  stale.resize(echo.size() + ZETOsm::kMessageSealLen);
  ASSERT_EQ(0, ZETOsm::SealMessage(kStandInProc, kStandInHandle, PeerSubject().c_str(),
                                   reinterpret_cast<const uint8_t*>(echo.data()), echo.size(),
                                   reinterpret_cast<uint8_t*>(&stale[echo.size()]),
                                   static_cast<int64_t>(std::time(nullptr)) * 1000 - ZETOsm::kSealMaxAgeMs - 5000));

  struct Case {
    const char* name;
    std::string token;  // user token in the message
    std::string bytes;  // when not empty, the bytes sent instead
    bool served;
  };
  const Case cases[] = {
      {"no token", "", "", false},
      {"forged user token", forgedUser, "", false},
      {"expired user token", expired, "", false},
      {"a forged seal", "", forgedSeal, false},
      {"a seal made for another subject", "", echo + otherSubject.substr(echo.size()), false},
      {"a seal made for another message", "", echo + otherMessage.substr(otherMessage.size() - ZETOsm::kMessageSealLen),
       false},
      {"a seal older than its window", "", stale, false},
      {"valid user token", valid, "", true},
      {"the stand-in's own seal", "", oldSeal, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = c.bytes.empty() ? EchoRequest(c.token) : c.bytes;
    ASSERT_EQ(NATS_OK, natsConnection_Publish(client, PeerSubject().c_str(), bytes.data(), static_cast<int>(bytes.size())));
    std::string got;
    ASSERT_TRUE(answers.Wait(got, 5000));
    // An answer on a client subject ends with the message: the client
    // identity hears these subjects, so no service token follows.
    size_t own = 0;
    CmdMSG* a = MessageOf(got, own);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(got.size(), own);
    if (c.served) {
      EXPECT_EQ(0u, ZetoMsgGetErrorCode(a));
      EXPECT_EQ("8:" + std::to_string(peer->handle) + ":hello",
                std::string(reinterpret_cast<const char*>(a->Body()), a->BodyLen()));
    } else {
      EXPECT_EQ(static_cast<uint32_t>(ZETO_ERR_CALLER_REFUSED), ZetoMsgGetErrorCode(a));
      EXPECT_EQ(0u, a->BodyLen());
    }
    EXPECT_EQ(77, a->m_usSn);
    delete a;
  }
  natsSubscription_Destroy(sub);
  natsConnection_Destroy(client);
}

// The service token goes with what the peer sends to a process and never with
// what it sends to a client: whatever follows an answer a client got, put
// after a new token-less request, leaves that request refused.
TEST_F(NatsAuthTest, AClientGetsNoServiceTokenToReplay) {
  natsConnection* client = nullptr;
  natsConnection* server = nullptr;
  ASSERT_EQ(NATS_OK, Connect(nats->url, "TOLVA_NATS_CLIENT_IDENTITY", &client, nullptr));
  ASSERT_EQ(NATS_OK, Connect(nats->url, "TOLVA_NATS_IDENTITY", &server, nullptr));
  Inbox answers, standIn;
  natsSubscription* sub = nullptr;
  natsSubscription* standInSub = nullptr;
  ASSERT_EQ(NATS_OK, natsConnection_Subscribe(&sub, client, ClientSubject().c_str(), &Inbox::On, &answers));
  ASSERT_EQ(NATS_OK, natsConnection_Subscribe(&standInSub, server, StandInSubject().c_str(), &Inbox::On, &standIn));
  ASSERT_EQ(NATS_OK, natsConnection_FlushTimeout(client, 2000));
  ASSERT_EQ(NATS_OK, natsConnection_FlushTimeout(server, 2000));
  std::string valid;
  ASSERT_EQ(0, ZETOsm::IssueToken(1, "127.0.0.1", 600, valid));

  // A served request that makes the peer ask the stand-in: the peer's
  // request to a process carries its seal, the answer to the client none.
  std::string bytes = PeerRequest(0x7007, std::to_string(kStandInProc) + "/" + std::to_string(kStandInHandle), valid);
  ASSERT_EQ(NATS_OK, natsConnection_Publish(client, PeerSubject().c_str(), bytes.data(), static_cast<int>(bytes.size())));
  std::string asked;
  ASSERT_TRUE(standIn.Wait(asked, 5000));
  size_t own = 0;
  CmdMSG* ask = MessageOf(asked, own);
  ASSERT_NE(nullptr, ask);
  ASSERT_EQ(asked.size(), own + ZETOsm::kMessageSealLen);
  EXPECT_EQ("ZSv2", asked.substr(asked.size() - 4));
  ASSERT_EQ(0, ZetoVouchForSealed(ask, StandInSubject().c_str(), asked.data(), asked.size()));
  EXPECT_EQ(kPeer, ZetoMsgGetOrigin(ask).procId);
  // The seal proves this message on this subject only: on another subject,
  // or after another message, it does not verify.
  EXPECT_NE(0, ZetoVouchForSealed(ask, PeerSubject().c_str(), asked.data(), asked.size()));
  const std::string elsewhere = EchoRequest(valid) + asked.substr(own);
  EXPECT_NE(0, ZetoVouchForSealed(ask, StandInSubject().c_str(), elsewhere.data(), elsewhere.size()));
  CmdMSG* reply = ZetoMakeAnswerTo(ask, "done", 4, 0, kStandInProc, kStandInHandle, ask->m_usDstDeskId, ask->m_ucDstTmId);
  delete ask;
  ASSERT_NE(nullptr, reply);
  const std::string replyBytes = peer_harness::Sealed(
      std::string(reinterpret_cast<const char*>(reply->Bytes()), reply->WireLen()), PeerSubject(), kStandInProc,
      kStandInHandle);
  delete reply;
  ASSERT_EQ(NATS_OK, natsConnection_Publish(server, PeerSubject().c_str(), replyBytes.data(),
                                            static_cast<int>(replyBytes.size())));
  std::vector<std::string> got(2);
  ASSERT_TRUE(answers.Wait(got[0], 5000));
  CmdMSG* a = MessageOf(got[0], own);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(0u, ZetoMsgGetErrorCode(a));
  EXPECT_EQ("done", std::string(reinterpret_cast<const char*>(a->Body()), a->BodyLen()));
  delete a;

  // A refused request.
  bytes = EchoRequest("");
  ASSERT_EQ(NATS_OK, natsConnection_Publish(client, PeerSubject().c_str(), bytes.data(), static_cast<int>(bytes.size())));
  ASSERT_TRUE(answers.Wait(got[1], 5000));
  a = MessageOf(got[1], own);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(static_cast<uint32_t>(ZETO_ERR_CALLER_REFUSED), ZetoMsgGetErrorCode(a));
  delete a;

  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i == 0 ? "after a served answer" : "after a refusal");
    CmdMSG* m = MessageOf(got[i], own);
    ASSERT_NE(nullptr, m);
    delete m;
    EXPECT_EQ(got[i].size(), own);
    bytes = EchoRequest("") + got[i].substr(own);
    ASSERT_EQ(NATS_OK,
              natsConnection_Publish(client, PeerSubject().c_str(), bytes.data(), static_cast<int>(bytes.size())));
    std::string answer;
    ASSERT_TRUE(answers.Wait(answer, 5000));
    a = MessageOf(answer, own);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(static_cast<uint32_t>(ZETO_ERR_CALLER_REFUSED), ZetoMsgGetErrorCode(a));
    EXPECT_EQ(0u, a->BodyLen());
    delete a;
  }
  natsSubscription_Destroy(sub);
  natsSubscription_Destroy(standInSub);
  natsConnection_Destroy(client);
  natsConnection_Destroy(server);
}

// A sealed command one service process sent another, captured and published
// again within its window by the client identity, is dropped by the
// receiver with the line of a stale seal: it is served once.
TEST_F(NatsAuthTest, ACapturedSealedCommandIsServedOnce) {
  constexpr uint16_t kOther = 9014;
  Peer other;
  ASSERT_TRUE(other.Start(*dir, *nats, kOther, "other")) << tolva_test::ReadFile(other.log);
  const std::string otherSubject = "tolva.p." + std::to_string(kOther) + "." + std::to_string(other.handle);
  natsConnection* client = nullptr;
  natsConnection* server = nullptr;
  ASSERT_EQ(NATS_OK, Connect(nats->url, "TOLVA_NATS_CLIENT_IDENTITY", &client, nullptr));
  ASSERT_EQ(NATS_OK, Connect(nats->url, "TOLVA_NATS_IDENTITY", &server, nullptr));
  // What the client is answered, what the other process is sent and what
  // comes back to the peer (the other process's answers).
  Inbox answers, toOther, toPeer;
  // The subscriptions and connections end before the inboxes, however the
  // test ends.
  struct Links {
    natsConnection* client = nullptr;
    natsConnection* server = nullptr;
    natsSubscription* subs[3] = {};
    ~Links() {
      for (auto* sub : subs) natsSubscription_Destroy(sub);
      natsConnection_Destroy(client);
      natsConnection_Destroy(server);
    }
  } links;
  links.client = client;
  links.server = server;
  natsSubscription** subs = links.subs;
  ASSERT_EQ(NATS_OK, natsConnection_Subscribe(&subs[0], client, ClientSubject().c_str(), &Inbox::On, &answers));
  ASSERT_EQ(NATS_OK, natsConnection_Subscribe(&subs[1], server, otherSubject.c_str(), &Inbox::On, &toOther));
  ASSERT_EQ(NATS_OK, natsConnection_Subscribe(&subs[2], server, PeerSubject().c_str(), &Inbox::On, &toPeer));
  ASSERT_EQ(NATS_OK, natsConnection_FlushTimeout(client, 2000));
  ASSERT_EQ(NATS_OK, natsConnection_FlushTimeout(server, 2000));
  std::string valid;
  ASSERT_EQ(0, ZETOsm::IssueToken(1, "127.0.0.1", 600, valid));

  // The peer asks the other process for its echo, sealed.
  std::string bytes = PeerRequest(0x7007, std::to_string(kOther) + "/" + std::to_string(other.handle), valid);
  ASSERT_EQ(NATS_OK,
            natsConnection_Publish(client, PeerSubject().c_str(), bytes.data(), static_cast<int>(bytes.size())));
  std::string got, captured;
  ASSERT_TRUE(answers.Wait(got, 5000));
  size_t own = 0;
  CmdMSG* a = MessageOf(got, own);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ("8:" + std::to_string(other.handle) + ":relayed",
            std::string(reinterpret_cast<const char*>(a->Body()), a->BodyLen()));
  delete a;
  ASSERT_TRUE(toOther.Wait(captured, 5000));
  ASSERT_EQ("ZSv2", captured.substr(captured.size() - 4));
  // The other process's answers to the peer among what the peer hears.
  int answered = 0;
  auto countAnswers = [&] {
    std::string m;
    while (toPeer.Wait(m, 0)) {
      size_t n = 0;
      CmdMSG* msg = MessageOf(m, n);
      if (msg != nullptr && msg->m_usSrcProcId == kOther) ++answered;
      delete msg;
    }
    return answered;
  };
  ASSERT_TRUE(tolva_test::WaitFor([&] { return countAnswers() == 1; }, 5000));

  // The copy, published again at once.
  ASSERT_EQ(NATS_OK,
            natsConnection_Publish(client, otherSubject.c_str(), captured.data(), static_cast<int>(captured.size())));
  ASSERT_EQ(NATS_OK, natsConnection_FlushTimeout(client, 2000));
  const std::string dropped =
      "from " + std::to_string(kPeer) + "/" + std::to_string(peer->handle) + ": its seal is out of its time window";
  ASSERT_TRUE(tolva_test::WaitFor(
      [&] {
        const std::string log = tolva_test::ReadFile(other.log);
        const size_t at = log.find("dropped message 0x7001 ");
        return at != std::string::npos && log.find(dropped, at) != std::string::npos;
      },
      5000))
      << tolva_test::ReadFile(other.log);
  // A request served after it: once its answer is in, an answer to the copy
  // would be in too.
  bytes = PeerRequest(0x7007, std::to_string(kOther) + "/" + std::to_string(other.handle), valid);
  ASSERT_EQ(NATS_OK,
            natsConnection_Publish(client, PeerSubject().c_str(), bytes.data(), static_cast<int>(bytes.size())));
  ASSERT_TRUE(answers.Wait(got, 5000));
  ASSERT_TRUE(tolva_test::WaitFor([&] { return countAnswers() >= 2; }, 5000));
  ASSERT_EQ(NATS_OK, natsConnection_FlushTimeout(server, 2000));
  EXPECT_EQ(2, countAnswers());
}

// A request naming a process as its source is dropped, with or without a
// valid user token: its answer (or refusal) would reach that process, sealed
// by the peer, as the answer to its own request of that serial number and
// code. A client handle still gets its refusal.
TEST_F(NatsAuthTest, ARefusalGoesOnlyToAClient) {
  natsConnection* client = nullptr;
  natsConnection* server = nullptr;
  ASSERT_EQ(NATS_OK, Connect(nats->url, "TOLVA_NATS_CLIENT_IDENTITY", &client, nullptr));
  ASSERT_EQ(NATS_OK, Connect(nats->url, "TOLVA_NATS_IDENTITY", &server, nullptr));
  Inbox answers, stolen;
  natsSubscription* sub = nullptr;
  natsSubscription* instanceSub = nullptr;
  natsSubscription* queueSub = nullptr;
  ASSERT_EQ(NATS_OK, natsConnection_Subscribe(&sub, client, ClientSubject().c_str(), &Inbox::On, &answers));
  ASSERT_EQ(NATS_OK, natsConnection_Subscribe(&instanceSub, server, StandInSubject().c_str(), &Inbox::On, &stolen));
  ASSERT_EQ(NATS_OK, natsConnection_Subscribe(&queueSub, server, ("tolva.q." + std::to_string(kStandInProc)).c_str(),
                                              &Inbox::On, &stolen));
  ASSERT_EQ(NATS_OK, natsConnection_FlushTimeout(client, 2000));
  ASSERT_EQ(NATS_OK, natsConnection_FlushTimeout(server, 2000));

  struct Source {
    const char* name;
    uint16_t handle;
  };
  std::string valid;
  ASSERT_EQ(0, ZETOsm::IssueToken(1, "127.0.0.1", 600, valid));
  const Source forged[] = {{"a process instance", kStandInHandle}, {"a process number", 0}};
  for (const auto& f : forged)
    for (const std::string& token : {std::string(), valid}) {
    std::string bytes = EchoRequest(token);
    CmdMSG* m = ZetoParseCmdMsg(bytes.data(), bytes.size());
    ASSERT_NE(nullptr, m) << f.name;
    m->m_usSrcProcId = kStandInProc;
    m->m_usSrcHandle = f.handle;
    m->m_usSn = 1234;
    bytes.assign(reinterpret_cast<const char*>(m->Bytes()), m->WireLen());
    delete m;
    ASSERT_EQ(NATS_OK,
              natsConnection_Publish(client, PeerSubject().c_str(), bytes.data(), static_cast<int>(bytes.size())));
  }
  // A server process's request signature (as captured from its REST call)
  // put after a client's request as if it were a seal: no seal, the message
  // is dropped.
  {
    const std::string captured = ZETOsm::SignRequest("GET", "/rest/any", "", kStandInProc, kStandInHandle);
    ASSERT_FALSE(captured.empty());
    const std::string bytes = EchoRequest("") + captured;
    ASSERT_EQ(NATS_OK,
              natsConnection_Publish(client, PeerSubject().c_str(), bytes.data(), static_cast<int>(bytes.size())));
  }
  // Sent after the forged ones: once its refusal is in and the stand-in's
  // connection is flushed, anything the peer sent the stand-in is in too.
  const std::string bytes = EchoRequest("");
  ASSERT_EQ(NATS_OK, natsConnection_Publish(client, PeerSubject().c_str(), bytes.data(), static_cast<int>(bytes.size())));
  std::string got;
  ASSERT_TRUE(answers.Wait(got, 5000));
  size_t own = 0;
  CmdMSG* a = MessageOf(got, own);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(static_cast<uint32_t>(ZETO_ERR_CALLER_REFUSED), ZetoMsgGetErrorCode(a));
  EXPECT_EQ(77, a->m_usSn);
  delete a;
  ASSERT_EQ(NATS_OK, natsConnection_FlushTimeout(server, 2000));
  EXPECT_EQ(0u, stolen.Count());
  EXPECT_EQ(0u, answers.Count());

  natsSubscription_Destroy(sub);
  natsSubscription_Destroy(instanceSub);
  natsSubscription_Destroy(queueSub);
  natsConnection_Destroy(client);
  natsConnection_Destroy(server);
}

// A copy of a certificate authority (its certificate and key) in `root`,
// as MakeInstallTls finds one there.
bool CopyAuthority(const std::string& caCert, const std::string& root) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(root + "ca", ec);
  for (const char* name : {"ca.crt", "ca.key"}) {
    const std::string to = root + "ca/" + name;
    if (!fs::copy_file(fs::path(caCert).parent_path() / name, to, fs::copy_options::overwrite_existing, ec))
      return false;
    ::chmod(to.c_str(), 0600);
  }
  return !ec;
}

// Programs on the NATS port that are not the install's NATS server: one
// greeting as a server without TLS does (as the server itself did before it
// took TLS), one asking for TLS it cannot take, one with a certificate of
// another authority for this host, and one with a certificate of the
// install's own authority made for another host. A server process and a
// client tool each refuse it with the URL and why, and send it nothing of
// the NATS protocol: no CONNECT (so no proof of an identity for it to
// relay), no subscription, no command, no token.
TEST_F(NatsAuthTest, AServerThatDoesNotProveItselfGetsNothing) {
  tolva_test::TempDir certs;
  std::vector<std::string> made;
  std::string error;
  ASSERT_EQ(0, ZETOsm::MakeInstallTls(certs.File("other/"), {"nats"}, {"127.0.0.1", "localhost"}, made, error, false))
      << error;
  const char* installCa = std::getenv("TOLVA_NATS_CA");
  ASSERT_NE(nullptr, installCa);
  ASSERT_TRUE(CopyAuthority(installCa, certs.File("own/")));
  ASSERT_EQ(0, ZETOsm::MakeInstallTls(certs.File("own/"), {"elsewhere"}, {"elsewhere.example"}, made, error, false))
      << error;
  ASSERT_EQ(0, ZETOsm::MakeInstallTls(certs.File("own/"), {"localhost"}, {"localhost"}, made, error, false)) << error;
  struct Listener {
    const char* name;
    tolva_test::FakeNats::Options options;
    const char* why;   // in the refusal
    std::string more;  // other servers of the list
  };
  const Listener listeners[] = {
      {"a plain listener", {0, false, "", "", {}}, "Secure Connection not available", ""},
      {"a listener asking for TLS it cannot take", {0, true, "", "", {}}, "SSL", ""},
      {"another authority's certificate",
       {0, true, certs.File("other/server/nats.crt"), certs.File("other/server/nats.key"), {}},
       "unable to get local issuer certificate",
       ""},
      {"the install's authority, for another host",
       {0, true, certs.File("own/server/elsewhere.crt"), certs.File("own/server/elsewhere.key"), {}},
       "IP address mismatch",
       ""},
      // Servers on two hosts: each is checked for the name it was dialled by.
      {"the install's authority for the list's other host",
       {0, true, certs.File("own/server/localhost.crt"), certs.File("own/server/localhost.key"), {}},
       "",
       ",tls://localhost:" + std::to_string(tolva_test::FreePort())},
  };
  struct Client {
    const char* name;
    std::vector<std::string> argv;
    std::vector<std::string> env;
  };
  const Client clients[] = {
      {"a server process starting",
       {tolva_test::BinaryPath("tolva-launch"), "--name", "fakepeer", "testpeer"},
       {"TESTPEER_PROC=9014", "TESTPEER_READY=" + dir->File("fakepeer.ready"),
        "TESTPEER_DONE=" + dir->File("fakepeer.done"), "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()}},
      {"a client tool",
       {tolva_test::BinaryPath("tolva-call"), "--timeout", "2", "--raw", std::to_string(kPeer), "0x7001", "hello"},
       {"TOLVA_TOKEN=a-user-token-for-nobody-else"}},
  };
  int n = 0;
  for (const Listener& l : listeners) {
    for (const Client& c : clients) {
      SCOPED_TRACE(std::string(l.name) + ", " + c.name);
      tolva_test::FakeNats fake(l.options);
      ASSERT_TRUE(fake.Listening());
      const std::string conf = dir->File("fake-" + std::to_string(++n) + ".json");
      // (with a user and password in the URL: never logged)
      tolva_test::WriteFile(conf, "{ \"nats\": { \"url\": \"tls://op:secret@127.0.0.1:" + std::to_string(fake.Port()) +
                                      l.more + "\" } }\n");
      std::vector<std::string> env = c.env;
      env.push_back("APP_CONF_FILE=" + conf);
      const std::string log = dir->File("fake-" + std::to_string(n) + ".log");
      tolva_test::ChildProcess proc;
      ASSERT_TRUE(proc.Start(c.argv, env, log));
      const std::string refusal = "cannot connect to tls://***@127.0.0.1:" + std::to_string(fake.Port());
      EXPECT_TRUE(fake.WaitConnections(1, 20000)) << tolva_test::ReadFile(log);
      EXPECT_TRUE(
          tolva_test::WaitFor([&] { return tolva_test::ReadFile(log).find(refusal) != std::string::npos; }, 20000))
          << tolva_test::ReadFile(log);
      proc.Kill();
      fake.Stop();
      const std::string out = tolva_test::ReadFile(log);
      EXPECT_NE(std::string::npos, out.find(l.why)) << out;
      EXPECT_EQ(std::string::npos, out.find("secret")) << out;
      EXPECT_FALSE(fake.HeardProtocol());
      EXPECT_EQ(0u, fake.Handshakes());
      for (const std::string& r : fake.Received()) EXPECT_EQ(std::string::npos, r.find("a-user-token")) << r;
    }
  }
}

// The identities made for the test run connect with their keys; one whose
// seed is not the key nats-server lists is refused.
TEST_F(NatsAuthTest, OnlyTheListedKeysConnect) {
  for (const char* env : {"TOLVA_NATS_IDENTITY", "TOLVA_NATS_CLIENT_IDENTITY"}) {
    SCOPED_TRACE(env);
    natsConnection* nc = nullptr;
    ASSERT_EQ(NATS_OK, Connect(nats->url, env, &nc, nullptr));
    natsConnection_Destroy(nc);
  }
  // Another install's identities: well-formed keys the server does not list.
  tolva_test::TempDir other;
  bool made = false;
  ASSERT_EQ(0, ZETOsm::MakeNatsIdentities(other.Path(), false, made));
  ASSERT_TRUE(made);
  const std::string was = std::getenv("TOLVA_NATS_IDENTITY");
  ::setenv("TOLVA_NATS_IDENTITY", other.File(ZETOsm::kNatsServerIdentityFile).c_str(), 1);
  natsConnection* nc = nullptr;
  EXPECT_NE(NATS_OK, Connect(nats->url, "TOLVA_NATS_IDENTITY", &nc, nullptr));
  EXPECT_EQ(nullptr, nc);
  ::setenv("TOLVA_NATS_IDENTITY", was.c_str(), 1);
}

// Every connection of an identity is taken, whatever nonce the server
// sends: one nonce in 256 gives a signature the library cannot send, and
// such a connection is made again.
TEST_F(NatsAuthTest, EveryConnectionOfAnIdentityIsTaken) {
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < 200; ++k) {
        natsConnection* nc = nullptr;
        if (Connect(nats->url, (t + k) % 2 != 0 ? "TOLVA_NATS_IDENTITY" : "TOLVA_NATS_CLIENT_IDENTITY", &nc,
                    nullptr) != NATS_OK)
          ++refused;
        natsConnection_Destroy(nc);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(0, refused.load());
}

// The user and password identities of an earlier install: a process
// refuses them (their password would go to whatever listens on the port),
// and tolva-token init-nats replaces them with key pairs that a nats-server
// run with the new configuration takes, with the client's permissions.
TEST_F(NatsAuthTest, AnEarlierInstallsPasswordIdentitiesAreUpgradedByInitNats) {
  tolva_test::TempDir old;
  const std::string keys = old.File("keys");
  ASSERT_EQ(0, ::mkdir(keys.c_str(), 0700));
  const std::string serverId = keys + "/" + ZETOsm::kNatsServerIdentityFile;
  const std::string clientId = keys + "/" + ZETOsm::kNatsClientIdentityFile;
  const std::string authConf = keys + "/" + ZETOsm::kNatsAuthConfFile;
  const struct {
    std::string path, text;
  } earlier[] = {
      {serverId, "user=tolva-server\npassword=5e6f0d0c1b2a39485766758493a2b1c0\n"},
      {clientId, "user=tolva-client\npassword=0c1b2a394857667584930d5e6fa2b1c0\n"},
      {authConf, "authorization {\n  users = [\n    { user: \"tolva-server\", password: "
                 "\"5e6f0d0c1b2a39485766758493a2b1c0\" }\n  ]\n}\n"},
  };
  for (const auto& f : earlier) {
    tolva_test::WriteFile(f.path, f.text);
    ASSERT_EQ(0, ::chmod(f.path.c_str(), 0600));
  }
  const std::string was = std::getenv("TOLVA_NATS_IDENTITY"), wasClient = std::getenv("TOLVA_NATS_CLIENT_IDENTITY");
  ::setenv("TOLVA_NATS_IDENTITY", serverId.c_str(), 1);
  ::setenv("TOLVA_NATS_CLIENT_IDENTITY", clientId.c_str(), 1);
  std::string key;
  EXPECT_EQ(EPROTO, ZETOsm::ReadNatsIdentity(serverId, key));
  natsOptions* opts = nullptr;
  ASSERT_EQ(NATS_OK, natsOptions_Create(&opts));
  EXPECT_NE(0, ZetoNatsApplyIdentity(opts, ZetoNatsRole::Server));
  natsOptions_Destroy(opts);

  std::string out;
  ASSERT_EQ(0, tolva_test::RunToEnd({tolva_test::BinaryPath("tolva-token"), "init-nats", keys}, {},
                                    old.File("init-nats.out"), 30000, out))
      << out;
  for (const auto& f : earlier) {
    const std::string text = tolva_test::ReadFile(f.path);
    EXPECT_EQ(std::string::npos, text.find("password")) << f.path << "\n" << text;
    struct stat st;
    ASSERT_EQ(0, ::stat(f.path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777) << f.path;
  }
  EXPECT_EQ(0, ZETOsm::ReadNatsIdentity(serverId, key));
  EXPECT_EQ(0u, key.find('U'));
  EXPECT_NE(std::string::npos, tolva_test::ReadFile(authConf).find("nkey: \"" + key + "\""));
  // Run again, it keeps them.
  const std::string upgraded = tolva_test::ReadFile(serverId);
  ASSERT_EQ(0, tolva_test::RunToEnd({tolva_test::BinaryPath("tolva-token"), "init-nats", keys}, {},
                                    old.File("init-nats.out"), 30000, out))
      << out;
  EXPECT_EQ(upgraded, tolva_test::ReadFile(serverId));

  {
    tolva_test::NatsServer server(old.Path());
    ASSERT_TRUE(server.Start());
    Errors errors;
    natsConnection* nc = nullptr;
    natsConnection* client = nullptr;
    ASSERT_EQ(NATS_OK, Connect(server.Url(), "TOLVA_NATS_IDENTITY", &nc, nullptr));
    ASSERT_EQ(NATS_OK, Connect(server.Url(), "TOLVA_NATS_CLIENT_IDENTITY", &client, &errors));
    natsSubscription* sub = nullptr;
    natsConnection_SubscribeSync(&sub, client, "tolva.p.>");
    natsConnection_FlushTimeout(client, 2000);
    EXPECT_TRUE(errors.WaitNotPermitted(5000));
    natsSubscription_Destroy(sub);
    natsConnection_Destroy(client);
    natsConnection_Destroy(nc);
  }
  ::setenv("TOLVA_NATS_IDENTITY", was.c_str(), 1);
  ::setenv("TOLVA_NATS_CLIENT_IDENTITY", wasClient.c_str(), 1);
}

}  // namespace
