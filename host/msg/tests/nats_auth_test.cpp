// The NATS server as the system runs it, seen by a raw libnats client (not
// the transport): without credentials it cannot connect; with the client
// identity it cannot hear a process or publish as one; and a request that
// carries neither a service token nor a valid user token is answered with a
// refusal by a real service process.
#include "CmdMSG.h"
#include "PeerHarness.h"
#include "ZetoErrorCode.h"
#include "ZetoKeyStore.h"
#include "ZetoNatsCredentials.h"
#include "ZetoSecurityToken.h"
#include "ZetoServiceSeal.h"
#include "ZetoTransport.h"

#include <gtest/gtest.h>
#include <nats/nats.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using peer_harness::Nats;
using peer_harness::Peer;

namespace {

constexpr uint16_t kPeer = 9012;
constexpr uint16_t kClientProc = 9013;
constexpr uint16_t kClientHandle = 50123;

// What a connection was told by the server out of band (permission errors).
struct Errors {
  std::mutex mu;
  std::deque<natsStatus> seen;
  static void OnError(natsConnection*, natsSubscription*, natsStatus err, void* closure) {
    auto* self = static_cast<Errors*>(closure);
    std::lock_guard<std::mutex> lock(self->mu);
    self->seen.push_back(err);
  }
  bool SawNotPermitted() {
    std::lock_guard<std::mutex> lock(mu);
    for (natsStatus s : seen)
      if (s == NATS_NOT_PERMITTED) return true;
    return false;
  }
};

natsStatus Connect(const std::string& url, const char* identityEnv, natsConnection** nc, Errors* errors) {
  natsOptions* opts = nullptr;
  natsStatus s = natsOptions_Create(&opts);
  if (s == NATS_OK) s = natsOptions_SetURL(opts, url.c_str());
  if (s == NATS_OK) s = natsOptions_SetTimeout(opts, 2000);
  if (s == NATS_OK) s = natsOptions_SetMaxReconnect(opts, 0);
  if (s == NATS_OK && errors != nullptr) s = natsOptions_SetErrorHandler(opts, &Errors::OnError, errors);
  if (s == NATS_OK && identityEnv != nullptr) {
    std::string user, password;
    const char* path = std::getenv(identityEnv);
    if (path == nullptr || ZETOsm::ReadNatsIdentity(path, user, password) != 0) {
      natsOptions_Destroy(opts);
      return NATS_ERR;
    }
    s = natsOptions_SetUserInfo(opts, user.c_str(), password.c_str());
  }
  if (s == NATS_OK) s = natsConnection_Connect(nc, opts);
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

  // Subscriptions to a process's subjects, to every subject, to the event
  // streams: none delivers.
  Inbox stolen;
  const std::string denied[] = {PeerSubject(), "tolva.q." + std::to_string(kPeer), "tolva.b." + std::to_string(kPeer),
                                ">", "tolva.events.>", "tolva.h.>"};
  std::vector<natsSubscription*> subs;
  for (const auto& subject : denied) {
    natsSubscription* sub = nullptr;
    natsConnection_Subscribe(&sub, client, subject.c_str(), &Inbox::On, &stolen);
    subs.push_back(sub);
  }
  ASSERT_EQ(NATS_OK, natsConnection_FlushTimeout(client, 2000));
  ASSERT_EQ(NATS_OK, natsConnection_PublishString(server, PeerSubject().c_str(), "secret"));
  ASSERT_EQ(NATS_OK, natsConnection_PublishString(server, "tolva.events.MCDB.x", "secret"));
  ASSERT_EQ(NATS_OK, natsConnection_FlushTimeout(server, 2000));

  // Publishing as a process: an answer to another client, a broadcast, an
  // event, a handle claim, a stream command. Nobody hears them.
  Inbox overheard;
  natsSubscription* watch = nullptr;
  ASSERT_EQ(NATS_OK, natsConnection_Subscribe(&watch, server, ">", &Inbox::On, &overheard));
  ASSERT_EQ(NATS_OK, natsConnection_FlushTimeout(server, 2000));
  for (const char* subject : {"tolva.u.9013.50999", "tolva.b.9012", "tolva.events.MCDB.x", "tolva.h.9012.1",
                              "$JS.API.STREAM.LIST", "tolva.c.query"})
    natsConnection_PublishString(client, subject, "forged");
  natsConnection_FlushTimeout(client, 2000);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string got;
  while (overheard.Wait(got, 0)) EXPECT_EQ(std::string::npos, got.find("forged")) << got;
  EXPECT_EQ(0u, stolen.Count());
  EXPECT_TRUE(errors.SawNotPermitted());

  // Its own answer subject it may hear, and process subjects it may publish
  // to.
  Inbox mine;
  natsSubscription* own = nullptr;
  ASSERT_EQ(NATS_OK, natsConnection_Subscribe(&own, client, ClientSubject().c_str(), &Inbox::On, &mine));
  ASSERT_EQ(NATS_OK, natsConnection_FlushTimeout(client, 2000));
  ASSERT_EQ(NATS_OK, natsConnection_PublishString(server, ClientSubject().c_str(), "answer"));
  EXPECT_TRUE(mine.Wait(got, 3000));
  EXPECT_EQ("answer", got);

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

}  // namespace
