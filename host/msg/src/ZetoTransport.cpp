#include "ZetoTransport.h"

#include "CProcID.h"
#include "CmdMSG.h"
#include "ZetoErrorCode.h"
#include "ZetoHostLog.h"
#include "ZetoNatsIdentity.h"
#include "ZetoSecErrors.h"
#include "ZetoSecurityToken.h"
#include "ZetoServiceSeal.h"
#include "ZetoWarnLimit.h"

#include <nats/nats.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
const char* kLog = "transport";

// Room for the longest subject of a message: "tolva.p.65535.65535".
using SubjectBuf = char[24];

char* PutNumber(char* p, unsigned v) {
  char digits[8];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) *p++ = digits[--n];
  return p;
}

// "tolva.<kind>.<proc>", then ".<handle>" for the point subjects (kinds 'p'
// and 'u').
// Written into a buffer on the caller's stack: every message sent names one.
const char* MessageSubject(SubjectBuf& buf, char kind, uint16_t proc, uint16_t handle) {
  std::memcpy(buf, "tolva.", 6);
  char* p = buf + 6;
  *p++ = kind;
  *p++ = '.';
  p = PutNumber(p, proc);
  if (kind == 'p' || kind == 'u') {
    *p++ = '.';
    p = PutNumber(p, handle);
  }
  *p = '\0';
  return buf;
}

std::string PointSubject(uint16_t proc, uint16_t handle) {
  SubjectBuf buf;
  return MessageSubject(buf, 'p', proc, handle);
}
std::string QueueSubject(uint16_t proc) {
  SubjectBuf buf;
  return MessageSubject(buf, 'q', proc, 0);
}
std::string BcastSubject(uint16_t proc) {
  SubjectBuf buf;
  return MessageSubject(buf, 'b', proc, 0);
}
std::string ClientSubject(uint16_t proc, uint16_t handle) {
  SubjectBuf buf;
  return MessageSubject(buf, 'u', proc, handle);
}
// The subject kind of a message's destination.
char SubjectKind(const CmdMSG* msg) {
  if ((msg->m_ucFlags & ZETO_MSGFLAG_BCAST) != 0) return 'b';
  if (CProcID::IsClientHandle(msg->m_usDstHandle)) return 'u';
  return CProcID::IsInstance(msg->m_usDstHandle) ? 'p' : 'q';
}

// A server process's seal travels after the message's own bytes
// (ZetoServiceSeal.h), written into the message's tail room: a publish costs
// no copy and no header coding, and a receiver finds it by the message's own
// length. True with the seal (null when there is none), false when the bytes
// after the message are no seal.
bool ReadSeal(const char* data, size_t len, size_t own, const uint8_t*& seal) {
  seal = nullptr;
  if (len == own) return true;
  if (len != own + ZETOsm::kMessageSealLen || !ZETOsm::EndsInMessageSeal(reinterpret_cast<const uint8_t*>(data), len))
    return false;
  seal = reinterpret_cast<const uint8_t*>(data) + own;
  return true;
}

// Marks `msg`, parsed from the first `own` bytes of `data` received on
// `subject`, as the message of the server process its seal names when the
// seal verifies: 0, else the ZETO_SEC_ERR_* code and the message unchanged.
int VouchForSeal(CmdMSG* msg, const char* subject, const char* data, size_t own, const uint8_t* seal) {
  if (subject == nullptr) return ZETO_SEC_ERR_PARAM;
  ZETOsm::SealClaims claims;
  const int rc = ZETOsm::OpenMessageSeal(subject, reinterpret_cast<const uint8_t*>(data), own, seal, claims);
  if (rc != 0) return rc;
  ZetoMsgOrigin o;
  o.kind = ZETO_ORIGIN_SERVER;
  o.procId = claims.procId;
  o.handle = claims.handle;
  ZetoMsgSetOrigin(msg, o);
  return 0;
}

// A request to one process or a queue (no broadcast, no event): the only
// messages a client may send, and the ones a refusal answers (when they come
// from a client handle).
bool IsPointRequest(const CmdMSG* msg) {
  const uint8_t kind = msg->m_ucKind;
  return (kind == ZETO_MSG_ASYN_REQ || kind == ZETO_MSG_SYN_REQ || kind == ZETO_MSG_EXT_REQ) &&
         (msg->m_ucFlags & ZETO_MSGFLAG_BCAST) == 0 && !ZetoMsgIsEvent(msg);
}

// A request from a sender that is not a verified server process is taken
// only as a client's: a point request from a client handle (so that its
// answer goes to a client subject, never to a process that would take it for
// the answer to a request of its own) with a user token that is this
// install's and has not expired. Whether the user may do what it asks is the
// handler's check.
bool AdmitClientRequest(CmdMSG* msg) {
  std::string token;
  if (!IsPointRequest(msg) || !CProcID::IsClientHandle(msg->m_usSrcHandle) || ZetoMsgGetToken(token, msg) != 1)
    return false;
  token = token.substr(0, token.find('\0'));
  ZETOsm::TokenClaims claims;
  return ZETOsm::VerifyToken(token, claims, true) == 0;
}

}  // namespace

int ZetoVouchForSealed(CmdMSG* msg, const char* subject, const char* data, size_t len) {
  if (msg == nullptr || subject == nullptr || data == nullptr) return ZETO_SEC_ERR_PARAM;
  const size_t own = ZetoCmdMsgOwnLen(data, len);
  const uint8_t* seal = nullptr;
  if (own == 0 || !ReadSeal(data, len, own, seal) || seal == nullptr) return ZETO_SEC_ERR_TOKEN_FORMAT;
  return VouchForSeal(msg, subject, data, own, seal);
}

namespace {

// Why a message was not taken, for the log.
const char* RefusalReason(const CmdMSG* msg, bool sealed, int verifyCode) {
  if (!sealed) {
    return IsPointRequest(msg) && !CProcID::IsClientHandle(msg->m_usSrcHandle)
               ? "no seal, and a user's request must come from a client handle"
               : "no seal and no valid user token";
  }
  switch (verifyCode) {
    case ZETO_SEC_ERR_TOKEN_EXPIRED: return "its seal is out of its time window";
    case ZETO_SEC_ERR_TOKEN_SIGNATURE: return "its seal does not verify";
    case ZETO_SEC_ERR_KEY_STORE: return "this process has no usable install key to verify with";
    default: return "its seal is malformed";
  }
}

// The refusal of a request nobody vouched for, addressed back to its sender.
CmdMSG* RefusalOf(const CmdMSG* req, uint16_t procId, uint16_t handle) {
  return ZetoMakeAnswerTo(req, nullptr, 0, ZETO_ERR_CALLER_REFUSED, procId, handle, req->m_usDstDeskId,
                          req->m_ucDstTmId);
}
// Who serves a command code: every process listens here and answers with its
// number when it serves the code in the request ("<code>").
const char* const kCodeQuerySubject = "tolva.c.query";
std::string HandleSubject(uint16_t proc, uint16_t handle) {
  return "tolva.h." + std::to_string(proc) + "." + std::to_string(handle);
}

// Publishes `text` on `subject` with a new inbox as the reply subject and
// hands each answer that comes within `windowMs` to `take`: the status of
// asking (NATS_OK when the question went out).
natsStatus GatherAnswers(natsConnection* nc, const std::string& subject, const std::string& text, int windowMs,
                         const std::function<void(const std::string&)>& take) {
  natsInbox* inbox = nullptr;
  natsSubscription* answers = nullptr;
  natsStatus s = natsInbox_Create(&inbox);
  if (s == NATS_OK) s = natsConnection_SubscribeSync(&answers, nc, inbox);
  if (s == NATS_OK) s = natsConnection_PublishRequestString(nc, subject.c_str(), inbox, text.c_str());
  if (s == NATS_OK) s = natsConnection_FlushTimeout(nc, 3000);
  if (s == NATS_OK) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(windowMs);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      natsMsg* m = nullptr;
      if (natsSubscription_NextMsg(&m, answers, left.count()) != NATS_OK) break;
      std::string answer(natsMsg_GetData(m), static_cast<size_t>(natsMsg_GetDataLength(m)));
      natsMsg_Destroy(m);
      take(answer);
    }
  }
  if (answers != nullptr) {
    natsSubscription_Unsubscribe(answers);
    natsSubscription_Destroy(answers);
  }
  if (inbox != nullptr) natsInbox_Destroy(inbox);
  return s;
}

// How long a starting process listens for the other claimants of a handle.
constexpr int kClaimWindowMs = 250;
// Bytes sent while the connection is away held for the reconnect: one
// message of the largest size the server takes.
constexpr int kReconnectBuffer = 8 * 1024 * 1024;

// One process's claim of one handle, answering on the handle's subject.
// Every claimant subscribes before it asks, so of two claimants at least the
// later one hears the other; a claimant that hears a holder ("taken") or a
// claimant with a smaller number gives up, and a holder answers "taken" to
// everyone. Two processes therefore never both keep a handle.
struct HandleClaim {
  std::mutex mutex;
  uint64_t nonce = 0;
  bool held = false;
  bool lost = false;

  static void OnMessage(natsConnection* conn, natsSubscription*, natsMsg* m, void* closure) {
    auto* self = static_cast<HandleClaim*>(closure);
    std::string text(natsMsg_GetData(m), static_cast<size_t>(natsMsg_GetDataLength(m)));
    const char* reply = natsMsg_GetReply(m);
    uint64_t other = 0;
    bool isClaim = text.compare(0, 6, "claim ") == 0;
    if (isClaim) other = std::strtoull(text.c_str() + 6, nullptr, 10);
    if (!isClaim || other != self->nonce) {
      std::string answer;
      {
        std::lock_guard<std::mutex> lock(self->mutex);
        if (self->held) {
          answer = "taken";
        } else {
          if (isClaim && other <= self->nonce) self->lost = true;
          answer = "claiming " + std::to_string(self->nonce);
        }
      }
      if (reply != nullptr) natsConnection_PublishString(conn, reply, answer.c_str());
    }
    natsMsg_Destroy(m);
  }
};

uint64_t ClaimNonce() {
  static std::mt19937_64 rng(std::random_device{}() ^ (static_cast<uint64_t>(getpid()) << 32));
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  uint64_t n = 0;
  while (n == 0) n = rng() >> 1;
  return n;
}

// Threads that may read one subscription over its life: the receiving thread
// and those that took over receiving while it ran a command.
constexpr size_t kMaxReceivers = 64;
// How long a receiving thread waits for a message before it looks again
// whether its subscription is closing.
constexpr int64_t kReceiveSliceMs = 250;
// How long a command may run on a receiving thread before another thread
// takes over receiving; the watch looks this often while commands run.
constexpr std::chrono::milliseconds kCommandGrace(5);
// Looks without a command started in between after which the watch sleeps
// until the next command.
constexpr int kIdleLooks = 40;

// One subscription of the process's own subjects and the threads that read
// it. Exactly one thread receives at a time, so messages are routed in the
// order they arrived. A receiving thread may run a command itself
// (StartCommand); most commands end quickly and the thread goes on
// receiving. One that waits for a message (ReleaseNow) hands the
// subscription to an idle thread of the same subscription (started when none
// is idle) at once, and one that runs longer than kCommandGrace is handed
// over by the watch thread; the thread joins the idle ones when its command
// ends. The subscription therefore keeps being read however long a command
// runs, without waking a second thread for every command. On the
// subscription answers arrive on (answersHere), a command waiting for an
// answer may instead go on reading it itself (ReadWhileWaiting).
struct Inbound {
  // Routes one message; true when it took `m` (a message read in place
  // frees it), else the loop frees it afterwards.
  using Handler = bool (*)(void* owner, natsMsg* m);
  void* owner = nullptr;
  Handler handler = nullptr;
  natsSubscription* sub = nullptr;
  bool answersHere = false;  // the instance's own subject: answers arrive here
  std::mutex mutex;
  std::condition_variable cv;
  bool receiving = false;  // a thread reads the subscription now
  uint64_t holder = 0;     // its turn number; 0 once it was handed over
  uint64_t turns = 0;
  int idle = 0;
  std::atomic<bool> closing{false};
  std::vector<std::thread> threads;
  // The command running on the receiving thread: when it started (steady
  // clock, ns), 0 when none. Written under the mutex.
  int64_t commandSince = 0;
  uint64_t commandsStarted = 0;
  std::condition_variable watchCv;
  bool watchAsleep = false;
  std::thread watch;

  void Start() {
    std::lock_guard<std::mutex> lock(mutex);
    threads.emplace_back([this] { Loop(); });
    watch = std::thread([this] { Watch(); });
  }

  void Loop();
  void Watch();
  bool StartCommand();
  void EndCommand();
  void ReleaseNow();
  ZetoTransport::WaitRead ReadWhileWaiting(bool (*arrived)(void*), void* arg, int timeoutMs);
  // Under the mutex: lets another thread receive (false when none may be
  // started).
  bool HandOverLocked() {
    if (idle == 0) {
      if (threads.size() >= kMaxReceivers) return false;
      threads.emplace_back([this] { Loop(); });
    }
    receiving = false;
    holder = 0;
    commandSince = 0;
    cv.notify_one();
    return true;
  }

  // Stops the threads (the subscription is unsubscribed in between so that a
  // waiting read returns); false when the calling thread is one of them (it
  // is left running, so the object must outlive it).
  void BeginStop() {
    std::lock_guard<std::mutex> lock(mutex);
    closing.store(true);
    cv.notify_all();
    watchCv.notify_all();
  }
  bool Join() {
    std::vector<std::thread> all;
    {
      std::lock_guard<std::mutex> lock(mutex);
      all.swap(threads);
    }
    if (watch.joinable()) watch.join();
    bool self = false;
    for (auto& t : all) {
      if (t.get_id() == std::this_thread::get_id()) {
        t.detach();
        self = true;
      } else {
        t.join();
      }
    }
    return !self;
  }
};

// Messages a receiving thread has routed, freed together: freeing a NATS
// message wakes the library's collector thread when it has nothing to do, so
// one free per message would wake it for every message, right when the
// answer or the command that message carried is on its way. Freed once the
// batch is full (kFreeBatch messages or kFreeBatchBytes), when a wait for
// the next message times out (kReceiveSliceMs) or when the thread stops
// receiving.
constexpr size_t kFreeBatch = 32;
constexpr size_t kFreeBatchBytes = 256 * 1024;

class FreeBatch {
 public:
  ~FreeBatch() { FreeAll(); }
  void Add(natsMsg* m) {
    m_msgs[m_count++] = m;
    m_bytes += static_cast<size_t>(natsMsg_GetDataLength(m));
    if (m_count == kFreeBatch || m_bytes >= kFreeBatchBytes) FreeAll();
  }
  void FreeAll() {
    for (size_t i = 0; i < m_count; ++i) natsMsg_Destroy(m_msgs[i]);
    m_count = 0;
    m_bytes = 0;
  }

 private:
  natsMsg* m_msgs[kFreeBatch] = {};
  size_t m_count = 0;
  size_t m_bytes = 0;
};

thread_local Inbound* t_receiving = nullptr;
thread_local uint64_t t_turn = 0;
thread_local bool t_inCommand = false;
// The batch of the receiving loop running on this thread.
thread_local FreeBatch* t_routed = nullptr;

// The NATS messages whose bytes messages read in place used (ZetoAdoptCmdMsg)
// once those are deleted: into the batch of the receiving loop when deleted on
// its thread (a command run there), else into a batch of the process, freed
// when full, when a receiving loop finds nothing to read and on Close.
std::mutex g_releasedMutex;
FreeBatch& Released() {
  static FreeBatch* batch = new FreeBatch;  // never destroyed: freed by its owners
  return *batch;
}
void ReleaseNatsMsg(void* m) {
  natsMsg* nm = static_cast<natsMsg*>(m);
  if (t_routed != nullptr) {
    t_routed->Add(nm);
    return;
  }
  std::lock_guard<std::mutex> lock(g_releasedMutex);
  Released().Add(nm);
}
void FreeReleased() {
  std::lock_guard<std::mutex> lock(g_releasedMutex);
  Released().FreeAll();
}

// Messages from this size on are read in place; a smaller one costs less to
// copy than the NATS message costs to keep (it is then freed with the
// receiving loop's batch).
constexpr size_t kReadInPlaceMin = 4096;

// What WakeReadingWaiters sends: no message (too short for a header), so no
// sender can make it do anything; the receiving thread drops it unlogged.
const char kWakeUp[4] = {'Z', 'W', 'k', '1'};

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Inbound::Loop() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    ++idle;
    cv.wait(lock, [this] { return closing.load() || !receiving; });
    --idle;
    if (closing.load()) return;
    receiving = true;
    holder = ++turns;
    t_turn = holder;
    lock.unlock();
    t_receiving = this;
    FreeBatch routed;
    t_routed = &routed;
    while (t_receiving == this && !closing.load()) {
      natsMsg* m = nullptr;
      natsStatus s = natsSubscription_NextMsg(&m, sub, kReceiveSliceMs);
      if (s == NATS_OK) {
        const bool taken = handler(owner, m);  // may run a command here (StartCommand)
        if (t_inCommand) EndCommand();
        if (!taken) routed.Add(m);
      } else {
        routed.FreeAll();
        FreeReleased();
        if (s != NATS_TIMEOUT && !closing.load()) {
          // A closed connection or a dropped message: look again shortly.
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }
    }
    routed.FreeAll();
    t_routed = nullptr;
    const bool stillReceiving = t_receiving == this;
    t_receiving = nullptr;
    lock.lock();
    if (stillReceiving && holder == t_turn) {
      receiving = false;
      holder = 0;
    }
  }
}

bool Inbound::StartCommand() {
  if (t_inCommand) return false;  // a command runs here already
  std::lock_guard<std::mutex> lock(mutex);
  if (closing.load() || holder != t_turn) return false;
  // The hand-over must stay possible for as long as the command runs.
  if (idle == 0 && threads.size() >= kMaxReceivers) return false;
  commandSince = SteadyNs();
  ++commandsStarted;
  t_inCommand = true;
  if (watchAsleep) {
    watchAsleep = false;
    watchCv.notify_one();
  }
  return true;
}

void Inbound::EndCommand() {
  t_inCommand = false;
  if (t_receiving != this) return;  // handed over by ReleaseNow
  std::lock_guard<std::mutex> lock(mutex);
  if (holder == t_turn) {
    commandSince = 0;
  } else {
    t_receiving = nullptr;  // the watch handed the subscription over
  }
}

void Inbound::ReleaseNow() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (holder == t_turn && !closing.load()) HandOverLocked();
  }
  t_receiving = nullptr;
}

ZetoTransport::WaitRead Inbound::ReadWhileWaiting(bool (*arrived)(void*), void* arg, int timeoutMs) {
  using WaitRead = ZetoTransport::WaitRead;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!answersHere || closing.load() || holder != t_turn) return WaitRead::kCannot;
    // The subscription is read meanwhile: the watch has nothing to hand over.
    commandSince = 0;
  }
  const int64_t end = SteadyNs() + static_cast<int64_t>(timeoutMs > 0 ? timeoutMs : 0) * 1000000;
  WaitRead result = WaitRead::kTimedOut;
  for (;;) {
    if (arrived(arg)) {
      result = WaitRead::kArrived;
      break;
    }
    const int64_t left = end - SteadyNs();
    if (left <= 0) break;
    if (closing.load()) {
      result = WaitRead::kCannot;
      break;
    }
    natsMsg* m = nullptr;
    const int64_t sliceMs = std::min<int64_t>(kReceiveSliceMs, (left + 999999) / 1000000);
    const natsStatus s = natsSubscription_NextMsg(&m, sub, sliceMs);
    if (s == NATS_OK) {
      if (handler(owner, m)) {  // t_inCommand: a command goes to a worker
      } else if (t_routed != nullptr) {
        t_routed->Add(m);
      } else {
        natsMsg_Destroy(m);
      }
    } else if (s != NATS_TIMEOUT) {
      // Closed or lost: the caller waits as usual, another thread receives.
      result = WaitRead::kCannot;
      break;
    }
  }
  // The command goes on from here: its grace starts again.
  std::lock_guard<std::mutex> lock(mutex);
  if (holder == t_turn) {
    commandSince = SteadyNs();
    if (watchAsleep) {
      watchAsleep = false;
      watchCv.notify_one();
    }
  }
  return result;
}

void Inbound::Watch() {
  std::unique_lock<std::mutex> lock(mutex);
  int quiet = 0;
  uint64_t seen = commandsStarted;
  while (!closing.load()) {
    if (quiet >= kIdleLooks && commandSince == 0) {
      watchAsleep = true;
      watchCv.wait(lock, [this] { return closing.load() || !watchAsleep; });
      quiet = 0;
      continue;
    }
    watchCv.wait_for(lock, kCommandGrace);
    if (closing.load()) break;
    if (commandsStarted != seen || commandSince != 0) {
      quiet = 0;
    } else {
      ++quiet;
    }
    seen = commandsStarted;
    if (commandSince != 0 && SteadyNs() - commandSince >= std::chrono::nanoseconds(kCommandGrace).count() &&
        holder != 0)
      HandOverLocked();
  }
}
}  // namespace

struct ZetoTransport::Impl {
  std::mutex mutex;
  // Held shared while a message is published and exclusively while Close
  // takes the connection away: a send never uses a connection being freed.
  std::shared_mutex connLock;
  // Claims stay allocated for the life of the process: a NATS delivery
  // thread may still be inside a callback of an unsubscribed claim.
  std::vector<std::unique_ptr<HandleClaim>> claims;
  std::atomic<bool> open{false};
  bool localOnly = true;
  bool clientMode = false;
  uint16_t procId = 0;
  uint16_t handle = 0;
  std::shared_ptr<Receiver> receiver;
  std::shared_ptr<ServedCodeTest> codeTest;
  natsConnection* nc = nullptr;
  // The connection in use; one that Close takes down is not, and its end
  // is no loss (its callbacks may come after a new Open).
  std::atomic<natsConnection*> current{nullptr};
  std::vector<natsSubscription*> subs;
  // The subscriptions of the own subjects, each read by its own threads.
  std::vector<std::unique_ptr<Inbound>> inbounds;
  // Inbounds stopped from one of their own threads: kept, that thread still
  // runs on them.
  std::mutex retiredMutex;
  std::vector<std::unique_ptr<Inbound>> retired;

  std::shared_ptr<Receiver> GetReceiver() {
    std::lock_guard<std::mutex> lock(mutex);
    return receiver;
  }

  // Routes one message read from an own subscription. A large message is
  // read in place from `m`'s bytes (the seal after it leaves room for the
  // seal of a message sent on), which its deletion frees: true then, `m`
  // being taken. False when `m` stays the caller's.
  static bool OnNatsMsg(void* closure, natsMsg* m) {
    auto* self = static_cast<Impl*>(closure);
    const char* data = natsMsg_GetData(m);
    const size_t len = static_cast<size_t>(natsMsg_GetDataLength(m));
    if (len == sizeof kWakeUp && std::memcmp(data, kWakeUp, sizeof kWakeUp) == 0) return false;
    const size_t own = ZetoCmdMsgOwnLen(data, len);
    const uint8_t* seal = nullptr;
    CmdMSG* msg = nullptr;
    bool taken = false;
    if (own != 0 && ReadSeal(data, len, own, seal)) {
      if (own >= kReadInPlaceMin) msg = ZetoAdoptCmdMsg(const_cast<char*>(data), own, len - own, &ReleaseNatsMsg, m);
      taken = msg != nullptr;
      if (msg == nullptr) msg = ZetoParseCmdMsg(data, own);
    }
    if (msg == nullptr) {
      static ZetoWarnLimit limit;
      uint64_t held = 0;
      if (limit.Allow(held)) {
        ZetoHostLog(ZETO_HLOG_WARN, kLog, "dropped a malformed message from NATS (%llu more since the last report)",
                    static_cast<unsigned long long>(held));
      }
      return false;
    }
    // Open holds the lock while it starts (and on failure stops) the
    // receiving threads: a closed transport never asks for it.
    if (!self->open.load()) {
      delete msg;
      return taken;
    }
    // A client tool hears only its own subject, on which only server
    // processes may publish (NATS permissions), and it holds no key to
    // verify with: its messages stay REMOTE.
    if (!self->clientMode && !self->Vouch(natsMsg_GetSubject(m), data, own, seal, msg)) return taken;
    auto rcv = self->GetReceiver();
    if (!rcv) {
      delete msg;
      return taken;
    }
    (*rcv)(msg);
    return taken;
  }

  // Marks a message from a server process whose seal verifies SERVER; lets
  // through a client's request with a valid user token; answers
  // any other request from a client handle with the refusal and drops the
  // rest. A refusal goes only to a client subject: the source of an
  // unvouched message is whatever its sender wrote, and an answer to a
  // process's instance or queue would reach that process as the answer to a
  // request of its own. False when the message was consumed here.
  bool Vouch(const char* subject, const char* data, size_t own, const uint8_t* seal, CmdMSG*& msg) {
    const int why = seal != nullptr ? VouchForSeal(msg, subject, data, own, seal) : 0;
    if (seal != nullptr && why == 0) return true;
    if (AdmitClientRequest(msg)) return true;
    static ZetoWarnLimit limit;
    uint64_t held = 0;
    const bool refuse = IsPointRequest(msg) && CProcID::IsClientHandle(msg->m_usSrcHandle);
    if (limit.Allow(held)) {
      ZetoHostLog(ZETO_HLOG_WARN, kLog,
                  "%s message 0x%x (kind %u) from %u/%u: %s (%llu more since the last report)",
                  refuse ? "refused" : "dropped", msg->m_ulCmdCode, msg->m_ucKind, msg->m_usSrcProcId,
                  msg->m_usSrcHandle, RefusalReason(msg, seal != nullptr, why),
                  static_cast<unsigned long long>(held));
    }
    CmdMSG* refusal = refuse ? RefusalOf(msg, procId, handle) : nullptr;
    delete msg;
    msg = nullptr;
    if (refusal != nullptr) ZetoTransport::Instance()->Send(refusal);
    return false;
  }

  // Publishes a message's bytes on a subject of kind `kind`, followed by the
  // process's seal of this message when it is a server process and the
  // subject is a process's. A client subject never gets one: the client
  // identity may hear those, and a client tool does not verify it. The
  // message is the caller's to delete; its tail room is written.
  natsStatus Publish(natsConnection* nc, char kind, const char* subject, CmdMSG* msg) {
    size_t len = msg->WireLen();
    static_assert(ZETOsm::kMessageSealLen <= ZETO_MSG_TAIL_ROOM, "a seal fits the tail room");
    const bool seal = !clientMode && kind != 'u';
    if (seal && len + ZETOsm::kMessageSealLen > msg->Capacity() + ZetoMsgTailRoom(msg)) {
      // A message read in place that came without a seal: no room after it.
      CmdMSG* copy = ZetoCloneCmdMsg(msg);
      const natsStatus s = copy != nullptr ? Publish(nc, kind, subject, copy) : NATS_NO_MEMORY;
      delete copy;
      return s;
    }
    if (seal && ZETOsm::SealMessage(procId, handle, subject, msg->Bytes(), len, msg->Bytes() + len) == 0)
      len += ZETOsm::kMessageSealLen;
    return natsConnection_Publish(nc, subject, msg->Bytes(), static_cast<int>(len));
  }

  std::shared_ptr<ServedCodeTest> GetCodeTest() {
    std::lock_guard<std::mutex> lock(mutex);
    return codeTest;
  }

  bool Serves(uint32_t code) {
    auto test = GetCodeTest();
    return test && *test && (*test)(code);
  }

  static void OnCodeQuery(natsConnection* conn, natsSubscription*, natsMsg* m, void* closure) {
    auto* self = static_cast<Impl*>(closure);
    std::string text(natsMsg_GetData(m), static_cast<size_t>(natsMsg_GetDataLength(m)));
    const char* reply = natsMsg_GetReply(m);
    char* end = nullptr;
    unsigned long code = std::strtoul(text.c_str(), &end, 10);
    bool wellFormed = !text.empty() && end != nullptr && *end == '\0' && code <= 0xFFFFFFFFul;
    if (wellFormed && reply != nullptr && self->open.load() && self->Serves(static_cast<uint32_t>(code)))
      natsConnection_PublishString(conn, reply, std::to_string(self->procId).c_str());
    natsMsg_Destroy(m);
  }

  // A subscription of an own subject with its receiving thread; `answersHere`
  // for the subject answers to this instance arrive on.
  bool SubscribeInbound(const std::string& subject, const char* queue, bool answersHere) {
    natsSubscription* sub = nullptr;
    natsStatus s = queue != nullptr ? natsConnection_QueueSubscribeSync(&sub, nc, subject.c_str(), queue)
                                    : natsConnection_SubscribeSync(&sub, nc, subject.c_str());
    if (s != NATS_OK) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "cannot subscribe to %s: %s", subject.c_str(), natsStatus_GetText(s));
      return false;
    }
    natsSubscription_SetPendingLimits(sub, -1, -1);
    auto in = std::make_unique<Inbound>();
    in->owner = this;
    in->handler = &Impl::OnNatsMsg;
    in->sub = sub;
    in->answersHere = answersHere;
    in->Start();
    inbounds.push_back(std::move(in));
    return true;
  }

  // Stops the receiving threads of the inbounds taken out of the Impl and
  // releases their subscriptions.
  void StopInbounds(std::vector<std::unique_ptr<Inbound>>& list) {
    for (auto& in : list) in->BeginStop();
    for (auto& in : list) natsSubscription_Unsubscribe(in->sub);
    for (auto& in : list) {
      bool joined = in->Join();
      if (joined) {
        natsSubscription_Destroy(in->sub);
      } else {
        std::lock_guard<std::mutex> lock(retiredMutex);
        retired.push_back(std::move(in));
      }
    }
    list.clear();
  }

  bool Subscribe(const std::string& subject, const char* queue, natsMsgHandler cb) {
    natsSubscription* sub = nullptr;
    natsStatus s = queue != nullptr ? natsConnection_QueueSubscribe(&sub, nc, subject.c_str(), queue, cb, this)
                                    : natsConnection_Subscribe(&sub, nc, subject.c_str(), cb, this);
    if (s != NATS_OK) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "cannot subscribe to %s: %s", subject.c_str(), natsStatus_GetText(s));
      return false;
    }
    natsSubscription_SetPendingLimits(sub, -1, -1);
    subs.push_back(sub);
    return true;
  }

  // Claims handle h (see HandleClaim); true when this process now holds it
  // and answers for it. `contest` false takes the handle as given.
  bool ClaimHandle(uint16_t h, bool contest) {
    auto c = std::make_unique<HandleClaim>();
    c->nonce = ClaimNonce();
    c->held = !contest;
    natsSubscription* sub = nullptr;
    if (natsConnection_Subscribe(&sub, nc, HandleSubject(procId, h).c_str(), &HandleClaim::OnMessage, c.get()) !=
            NATS_OK ||
        natsConnection_FlushTimeout(nc, 3000) != NATS_OK) {
      if (sub != nullptr) natsSubscription_Destroy(sub);
      return false;
    }
    if (contest) {
      bool lost = !AskOtherClaimants(h, *c);
      std::lock_guard<std::mutex> lock(c->mutex);
      if (lost || c->lost) {
        c->lost = true;
      } else {
        c->held = true;
      }
    }
    bool held = !c->lost;
    claims.push_back(std::move(c));
    if (!held) {
      natsSubscription_Unsubscribe(sub);
      natsSubscription_Destroy(sub);
      return false;
    }
    subs.push_back(sub);
    return true;
  }

  // Asks the handle's subject who else holds or claims it; false when a
  // holder or a claimant with a smaller number answered.
  bool AskOtherClaimants(uint16_t h, HandleClaim& c) {
    bool free = true;
    const natsStatus s = GatherAnswers(nc, HandleSubject(procId, h), "claim " + std::to_string(c.nonce), kClaimWindowMs,
                                       [&](const std::string& text) {
                                         if (text == "taken") free = false;
                                         if (text.compare(0, 9, "claiming ") == 0 &&
                                             std::strtoull(text.c_str() + 9, nullptr, 10) <= c.nonce)
                                           free = false;
                                       });
    return s == NATS_OK && free;
  }

  static void OnAsyncError(natsConnection*, natsSubscription* sub, natsStatus err, void*) {
    const char* subject = sub != nullptr ? natsSubscription_GetSubject(sub) : nullptr;
    ZetoHostLog(ZETO_HLOG_WARN, kLog, "NATS: %s%s%s", natsStatus_GetText(err), subject != nullptr ? " on " : "",
                subject != nullptr ? subject : "");
  }

  void Disconnect() {
    current.store(nullptr);
    std::vector<std::unique_ptr<Inbound>> in;
    in.swap(inbounds);
    StopInbounds(in);
    for (auto* sub : subs) {
      natsSubscription_Unsubscribe(sub);
      natsSubscription_Destroy(sub);
    }
    subs.clear();
    if (nc != nullptr) {
      natsConnection_Close(nc);
      natsConnection_Destroy(nc);
      nc = nullptr;
    }
  }
};

ZetoTransport* ZetoTransport::Instance() {
  static ZetoTransport* inst = new ZetoTransport();
  return inst;
}

ZetoTransport::ZetoTransport() : m_impl(new Impl) {}
ZetoTransport::~ZetoTransport() { Close(); }

int ZetoTransport::Open(uint16_t procId, uint16_t handle, const std::string& url, bool localOnly, Receiver receiver) {
  Impl& d = *m_impl;
  std::lock_guard<std::mutex> lock(d.mutex);
  if (d.open.load()) return ZETO_SUCCESS;
  d.procId = procId;
  d.localOnly = localOnly;
  d.receiver = std::make_shared<Receiver>(std::move(receiver));
  if (localOnly) {
    d.handle = handle != 0 ? handle : static_cast<uint16_t>(getpid() % 10000 + 1);
    d.open.store(true);
    return ZETO_SUCCESS;
  }
  natsOptions* opts = nullptr;
  natsStatus s = natsOptions_Create(&opts);
  if (s == NATS_OK &&
      ZetoNatsApplyIdentity(opts, d.clientMode ? ZetoNatsRole::Client : ZetoNatsRole::Server) != ZETO_SUCCESS) {
    natsOptions_Destroy(opts);
    return ZETO_ERR_SEND;
  }
  // One server or the nodes of a cluster; a lost connection is made again,
  // to any node of the list, for as long as the process runs, a try every
  // 200-300 ms (the jitter over TLS is the same).
  if (s == NATS_OK) s = ZetoNatsSetServers(opts, url);
  // Named after the process, as the server's connection list shows it.
  const std::string name = std::string(d.clientMode ? "tolva-client-" : "tolva-") + std::to_string(procId);
  if (s == NATS_OK) s = natsOptions_SetName(opts, name.c_str());
  if (s == NATS_OK) s = natsOptions_SetTimeout(opts, 3000);
  if (s == NATS_OK) s = natsOptions_SetMaxReconnect(opts, -1);
  if (s == NATS_OK) s = natsOptions_SetReconnectWait(opts, 200);
  if (s == NATS_OK) s = natsOptions_SetReconnectJitter(opts, 100, 100);
  // What is sent while away waits for the reconnect up to this much (sends
  // beyond it fail at once); a command's answer waited for meanwhile ends with
  // its time-out.
  if (s == NATS_OK) s = natsOptions_SetReconnectBufSize(opts, kReconnectBuffer);
  // The connection's losses and returns, for the operator: what is sent to
  // this process while it is away does not reach it (a command is not sent
  // again), and a subscription that falls behind drops messages.
  static const ZetoNatsWatchText kWatch = {kLog, "", ": messages to this process meanwhile do not reach it"};
  if (s == NATS_OK) s = ZetoNatsWatch(opts, &kWatch);
  if (s == NATS_OK) s = natsOptions_SetErrorHandler(opts, &Impl::OnAsyncError, &d);
  // Requests and answers are small and latency-bound: write at once instead
  // of waiting for the flusher.
  if (s == NATS_OK) s = natsOptions_SetSendAsap(opts, true);
  if (s == NATS_OK) s = ZetoNatsConnect(&d.nc, opts);
  natsOptions_Destroy(opts);
  if (s == NATS_OK) d.current.store(d.nc);
  const std::string where = ZetoNatsUrlForLog(url);
  if (s != NATS_OK) {
    // A server that did not prove itself got nothing: the handshake comes
    // before the identity and any message.
    const bool unproven = s == NATS_SSL_ERROR || s == NATS_SECURE_CONNECTION_WANTED;
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "cannot connect to %s: %s%s%s%s", where.c_str(), ZetoNatsErrorText(s).c_str(),
                unproven ? " (the server presents no certificate of the certificate authority " : "",
                unproven ? ZetoNatsTrustFile().c_str() : "", unproven ? " for the host named; nothing was sent)" : "");
    d.nc = nullptr;
    return ZETO_ERR_SEND;
  }
  if (d.clientMode) {
    // A client takes a random handle of the client range: nobody else
    // subscribes there, so there is nothing to claim.
    std::mt19937 rng(std::random_device{}() ^ static_cast<unsigned>(getpid()));
    const uint16_t h = static_cast<uint16_t>(
        CProcID::kFirstClientHandle + rng() % (CProcID::kLastClientHandle - CProcID::kFirstClientHandle + 1));
    d.handle = h;
    bool ok = d.SubscribeInbound(ClientSubject(procId, h), nullptr, true) &&
              natsConnection_FlushTimeout(d.nc, 3000) == NATS_OK;
    if (!ok) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "client %u/%u cannot subscribe to its answers on %s", procId, h,
                  where.c_str());
      d.Disconnect();
      return ZETO_ERR_SEND;
    }
    d.open.store(true);
    return ZETO_SUCCESS;
  }
  uint16_t h = handle;
  if (h != 0) {
    if (!d.ClaimHandle(h, false)) {
      d.Disconnect();
      return ZETO_ERR_SEND;
    }
  } else {
    uint16_t start = static_cast<uint16_t>(getpid() % 10000 + 1);
    if (const char* first = std::getenv("TOLVA_HANDLE_START")) {
      long v = std::strtol(first, nullptr, 10);
      if (v >= 1 && v <= 10000) start = static_cast<uint16_t>(v);
    }
    for (int i = 0; i < 64 && h == 0; ++i) {
      uint16_t cand = static_cast<uint16_t>((start - 1 + i) % 10000 + 1);
      if (d.ClaimHandle(cand, true)) h = cand;
    }
    if (h == 0) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "no free handle for process %u", procId);
      d.Disconnect();
      return ZETO_ERR_SEND;
    }
  }
  d.handle = h;
  bool ok = d.SubscribeInbound(PointSubject(procId, h), nullptr, true) &&
            d.SubscribeInbound(QueueSubject(procId), ("q" + std::to_string(procId)).c_str(), false) &&
            d.SubscribeInbound(BcastSubject(procId), nullptr, false) &&
            d.Subscribe(kCodeQuerySubject, nullptr, &Impl::OnCodeQuery);
  if (ok) ok = natsConnection_FlushTimeout(d.nc, 3000) == NATS_OK;
  if (!ok) {
    d.Disconnect();
    return ZETO_ERR_SEND;
  }
  d.open.store(true);
  // Prepared now, so that a process without a usable key says so at start.
  ZETOsm::PrepareMessageSeals();
  ZetoHostLog(ZETO_HLOG_INFO, kLog, "process %u registered as handle %u on %s", procId, h, where.c_str());
  return ZETO_SUCCESS;
}

void ZetoTransport::Close() {
  Impl& d = *m_impl;
  d.open.store(false);
  d.current.store(nullptr);
  // Disconnect outside the lock: NATS delivery threads may be asking for the
  // receiver right now.
  std::vector<natsSubscription*> subs;
  std::vector<std::unique_ptr<Inbound>> inbounds;
  natsConnection* nc = nullptr;
  {
    std::unique_lock<std::shared_mutex> conn(d.connLock);  // waits for sends in progress
    std::lock_guard<std::mutex> lock(d.mutex);
    subs.swap(d.subs);
    inbounds.swap(d.inbounds);
    nc = d.nc;
    d.nc = nullptr;
  }
  // Receiving threads may be running commands that send: they end before the
  // connection goes.
  d.StopInbounds(inbounds);
  FreeReleased();
  for (auto* sub : subs) {
    natsSubscription_Unsubscribe(sub);
    natsSubscription_Destroy(sub);
  }
  if (nc != nullptr) {
    natsConnection_Close(nc);
    natsConnection_Destroy(nc);
  }
  std::lock_guard<std::mutex> lock(d.mutex);
  d.receiver.reset();
}

bool ZetoTransport::HandOverReceiving() {
  Inbound* in = t_receiving;
  return in != nullptr && in->StartCommand();
}

void ZetoTransport::BeforeWait() {
  Inbound* in = t_receiving;
  if (in != nullptr && t_inCommand) in->ReleaseNow();
}

ZetoTransport::WaitRead ZetoTransport::ReceiveWhileWaiting(bool (*arrived)(void*), void* arg, int timeoutMs) {
  Inbound* in = t_receiving;
  if (in == nullptr || !t_inCommand || arrived == nullptr) return WaitRead::kCannot;
  return in->ReadWhileWaiting(arrived, arg, timeoutMs);
}

void ZetoTransport::WakeReadingWaiters() {
  Impl& d = *Instance()->m_impl;
  // A client tool runs no commands on its receiving thread.
  if (!d.open.load() || d.clientMode) return;
  std::shared_lock<std::shared_mutex> conn(d.connLock);
  natsConnection* nc = nullptr;
  uint16_t procId = 0, handle = 0;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    nc = d.nc;
    procId = d.procId;
    handle = d.handle;
  }
  if (nc == nullptr) return;
  SubjectBuf buf;
  natsConnection_Publish(nc, MessageSubject(buf, 'p', procId, handle), kWakeUp, static_cast<int>(sizeof kWakeUp));
}

void ZetoTransport::SetClientMode(bool client) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  if (!m_impl->open.load()) m_impl->clientMode = client;
}
bool ZetoTransport::IsClientMode() const { return m_impl->clientMode; }

bool ZetoTransport::IsOpen() const { return m_impl->open.load(); }
uint16_t ZetoTransport::ProcId() const { return m_impl->procId; }
uint16_t ZetoTransport::Handle() const { return m_impl->handle; }
void* ZetoTransport::NatsConnection() const { return m_impl->nc; }

int ZetoTransport::Send(CmdMSG* msg) {
  if (msg == nullptr) return ZETO_ERR_NULL_MSG;
  Impl& d = *m_impl;
  if (!d.open.load()) {
    delete msg;
    return ZETO_ERR_NOT_INIT;
  }
  if (!msg->LengthsValid()) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "refused message 0x%x: lengths exceed its allocation", msg->m_ulCmdCode);
    delete msg;
    return ZETO_ERR_BAD_MSG;
  }
  if (msg->m_usSrcProcId == 0) msg->m_usSrcProcId = d.procId;
  if (msg->m_usSrcProcId == d.procId && msg->m_usSrcHandle == 0) msg->m_usSrcHandle = d.handle;
  msg->m_ucSrcTmCopy = msg->m_ucSrcTmId;

  bool bcast = (msg->m_ucFlags & ZETO_MSGFLAG_BCAST) != 0;
  bool self = !bcast && msg->m_usDstProcId == d.procId &&
              (msg->m_usDstHandle == d.handle ||
               (!CProcID::IsInstance(msg->m_usDstHandle) && !CProcID::IsClientHandle(msg->m_usDstHandle)));
  std::shared_lock<std::shared_mutex> conn(d.connLock);
  natsConnection* nc = nullptr;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    nc = d.nc;
  }
  if (self || (nc == nullptr && (bcast ? msg->m_usDstProcId == d.procId : false))) {
    conn.unlock();
    auto rcv = d.GetReceiver();
    if (!rcv) {
      delete msg;
      return ZETO_ERR_NOT_INIT;
    }
    (*rcv)(msg);
    return ZETO_SUCCESS;
  }
  if (nc == nullptr) {
    delete msg;
    return ZETO_ERR_NO_ROUTE;
  }
  SubjectBuf buf;
  const char kind = SubjectKind(msg);
  const char* subject = MessageSubject(buf, kind, msg->m_usDstProcId, msg->m_usDstHandle);
  natsStatus s = d.Publish(nc, kind, subject, msg);
  conn.unlock();
  delete msg;
  if (s != NATS_OK) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "publish to %s failed: %s", subject, natsStatus_GetText(s));
    return ZETO_ERR_SEND;
  }
  return ZETO_SUCCESS;
}

void ZetoTransport::SetServedCodeTest(ServedCodeTest test) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  m_impl->codeTest = std::make_shared<ServedCodeTest>(std::move(test));
}

int ZetoTransport::QueryCodeServers(uint32_t code, std::vector<uint16_t>& procs, int windowMs) {
  procs.clear();
  Impl& d = *m_impl;
  if (!d.open.load()) return ZETO_ERR_NOT_INIT;
  std::shared_lock<std::shared_mutex> conn(d.connLock);
  natsConnection* nc = nullptr;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    nc = d.nc;
  }
  if (nc == nullptr) {
    if (d.Serves(code)) procs.push_back(d.procId);
    return ZETO_SUCCESS;
  }
  const natsStatus s = GatherAnswers(nc, kCodeQuerySubject, std::to_string(code), windowMs > 0 ? windowMs : 1,
                                     [&](const std::string& text) {
                                       char* stop = nullptr;
                                       unsigned long proc = std::strtoul(text.c_str(), &stop, 10);
                                       if (text.empty() || stop == nullptr || *stop != '\0' || proc == 0 ||
                                           proc > 0xFFFF)
                                         return;
                                       procs.push_back(static_cast<uint16_t>(proc));
                                     });
  if (s != NATS_OK) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "cannot ask who serves command %u: %s", code, natsStatus_GetText(s));
    return ZETO_ERR_SEND;
  }
  std::sort(procs.begin(), procs.end());
  procs.erase(std::unique(procs.begin(), procs.end()), procs.end());
  return ZETO_SUCCESS;
}
