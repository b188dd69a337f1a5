#include "ReliableEventProxy.h"

#include <nats/nats.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "AsnCodec.h"
#include "AsnType.h"
#include "EventSpool.h"
#include "EventWorkers.h"
#include "NatsLink.h"
#include "ReliableEventHandler.h"
#include "ReliableEventParam.h"
#include "SysConfReader.h"
#include "ZetoHostLog.h"
#include "ZetoNatsIdentity.h"
#include "ZetoProcess.h"

namespace VUDO_util {

namespace {

using namespace std::chrono_literals;
using zeto_events::StatusText;

const char* const kLog = "events";
constexpr int64_t kNanosPerSecond = 1000000000LL;
constexpr int64_t kStreamMaxAge = 7LL * 24 * 3600 * kNanosPerSecond;  // events older than a week are dropped
constexpr int64_t kDuplicateWindow = 120LL * kNanosPerSecond;         // resends within it are stored once
constexpr int kPublishWaitMs = 2000;
// One message per pull. The client library's fetch counts a batch wrongly
// when messages of an earlier pull (one that outlived its wait) are already
// queued on the subscription: it then keeps collecting past the end of its
// array, corrupting the heap. With a batch of one that count cannot go wrong,
// and events are handled one at a time anyway.
constexpr int kFetchBatch = 1;
constexpr int kFetchWaitMs = 400;
constexpr size_t kOutboxLimit = 100000;               // events queued while the server is away
constexpr size_t kOutboxByteLimit = 64u * 1024 * 1024;  // and their bytes
constexpr auto kStopDrainWait = 5s;
constexpr unsigned int kDefaultAckWait = 60;
constexpr long kMaxAsnBody = 1024 * 1024;
constexpr size_t kPostBatch = 512;  // posted events published before their acks are awaited
constexpr size_t kHandledMemory = 4096;  // events of a consumer remembered as handled
constexpr int kAckTries = 3;

std::chrono::milliseconds RedeliveryDelay(uint64_t deliveries) {
  // 100 ms after the first failure, doubling, at most 10 s.
  int64_t ms = 100;
  for (uint64_t i = 1; i < deliveries && ms < 10000; ++i) ms *= 2;
  return std::chrono::milliseconds(std::min<int64_t>(ms, 10000));
}

// The folder of the file-backed send queues: events.queueDir of the
// deployment file (relative paths under APP_ROOT), default var/events.
std::string QueueDir() {
  std::string dir = ZETOcommon::SysConfReader::Instance()->getText("events/queueDir");
  if (dir.empty()) dir = "var/events";
  if (dir[0] != '/') {
    const char* root = std::getenv("APP_ROOT");
    if (root != nullptr && *root != '\0') {
      dir = std::string(root) + (root[std::strlen(root) - 1] == '/' ? "" : "/") + dir;
    }
  }
  return dir;
}

// Copies the cluster keeps of each event stream: events.replicas of the
// deployment file, 1 (one server) unless set; 3 on a cluster of three or
// more nodes survives the loss of one.
int StreamReplicas() {
  const std::string text = ZETOcommon::SysConfReader::Instance()->getText("events/replicas");
  if (text.empty()) return 1;
  const long n = std::strtol(text.c_str(), nullptr, 10);
  if (n < 1 || n > 5) {
    ZetoHostLog(ZETO_HLOG_WARN, kLog, "events.replicas %s is not 1 to 5: 1 copy", text.c_str());
    return 1;
  }
  return static_cast<int>(n);
}

bool ValidDbName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// One handler of one event id in this process.
struct HandlerEntry {
  ReliableEventHandler* handler = nullptr;
  unsigned int taskMgr = 0;
  bool removed = false;           // guarded by the proxy mutex
  int running = 0;                // deliveries now inside the handler
  std::thread::id runner;         // the thread of the last delivery that started
};

// The process's consumer of one event id: a fetch thread that hands every
// event to the handlers of the id and answers the server.
struct Subscription {
  unsigned long eventId = 0;
  std::vector<std::shared_ptr<HandlerEntry>> handlers;  // guarded by the proxy mutex
  std::atomic<bool> active{true};
  std::atomic<bool> finished{false};
  std::thread fetcher;
  // The events this process handled lately, by message id (its fetch
  // thread's own): an event handed out again because its acknowledgement
  // was lost (the node failed in between; a node that restarts may count it
  // as a first delivery) is acknowledged again and not handled a second time.
  std::set<std::string> handled;
  std::deque<std::string> handledOrder;
};

struct Outgoing {
  unsigned long eventId;
  std::string body;
  std::string msgId;
};

// A posted event on its way to the server.
struct Posted {
  Outgoing out;
  std::shared_ptr<ReliableEventPending::State> state;
};

// Results of the handler jobs of one delivery.
struct DeliveryState {
  std::mutex mutex;
  std::condition_variable cv;
  int pending = 0;
  int result = 0;
};

}  // namespace

struct ReliableEventPending::State {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  int result = RELIABLE_EVENT_ERR_NOT_INIT;

  void Resolve(int rc) {
    std::lock_guard<std::mutex> lock(mutex);
    result = rc;
    done = true;
    cv.notify_all();
  }
};

ReliableEventPending::ReliableEventPending(int result) : m_state(std::make_shared<State>()) {
  m_state->Resolve(result);
}

int ReliableEventPending::Wait() const {
  if (!m_state) return RELIABLE_EVENT_ERR_NOT_INIT;
  std::unique_lock<std::mutex> lock(m_state->mutex);
  m_state->cv.wait(lock, [this] { return m_state->done; });
  return m_state->result;
}

bool ReliableEventPending::Done() const {
  if (!m_state) return true;
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->done;
}

class ReliableEventProxyImpl {
 public:
  int Init(const std::string& db, const ReliableEventOption& option, ReliableEventHandler* handler,
           unsigned int moduleId);
  int Setting(unsigned int seconds);
  int Send(unsigned long eventId, const void* body, size_t length);
  ReliableEventPending Post(unsigned long eventId, const void* body, size_t length);
  // Post in the place of a ticket taken before.
  ReliableEventPending PostInTurn(uint64_t ticket, unsigned long eventId, const void* body, size_t length);
  // The order of the hand-overs: every send, post and reserved place takes a
  // ticket, and the events are handed over in ticket order.
  uint64_t TakeTicket();
  void WaitTurn(uint64_t ticket);
  void EndTurn();                // by the ticket's owner, in its turn
  void GiveUp(uint64_t ticket);  // a reserved place left unfilled, at any time
  int Subscribe(ReliableEventHandler* handler, unsigned long eventId, unsigned int taskMgr);
  int Unsubscribe(ReliableEventHandler* handler, unsigned long eventId, bool allIds);
  int Stop();

  // The database of a successful init; empty before and after stop.
  std::string InitedDb();
  bool SendOnly();
  bool HasSubscriptions();
  struct Held {
    ReliableEventHandler* handler;
    unsigned long eventId;
    unsigned int taskMgr;
  };
  // Hands the subscriptions over (and forgets them); only while not inited.
  std::vector<Held> TakeSubscriptions();

 private:
  std::string Subject(unsigned long eventId) const { return m_subjectPrefix + "." + std::to_string(eventId); }
  // A durable consumer belongs to the process number (its stream is the
  // database's): a restarted process takes another handle and resumes it;
  // instances of one number share it. A live-only consumer is the instance's.
  std::string ConsumerName(unsigned long eventId) const {
    if (m_option.m_bDurable) return "P" + std::to_string(ZetoGetProcId()) + "_E" + std::to_string(eventId);
    return zeto_events::ProcessTag() + "_E" + std::to_string(eventId) + m_consumerSuffix;
  }
  // Callers hold m_conn (shared or unique), or are threads that stop joins
  // before it closes the connection.
  int EnsureStream();
  int EnsureConsumer(unsigned long eventId);
  natsStatus Publish(const Outgoing& out, jsErrCode* jerr);
  // While the connection is being made again every publish and pull fails
  // at once (the connection keeps nothing for after the reconnect).
  bool ServerAway() const {
    return m_nc != nullptr && natsConnection_Status(m_nc) != NATS_CONN_STATUS_CONNECTED;
  }
  // Why a publish failed, for the log: while away, not the library's buffer
  // error.
  std::string FailureText(natsStatus s, jsErrCode jerr = static_cast<jsErrCode>(0)) const {
    return ServerAway() ? "server unreachable" : StatusText(s, jerr);
  }
  int Enqueue(Outgoing&& out);  // with m_outMutex held
  void OpenSpool(bool create);  // with m_outMutex held
  void StartFetcher(const std::shared_ptr<Subscription>& sub);  // with m_mutex held
  void RunFetcher(std::shared_ptr<Subscription> sub);
  void Deliver(const std::shared_ptr<Subscription>& sub, natsMsg* msg);
  void Acknowledge(const std::shared_ptr<Subscription>& sub, natsMsg* msg, uint64_t serial);
  void RunHandler(const std::shared_ptr<HandlerEntry>& entry, unsigned long eventId, const std::string& body,
                  uint64_t serial, uint64_t deliveries, const std::shared_ptr<DeliveryState>& state);
  void RunFlusher();
  // Checks an event to send and gives it its message id; a refusal in rc.
  bool Prepare(unsigned long eventId, const void* body, size_t length, Outgoing& out, int& rc);
  // With m_outMutex held: queues the event behind those waiting for the
  // server (rc the queue's answer), or hands it to the poster (its state).
  // onlyBehindPosts: only when posted events are on their way; otherwise
  // null, rc 0 and the event left to the caller.
  std::shared_ptr<ReliableEventPending::State> Hand(Outgoing& out, bool onlyBehindPosts, int& rc);
  void RunPoster();
  // Publishes a batch without waiting between the events, then waits for the
  // server's answers; the events it did not take are queued. Their results.
  std::vector<int> PublishBatch(std::vector<Posted>& batch);
  static void OnAsyncError(jsCtx* js, jsPubAckErr* pae, void* closure);
  bool WaitStopOr(const std::shared_ptr<Subscription>& sub, std::chrono::milliseconds d);
  void ReapRetired();  // with m_mutex held

  // Serialises init and stop.
  std::mutex m_lifeMutex;
  // Guards the handler lists, the subscriptions and the settings.
  std::mutex m_mutex;
  std::condition_variable m_cv;  // handler runs ending; stop
  std::string m_db;
  std::string m_stream;
  std::string m_subjectPrefix;
  std::string m_consumerSuffix;
  ReliableEventOption m_option{false, true};
  unsigned int m_moduleId = 0;
  unsigned int m_ackWait = kDefaultAckWait;
  bool m_inited = false;
  std::atomic<bool> m_stopping{false};
  std::map<unsigned long, std::shared_ptr<Subscription>> m_subs;
  std::vector<std::shared_ptr<Subscription>> m_retired;

  // Held shared while the connection is used, unique to open or close it.
  std::shared_mutex m_conn;
  natsConnection* m_nc = nullptr;
  jsCtx* m_js = nullptr;

  std::mutex m_outMutex;
  std::condition_variable m_outCv;
  std::deque<Outgoing> m_outbox;  // mirrors m_spool when it is open
  size_t m_outboxBytes = 0;
  zeto_events::EventSpool m_spool;
  bool m_spoolFailed = false;  // memory only until the next init
  bool m_flusherStop = false;
  std::thread m_flusher;
  std::atomic<uint64_t> m_msgSeq{0};
  std::string m_msgIdPrefix;

  // Posted events: published in order by the poster thread on a context of
  // their own, acknowledged a batch at a time.
  jsCtx* m_jsAsync = nullptr;
  std::mutex m_postMutex;  // taken after m_outMutex when both are held
  std::condition_variable m_postCv;
  std::deque<Posted> m_posted;
  size_t m_postBusy = 0;  // posted and not resolved
  bool m_posterStop = true;
  std::thread m_poster;
  std::mutex m_flightMutex;
  std::set<std::string> m_flight;        // message ids of the batch being published
  std::set<std::string> m_flightFailed;  // of those, the ones the server refused
  bool m_flightStreamLost = false;

  std::mutex m_orderMutex;
  std::condition_variable m_orderCv;
  uint64_t m_orderNext = 0;             // the next ticket
  uint64_t m_orderTurn = 0;             // the ticket whose hand-over may run
  std::set<uint64_t> m_orderGivenUp;    // places given up before their turn
};

namespace {

// A ticket's turn, from the wait to its end (also on an early return).
class Turn {
 public:
  Turn(ReliableEventProxyImpl& impl, uint64_t ticket) : m_impl(&impl) { impl.WaitTurn(ticket); }
  ~Turn() { End(); }
  void End() {
    if (m_impl != nullptr) m_impl->EndTurn();
    m_impl = nullptr;
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

 private:
  ReliableEventProxyImpl* m_impl;
};

}  // namespace

uint64_t ReliableEventProxyImpl::TakeTicket() {
  std::lock_guard<std::mutex> lock(m_orderMutex);
  return m_orderNext++;
}

void ReliableEventProxyImpl::WaitTurn(uint64_t ticket) {
  std::unique_lock<std::mutex> lock(m_orderMutex);
  m_orderCv.wait(lock, [&] { return m_orderTurn == ticket; });
}

void ReliableEventProxyImpl::EndTurn() {
  std::lock_guard<std::mutex> lock(m_orderMutex);
  ++m_orderTurn;
  while (m_orderGivenUp.erase(m_orderTurn) != 0) ++m_orderTurn;
  m_orderCv.notify_all();
}

void ReliableEventProxyImpl::GiveUp(uint64_t ticket) {
  {
    std::lock_guard<std::mutex> lock(m_orderMutex);
    if (m_orderTurn != ticket) {
      m_orderGivenUp.insert(ticket);
      return;
    }
  }
  EndTurn();
}

int ReliableEventProxyImpl::Init(const std::string& db, const ReliableEventOption& option,
                                 ReliableEventHandler* handler, unsigned int moduleId) {
  if (!ValidDbName(db)) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "init: invalid database name \"%s\"", db.c_str());
    return RELIABLE_EVENT_ERR_PARAM;
  }
  if (handler != nullptr) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "init(%s): a default handler is not supported", db.c_str());
    return RELIABLE_EVENT_ERR_PARAM;
  }
  std::lock_guard<std::mutex> life(m_lifeMutex);
  {
    // Modules call init again on first use while events are being
    // delivered: answer without touching the connection.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_inited) {
      if (m_db == db) return RELIABLE_EVENT_OK;
      // A module asking for another database than the process's boot
      // library chose: the caller gets the code; nothing is wrong with events.
      ZetoHostLog(ZETO_HLOG_INFO, kLog,
                  "init(%s): the process's events are on %s (events of %s reach subscriptions naming it)", db.c_str(),
                  m_db.c_str(), db.c_str());
      return RELIABLE_EVENT_ERR_OTHER_DB;
    }
  }
  std::unique_lock<std::shared_mutex> conn(m_conn);
  std::string url = ZETOcommon::SysConfReader::Instance()->getNatsUrl();
  natsConnection* nc = nullptr;
  // Events published while the server is away are queued here, in order.
  natsStatus s = zeto_events::Connect(url, "tolva-events-" + zeto_events::ProcessTag(), &nc, true, false);
  if (s != NATS_OK) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "init(%s): cannot connect to %s: %s", db.c_str(),
                zeto_events::UrlForLog(url).c_str(), ZetoNatsErrorText(s).c_str());
    return RELIABLE_EVENT_ERR_CONNECT;
  }
  jsOptions jsOpts;
  jsOptions_Init(&jsOpts);
  jsOpts.Wait = 5000;
  jsCtx* js = nullptr;
  s = natsConnection_JetStream(&js, nc, &jsOpts);
  if (s != NATS_OK) {
    natsConnection_Destroy(nc);
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "init(%s): no JetStream context: %s", db.c_str(), StatusText(s).c_str());
    return RELIABLE_EVENT_ERR_CONNECT;
  }
  jsOptions asyncOpts;
  jsOptions_Init(&asyncOpts);
  asyncOpts.Wait = 5000;
  asyncOpts.PublishAsync.MaxPending = static_cast<int64_t>(2 * kPostBatch);
  asyncOpts.PublishAsync.ErrHandler = &ReliableEventProxyImpl::OnAsyncError;
  asyncOpts.PublishAsync.ErrHandlerClosure = this;
  jsCtx* jsAsync = nullptr;
  s = natsConnection_JetStream(&jsAsync, nc, &asyncOpts);
  if (s != NATS_OK) {
    jsCtx_Destroy(js);
    natsConnection_Destroy(nc);
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "init(%s): no JetStream context: %s", db.c_str(), StatusText(s).c_str());
    return RELIABLE_EVENT_ERR_CONNECT;
  }
  m_nc = nc;
  m_js = js;
  m_jsAsync = jsAsync;
  m_db = db;
  m_stream = "TOLVA_EVENTS_" + db;
  m_subjectPrefix = "tolva.events." + db;
  m_option = option;
  m_moduleId = moduleId;
  m_consumerSuffix =
      option.m_bDurable ? std::string() : "_" + std::to_string(getpid()) + "_" + std::to_string(time(nullptr));
  m_msgIdPrefix = zeto_events::ProcessTag() + "-" + std::to_string(getpid()) + "-" +
                  std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) + "-";
  int rc = EnsureStream();
  if (rc != RELIABLE_EVENT_OK) {
    jsCtx_Destroy(m_jsAsync);
    jsCtx_Destroy(m_js);
    natsConnection_Destroy(m_nc);
    m_jsAsync = nullptr;
    m_js = nullptr;
    m_nc = nullptr;
    return rc;
  }
  {
    std::lock_guard<std::mutex> lock(m_outMutex);
    m_flusherStop = false;
    m_spoolFailed = false;
    OpenSpool(false);
  }
  m_flusher = std::thread([this] { RunFlusher(); });
  {
    std::lock_guard<std::mutex> lock(m_postMutex);
    m_posterStop = false;
  }
  m_poster = std::thread([this] { RunPoster(); });
  std::vector<unsigned long> ids;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inited = true;
    m_stopping = false;
    for (auto& kv : m_subs) ids.push_back(kv.first);
  }
  // Subscriptions made before init: their consumers exist before init returns.
  for (unsigned long id : ids) {
    if (!m_option.m_bSendOnly) EnsureConsumer(id);
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& kv : m_subs) {
      if (m_option.m_bSendOnly) {
        ZetoHostLog(ZETO_HLOG_WARN, kLog, "init(%s): send-only, subscription to 0x%lx not served", db.c_str(),
                    kv.first);
        continue;
      }
      StartFetcher(kv.second);
    }
  }
  if (ZetoGetProcId() == 0) {
    ZetoHostLog(ZETO_HLOG_WARN, kLog,
                "init(%s): process not registered yet; its subscriptions share one consumer with every other "
                "unregistered process",
                db.c_str());
  }
  ZetoHostLog(ZETO_HLOG_INFO, kLog, "reliable events of %s on %s as %s", db.c_str(),
              zeto_events::UrlForLog(url).c_str(), zeto_events::ProcessTag().c_str());
  return RELIABLE_EVENT_OK;
}

int ReliableEventProxyImpl::EnsureStream() {
  const int replicas = StreamReplicas();
  jsStreamInfo* si = nullptr;
  jsErrCode jerr = static_cast<jsErrCode>(0);
  natsStatus s = js_GetStreamInfo(&si, m_js, m_stream.c_str(), nullptr, &jerr);
  if (s == NATS_OK) {
    // A stream made before the deployment named another count of copies is
    // set to it (the cluster copies what it holds).
    if (si->Config != nullptr && si->Config->Replicas != replicas) {
      const int before = static_cast<int>(si->Config->Replicas);
      si->Config->Replicas = replicas;
      jsStreamInfo* updated = nullptr;
      jerr = static_cast<jsErrCode>(0);
      s = js_UpdateStream(&updated, m_js, si->Config, nullptr, &jerr);
      if (s == NATS_OK) {
        jsStreamInfo_Destroy(updated);
        ZetoHostLog(ZETO_HLOG_INFO, kLog, "stream %s: %d copies instead of %d", m_stream.c_str(), replicas, before);
      } else {
        ZetoHostLog(ZETO_HLOG_WARN, kLog, "stream %s keeps %d copies (events.replicas is %d): %s", m_stream.c_str(),
                    before, replicas, StatusText(s, jerr).c_str());
      }
    }
    jsStreamInfo_Destroy(si);
    return RELIABLE_EVENT_OK;
  }
  if (s != NATS_NOT_FOUND && jerr != JSStreamNotFoundErr) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "stream %s cannot be read: %s", m_stream.c_str(), StatusText(s, jerr).c_str());
    return RELIABLE_EVENT_ERR_STREAM;
  }
  std::string subjects = m_subjectPrefix + ".>";
  const char* subjectList[1] = {subjects.c_str()};
  jsStreamConfig cfg;
  jsStreamConfig_Init(&cfg);
  cfg.Name = m_stream.c_str();
  cfg.Subjects = subjectList;
  cfg.SubjectsLen = 1;
  cfg.Storage = js_FileStorage;
  cfg.Retention = js_LimitsPolicy;
  cfg.Discard = js_DiscardOld;
  cfg.MaxAge = kStreamMaxAge;
  cfg.Duplicates = kDuplicateWindow;
  cfg.Replicas = replicas;
  jerr = static_cast<jsErrCode>(0);
  s = js_AddStream(&si, m_js, &cfg, nullptr, &jerr);
  if (s == NATS_OK) {
    jsStreamInfo_Destroy(si);
    ZetoHostLog(ZETO_HLOG_INFO, kLog, "stream %s created (%d %s)", m_stream.c_str(), replicas,
                replicas == 1 ? "copy" : "copies");
    return RELIABLE_EVENT_OK;
  }
  if (jerr == JSStreamNameExistErr) return RELIABLE_EVENT_OK;  // another process was quicker
  ZetoHostLog(ZETO_HLOG_ERROR, kLog, "stream %s cannot be created: %s", m_stream.c_str(), StatusText(s, jerr).c_str());
  return RELIABLE_EVENT_ERR_STREAM;
}

int ReliableEventProxyImpl::EnsureConsumer(unsigned long eventId) {
  if (m_js == nullptr) return RELIABLE_EVENT_ERR_NOT_INIT;
  unsigned int ackWait;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ackWait = m_ackWait;
  }
  std::string name = ConsumerName(eventId);
  std::string subject = Subject(eventId);
  jsConsumerConfig cfg;
  jsConsumerConfig_Init(&cfg);
  if (m_option.m_bDurable) {
    cfg.Durable = name.c_str();
  } else {
    cfg.Name = name.c_str();
    cfg.InactiveThreshold = 30 * kNanosPerSecond;
  }
  cfg.DeliverPolicy = js_DeliverNew;
  cfg.AckPolicy = js_AckExplicit;
  cfg.AckWait = static_cast<int64_t>(ackWait) * kNanosPerSecond;
  cfg.MaxDeliver = -1;  // an event is never given up
  cfg.FilterSubject = subject.c_str();
  cfg.MaxAckPending = 256;

  jsConsumerInfo* ci = nullptr;
  jsErrCode jerr = static_cast<jsErrCode>(0);
  natsStatus s = js_GetConsumerInfo(&ci, m_js, m_stream.c_str(), name.c_str(), nullptr, &jerr);
  if (s == NATS_OK) {
    bool same = ci->Config != nullptr && ci->Config->AckWait == cfg.AckWait;
    jsConsumerInfo_Destroy(ci);
    if (same) return RELIABLE_EVENT_OK;
    jerr = static_cast<jsErrCode>(0);
    s = js_UpdateConsumer(&ci, m_js, m_stream.c_str(), &cfg, nullptr, &jerr);
  } else if (s == NATS_NOT_FOUND || jerr == JSConsumerNotFoundErr) {
    jerr = static_cast<jsErrCode>(0);
    s = js_AddConsumer(&ci, m_js, m_stream.c_str(), &cfg, nullptr, &jerr);
    if (s == NATS_NOT_FOUND || jerr == JSStreamNotFoundErr) {
      // The server lost its store: set the stream up again.
      if (EnsureStream() == RELIABLE_EVENT_OK) {
        jerr = static_cast<jsErrCode>(0);
        s = js_AddConsumer(&ci, m_js, m_stream.c_str(), &cfg, nullptr, &jerr);
      }
    }
  }
  if (s == NATS_OK) {
    jsConsumerInfo_Destroy(ci);
    return RELIABLE_EVENT_OK;
  }
  ZetoHostLog(ZETO_HLOG_ERROR, kLog, "consumer %s of %s cannot be set up: %s", name.c_str(), m_stream.c_str(),
              StatusText(s, jerr).c_str());
  return RELIABLE_EVENT_ERR_CONSUMER;
}

int ReliableEventProxyImpl::Setting(unsigned int seconds) {
  if (seconds < 1 || seconds > 86400) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "setting: %u seconds is out of range", seconds);
    return RELIABLE_EVENT_ERR_PARAM;
  }
  std::vector<unsigned long> ids;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ackWait = seconds;
    if (!m_inited || m_option.m_bSendOnly) return RELIABLE_EVENT_OK;
    for (auto& kv : m_subs) ids.push_back(kv.first);
  }
  int rc = RELIABLE_EVENT_OK;
  std::shared_lock<std::shared_mutex> conn(m_conn);
  for (unsigned long id : ids) {
    int r = EnsureConsumer(id);
    if (r != RELIABLE_EVENT_OK) rc = r;
  }
  return rc;
}

natsStatus ReliableEventProxyImpl::Publish(const Outgoing& out, jsErrCode* jerr) {
  jsPubOptions po;
  jsPubOptions_Init(&po);
  po.MsgId = out.msgId.c_str();
  po.ExpectStream = m_stream.c_str();
  po.MaxWait = kPublishWaitMs;
  jsPubAck* ack = nullptr;
  *jerr = static_cast<jsErrCode>(0);
  std::string subject = Subject(out.eventId);
  natsStatus s = js_Publish(&ack, m_js, subject.c_str(), out.body.data(), static_cast<int>(out.body.size()), &po, jerr);
  if (ack != nullptr) jsPubAck_Destroy(ack);
  return s;
}

bool ReliableEventProxyImpl::Prepare(unsigned long eventId, const void* body, size_t length, Outgoing& out,
                                     int& rc) {
  if (body == nullptr && length > 0) {
    rc = RELIABLE_EVENT_ERR_PARAM;
    return false;
  }
  if (m_js == nullptr) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "Send 0x%lx: not initialised", eventId);
    rc = RELIABLE_EVENT_ERR_NOT_INIT;
    return false;
  }
  int64_t maxPayload = natsConnection_GetMaxPayload(m_nc);
  if (length > static_cast<size_t>(std::max<int64_t>(maxPayload, 0))) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "Send 0x%lx: body of %zu bytes exceeds the limit of %lld", eventId, length,
                static_cast<long long>(maxPayload));
    rc = RELIABLE_EVENT_ERR_PARAM;
    return false;
  }
  out = Outgoing{eventId, std::string(static_cast<const char*>(body), length),
                 m_msgIdPrefix + std::to_string(++m_msgSeq)};
  return true;
}

std::shared_ptr<ReliableEventPending::State> ReliableEventProxyImpl::Hand(Outgoing& out, bool onlyBehindPosts,
                                                                          int& rc) {
  rc = RELIABLE_EVENT_OK;
  // Keep the order behind what waits already.
  if (!m_outbox.empty()) {
    rc = Enqueue(std::move(out));
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(m_postMutex);
  if (onlyBehindPosts && (m_postBusy == 0 || m_posterStop)) return nullptr;
  if (m_posterStop) {  // stopping: the flusher or the queue file takes it
    rc = Enqueue(std::move(out));
    return nullptr;
  }
  auto state = std::make_shared<ReliableEventPending::State>();
  m_posted.push_back(Posted{std::move(out), state});
  ++m_postBusy;
  m_postCv.notify_one();
  return state;
}

ReliableEventPending ReliableEventProxyImpl::Post(unsigned long eventId, const void* body, size_t length) {
  return PostInTurn(TakeTicket(), eventId, body, length);
}

ReliableEventPending ReliableEventProxyImpl::PostInTurn(uint64_t ticket, unsigned long eventId, const void* body,
                                                        size_t length) {
  // The turn before the connection: stop takes the connection without
  // waiting for turns.
  Turn turn(*this, ticket);
  std::shared_lock<std::shared_mutex> conn(m_conn);
  Outgoing out;
  int rc = RELIABLE_EVENT_OK;
  if (!Prepare(eventId, body, length, out, rc)) return ReliableEventPending(rc);
  std::lock_guard<std::mutex> lock(m_outMutex);
  std::shared_ptr<ReliableEventPending::State> state = Hand(out, false, rc);
  return state ? ReliableEventPending(std::move(state)) : ReliableEventPending(rc);
}

int ReliableEventProxyImpl::Send(unsigned long eventId, const void* body, size_t length) {
  Turn turn(*this, TakeTicket());
  std::shared_lock<std::shared_mutex> conn(m_conn);
  Outgoing out;
  int rc = RELIABLE_EVENT_OK;
  if (!Prepare(eventId, body, length, out, rc)) return rc;
  std::shared_ptr<ReliableEventPending::State> state;
  {
    std::lock_guard<std::mutex> lock(m_outMutex);
    // Behind what waits for the server, or posted events still on their way
    // (through the poster too).
    state = Hand(out, true, rc);
    if (!state && rc != RELIABLE_EVENT_OK) return rc;  // queued, or refused
  }
  turn.End();
  if (state) return ReliableEventPending(std::move(state)).Wait();
  jsErrCode jerr;
  natsStatus s = Publish(out, &jerr);
  if (s == NATS_NO_RESPONDERS || jerr == JSStreamNotFoundErr) {
    if (EnsureStream() == RELIABLE_EVENT_OK) s = Publish(out, &jerr);
  }
  if (s == NATS_OK) return RELIABLE_EVENT_OK;
  ZetoHostLog(ZETO_HLOG_WARN, kLog, "Send 0x%lx: %s; queued until the server takes it", eventId,
              FailureText(s, jerr).c_str());
  std::lock_guard<std::mutex> lock(m_outMutex);
  return Enqueue(std::move(out));
}

int ReliableEventProxyImpl::Enqueue(Outgoing&& out) {
  OpenSpool(true);
  if (m_outbox.size() >= kOutboxLimit || m_outboxBytes + out.body.size() > kOutboxByteLimit) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "Send 0x%lx: server unreachable and %zu events (%zu bytes) queued; refused",
                out.eventId, m_outbox.size(), m_outboxBytes);
    return RELIABLE_EVENT_ERR_QUEUE_FULL;
  }
  if (m_spool.IsOpen() && !m_spool.Append({out.eventId, out.msgId, out.body})) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog,
                "Send 0x%lx: server unreachable and the queue file %s cannot be written; refused",
                out.eventId, m_spool.Path().c_str());
    return RELIABLE_EVENT_ERR_QUEUE_FULL;
  }
  m_outboxBytes += out.body.size();
  m_outbox.push_back(std::move(out));
  m_outCv.notify_all();
  return RELIABLE_EVENT_QUEUED;
}

// The queue file is opened at init when there is one (events of an earlier
// run), else made when the first event has to wait.
void ReliableEventProxyImpl::OpenSpool(bool create) {
  if (m_spool.IsOpen() || m_spoolFailed) return;
  const std::string base = QueueDir() + "/" + m_db + "." + zeto_events::ProcessTag();
  const std::string own = base + ".queue";
  if (!create && ::access(own.c_str(), F_OK) != 0) return;
  std::vector<zeto_events::SpoolRecord> pending;
  std::string error;
  // A live process of the same identity holds the file: this one queues in
  // a file of its own.
  if (!m_spool.Open(own, pending, error) &&
      !m_spool.Open(base + "." + std::to_string(getpid()) + ".queue", pending, error)) {
    ZetoHostLog(ZETO_HLOG_WARN, kLog, "%s: %s; events waiting for the server are kept in memory only",
                m_db.c_str(), error.c_str());
    m_spoolFailed = true;
    return;
  }
  if (pending.empty()) return;
  ZetoHostLog(ZETO_HLOG_INFO, kLog, "%s: %zu event(s) queued by an earlier run found in %s; storing them",
              m_db.c_str(), pending.size(), m_spool.Path().c_str());
  for (auto& r : pending) {
    m_outboxBytes += r.body.size();
    m_outbox.push_back(Outgoing{r.eventId, std::move(r.body), std::move(r.msgId)});
  }
}

// The connection stays while the poster runs: stop joins it first.
void ReliableEventProxyImpl::RunPoster() {
  for (;;) {
    std::vector<Posted> batch;
    {
      std::unique_lock<std::mutex> lock(m_postMutex);
      m_postCv.wait(lock, [this] { return m_posterStop || !m_posted.empty(); });
      if (m_posted.empty()) return;  // stop with nothing left
      while (!m_posted.empty() && batch.size() < kPostBatch) {
        batch.push_back(std::move(m_posted.front()));
        m_posted.pop_front();
      }
    }
    std::vector<int> results = PublishBatch(batch);
    {
      std::lock_guard<std::mutex> lock(m_postMutex);
      m_postBusy -= batch.size();
    }
    for (size_t i = 0; i < batch.size(); ++i) batch[i].state->Resolve(results[i]);
  }
}

std::vector<int> ReliableEventProxyImpl::PublishBatch(std::vector<Posted>& batch) {
  std::vector<int> results(batch.size(), RELIABLE_EVENT_OK);
  std::vector<bool> failed(batch.size(), false);
  bool queueAll;
  {
    std::lock_guard<std::mutex> lock(m_outMutex);
    queueAll = !m_outbox.empty();  // keep the order behind what waits already
  }
  if (!queueAll) {
    {
      std::lock_guard<std::mutex> lock(m_flightMutex);
      m_flight.clear();
      m_flightFailed.clear();
      m_flightStreamLost = false;
      for (const Posted& p : batch) m_flight.insert(p.out.msgId);
    }
    natsStatus first = NATS_OK;
    for (size_t i = 0; i < batch.size(); ++i) {
      const Outgoing& out = batch[i].out;
      natsMsg* msg = nullptr;
      natsStatus s = natsMsg_Create(&msg, Subject(out.eventId).c_str(), nullptr, out.body.data(),
                                    static_cast<int>(out.body.size()));
      if (s == NATS_OK) s = natsMsgHeader_Set(msg, "Nats-Msg-Id", out.msgId.c_str());
      if (s == NATS_OK) s = natsMsgHeader_Set(msg, "Nats-Expected-Stream", m_stream.c_str());
      if (s == NATS_OK) s = js_PublishMsgAsync(m_jsAsync, &msg, nullptr);
      natsMsg_Destroy(msg);  // no effect once the library took it
      if (s != NATS_OK) {
        failed[i] = true;
        if (first == NATS_OK) first = s;
      }
    }
    jsPubOptions wait;
    jsPubOptions_Init(&wait);
    wait.MaxWait = kPublishWaitMs;
    natsStatus s = js_PublishAsyncComplete(m_jsAsync, &wait);
    std::set<std::string> refused;
    if (s != NATS_OK) {
      // Not answered in time: taken back from the library and queued.
      natsMsgList pending;
      if (js_PublishAsyncGetPendingList(&pending, m_jsAsync) == NATS_OK) {
        for (int i = 0; i < pending.Count; ++i) {
          const char* id = nullptr;
          if (natsMsgHeader_Get(pending.Msgs[i], "Nats-Msg-Id", &id) == NATS_OK && id != nullptr) refused.insert(id);
        }
        natsMsgList_Destroy(&pending);
      }
      if (first == NATS_OK) first = s;
    }
    bool streamLost;
    {
      std::lock_guard<std::mutex> lock(m_flightMutex);
      refused.insert(m_flightFailed.begin(), m_flightFailed.end());
      streamLost = m_flightStreamLost;
      m_flight.clear();
      m_flightFailed.clear();
    }
    bool any = false;
    for (size_t i = 0; i < batch.size(); ++i) {
      if (refused.count(batch[i].out.msgId) != 0) failed[i] = true;
      any = any || failed[i];
    }
    // The stream is gone (the server lost its store): set it up again and
    // publish those once more, as Send does.
    if (any && streamLost && EnsureStream() == RELIABLE_EVENT_OK) {
      for (size_t i = 0; i < batch.size(); ++i) {
        jsErrCode jerr;
        if (failed[i] && Publish(batch[i].out, &jerr) == NATS_OK) failed[i] = false;
      }
    }
    if (any && first != NATS_OK)
      ZetoHostLog(ZETO_HLOG_WARN, kLog, "Post: %s; queued until the server takes it", FailureText(first).c_str());
  }
  std::lock_guard<std::mutex> lock(m_outMutex);
  for (size_t i = 0; i < batch.size(); ++i)
    if (queueAll || failed[i]) results[i] = Enqueue(Outgoing(batch[i].out));
  return results;
}

// An event the server refused (or the library gave up): the poster queues
// it; one refused after its batch was answered is queued here.
void ReliableEventProxyImpl::OnAsyncError(jsCtx*, jsPubAckErr* pae, void* closure) {
  auto* self = static_cast<ReliableEventProxyImpl*>(closure);
  const char* id = nullptr;
  if (pae == nullptr || pae->Msg == nullptr || natsMsgHeader_Get(pae->Msg, "Nats-Msg-Id", &id) != NATS_OK ||
      id == nullptr)
    return;
  {
    std::lock_guard<std::mutex> lock(self->m_flightMutex);
    if (self->m_flight.count(id) != 0) {
      self->m_flightFailed.insert(id);
      if (pae->Err == NATS_NO_RESPONDERS || pae->ErrCode == JSStreamNotFoundErr) self->m_flightStreamLost = true;
      return;
    }
  }
  const std::string subject = natsMsg_GetSubject(pae->Msg);
  const unsigned long eventId = std::strtoul(subject.substr(subject.rfind('.') + 1).c_str(), nullptr, 10);
  const int length = natsMsg_GetDataLength(pae->Msg);
  Outgoing out{eventId, std::string(natsMsg_GetData(pae->Msg), static_cast<size_t>(std::max(length, 0))), id};
  ZetoHostLog(ZETO_HLOG_WARN, kLog, "Post 0x%lx: %s after its answer; queued until the server takes it", eventId,
              StatusText(pae->Err, pae->ErrCode).c_str());
  std::lock_guard<std::mutex> lock(self->m_outMutex);
  self->Enqueue(std::move(out));
}

// The connection stays while the flusher runs: stop joins it first.
void ReliableEventProxyImpl::RunFlusher() {
  auto backoff = 100ms;
  for (;;) {
    Outgoing out;
    {
      std::unique_lock<std::mutex> lock(m_outMutex);
      m_outCv.wait(lock, [this] { return m_flusherStop || !m_outbox.empty(); });
      if (m_outbox.empty()) return;  // stop with nothing left
      out = m_outbox.front();
    }
    jsErrCode jerr;
    natsStatus s = Publish(out, &jerr);
    if (s == NATS_NO_RESPONDERS || jerr == JSStreamNotFoundErr) {
      if (EnsureStream() == RELIABLE_EVENT_OK) s = Publish(out, &jerr);
    }
    std::unique_lock<std::mutex> lock(m_outMutex);
    if (s == NATS_OK) {
      m_outboxBytes -= m_outbox.front().body.size();
      m_outbox.pop_front();
      m_spool.TakeFirst();
      backoff = 100ms;
      if (m_outbox.empty()) ZetoHostLog(ZETO_HLOG_INFO, kLog, "queued events of %s stored", m_db.c_str());
      continue;
    }
    if (m_flusherStop) return;  // stop gave up waiting
    m_outCv.wait_for(lock, backoff, [this] { return m_flusherStop; });
    backoff = std::min<std::chrono::milliseconds>(backoff * 2, 2000ms);
  }
}

int ReliableEventProxyImpl::Subscribe(ReliableEventHandler* handler, unsigned long eventId, unsigned int taskMgr) {
  if (handler == nullptr) return RELIABLE_EVENT_ERR_PARAM;
  bool needConsumer = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_inited && m_option.m_bSendOnly) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "subscribe 0x%lx: this process only sends", eventId);
      return RELIABLE_EVENT_ERR_SEND_ONLY;
    }
    ReapRetired();
    std::shared_ptr<Subscription>& sub = m_subs[eventId];
    if (!sub) {
      sub = std::make_shared<Subscription>();
      sub->eventId = eventId;
    }
    for (auto& e : sub->handlers) {
      if (e->handler == handler) return RELIABLE_EVENT_OK;
    }
    auto entry = std::make_shared<HandlerEntry>();
    entry->handler = handler;
    entry->taskMgr = taskMgr;
    sub->handlers.push_back(entry);
    needConsumer = m_inited && !sub->fetcher.joinable();
  }
  if (!needConsumer) return RELIABLE_EVENT_OK;
  // The consumer exists before subscribe returns: every event sent from now
  // on reaches this process.
  int rc;
  {
    std::shared_lock<std::shared_mutex> conn(m_conn);
    rc = EnsureConsumer(eventId);
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_subs.find(eventId);
  if (m_inited && !m_stopping && it != m_subs.end() && !it->second->fetcher.joinable()) {
    StartFetcher(it->second);
  }
  return rc;
}

void ReliableEventProxyImpl::StartFetcher(const std::shared_ptr<Subscription>& sub) {
  if (sub->fetcher.joinable()) return;
  sub->active = true;
  sub->finished = false;
  sub->fetcher = std::thread([this, sub] { RunFetcher(sub); });
}

void ReliableEventProxyImpl::ReapRetired() {
  for (auto it = m_retired.begin(); it != m_retired.end();) {
    if ((*it)->finished) {
      if ((*it)->fetcher.joinable()) (*it)->fetcher.join();
      it = m_retired.erase(it);
    } else {
      ++it;
    }
  }
}

int ReliableEventProxyImpl::Unsubscribe(ReliableEventHandler* handler, unsigned long eventId, bool allIds) {
  if (handler == nullptr) return RELIABLE_EVENT_ERR_PARAM;
  std::vector<std::shared_ptr<HandlerEntry>> removed;
  std::unique_lock<std::mutex> lock(m_mutex);
  for (auto it = m_subs.begin(); it != m_subs.end();) {
    std::shared_ptr<Subscription> sub = it->second;
    if (!allIds && it->first != eventId) {
      ++it;
      continue;
    }
    auto& hs = sub->handlers;
    for (auto e = hs.begin(); e != hs.end();) {
      if ((*e)->handler == handler) {
        (*e)->removed = true;
        removed.push_back(*e);
        e = hs.erase(e);
      } else {
        ++e;
      }
    }
    if (hs.empty()) {
      // Nobody left for the id: its fetch thread ends by itself (it may be
      // the thread waiting for this very call) and is joined later.
      sub->active = false;
      if (sub->fetcher.joinable()) m_retired.push_back(sub);
      it = m_subs.erase(it);
    } else {
      ++it;
    }
  }
  m_cv.notify_all();
  // A delivery to the handler running on another thread ends first; one on
  // this thread is the caller itself.
  std::thread::id self = std::this_thread::get_id();
  for (auto& e : removed) {
    m_cv.wait(lock, [&] { return e->running == 0 || (e->running == 1 && e->runner == self); });
  }
  return RELIABLE_EVENT_OK;
}

bool ReliableEventProxyImpl::WaitStopOr(const std::shared_ptr<Subscription>& sub, std::chrono::milliseconds d) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_cv.wait_for(lock, d, [&] { return m_stopping || !sub->active; });
}

void ReliableEventProxyImpl::RunFetcher(std::shared_ptr<Subscription> sub) {
  std::shared_lock<std::shared_mutex> conn(m_conn);
  natsSubscription* ns = nullptr;
  std::string name = ConsumerName(sub->eventId);
  std::string subject = Subject(sub->eventId);
  int failures = 0;
  auto backoff = 100ms;
  while (!m_stopping && sub->active) {
    if (ns == nullptr) {
      int rc = EnsureConsumer(sub->eventId);
      if (rc == RELIABLE_EVENT_OK) {
        jsSubOptions so;
        jsSubOptions_Init(&so);
        so.Stream = m_stream.c_str();
        so.Consumer = name.c_str();
        so.ManualAck = true;
        jsErrCode jerr = static_cast<jsErrCode>(0);
        natsStatus s = js_PullSubscribe(&ns, m_js, subject.c_str(), nullptr, nullptr, &so, &jerr);
        if (s != NATS_OK) {
          ns = nullptr;
          ZetoHostLog(ZETO_HLOG_WARN, kLog, "consumer %s cannot be bound: %s", name.c_str(),
                      StatusText(s, jerr).c_str());
        }
      }
      if (ns == nullptr) {
        conn.unlock();
        WaitStopOr(sub, backoff);
        conn.lock();
        backoff = std::min<std::chrono::milliseconds>(backoff * 2, 2000ms);
        continue;
      }
      backoff = 100ms;
      failures = 0;
    }
    natsMsgList list{nullptr, 0};
    jsErrCode jerr = static_cast<jsErrCode>(0);
    natsStatus s = natsSubscription_Fetch(&list, ns, kFetchBatch, kFetchWaitMs, &jerr);
    if (s == NATS_TIMEOUT) {
      failures = 0;
      continue;
    }
    if (s != NATS_OK) {
      // Server away: wait for the reconnect. Else the consumer gone with a
      // lost store, or the server not answering: after a few failures in a
      // row, bind again (which sets the consumer up again).
      if (ServerAway()) {
        conn.unlock();
        WaitStopOr(sub, 200ms);
        conn.lock();
        continue;
      }
      if (++failures == 1) {
        ZetoHostLog(ZETO_HLOG_WARN, kLog, "fetch on %s: %s", name.c_str(), StatusText(s, jerr).c_str());
      }
      if (failures >= 5 || jerr == JSConsumerNotFoundErr) {
        natsSubscription_Destroy(ns);
        ns = nullptr;
      }
      conn.unlock();
      WaitStopOr(sub, 200ms);
      conn.lock();
      continue;
    }
    failures = 0;
    for (int i = 0; i < list.Count; ++i) {
      if (m_stopping || !sub->active) {
        natsMsg_Nak(list.Msgs[i], nullptr);  // hand it out again at once
        continue;
      }
      Deliver(sub, list.Msgs[i]);
    }
    natsMsgList_Destroy(&list);
  }
  if (ns != nullptr) natsSubscription_Destroy(ns);
  sub->finished = true;
}

void ReliableEventProxyImpl::Deliver(const std::shared_ptr<Subscription>& sub, natsMsg* msg) {
  uint64_t serial = 0;
  uint64_t deliveries = 1;
  jsMsgMetaData* meta = nullptr;
  if (natsMsg_GetMetaData(&meta, msg) == NATS_OK) {
    serial = meta->Sequence.Stream;
    deliveries = meta->NumDelivered;
    jsMsgMetaData_Destroy(meta);
  }
  // The id the sender stored it under (unique to the event); the serial of
  // a message without one.
  const char* msgId = nullptr;
  const std::string key = natsMsgHeader_Get(msg, "Nats-Msg-Id", &msgId) == NATS_OK && msgId != nullptr
                              ? std::string(msgId)
                              : "#" + std::to_string(serial);
  if (serial != 0 && sub->handled.count(key) != 0) {
    ZetoHostLog(ZETO_HLOG_INFO, kLog,
                "event 0x%lx #%llu came again after its handling (its acknowledgement was lost): acknowledged, not "
                "handled again",
                sub->eventId, static_cast<unsigned long long>(serial));
    Acknowledge(sub, msg, serial);
    return;
  }
  std::string body(natsMsg_GetData(msg) == nullptr ? "" : natsMsg_GetData(msg),
                    static_cast<size_t>(std::max(natsMsg_GetDataLength(msg), 0)));

  auto state = std::make_shared<DeliveryState>();
  std::vector<std::shared_ptr<HandlerEntry>> entries;
  unsigned int moduleId;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    entries = sub->handlers;
    moduleId = m_moduleId;
  }
  if (entries.empty()) state->result = -1;
  for (auto& e : entries) {
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      ++state->pending;
    }
    unsigned long eventId = sub->eventId;
    bool queued = RunEventJob(e->taskMgr != 0 ? e->taskMgr : moduleId, [this, e, eventId, body, serial, deliveries,
                                                                         state] {
      RunHandler(e, eventId, body, serial, deliveries, state);
    });
    if (!queued) {
      ZetoHostLog(ZETO_HLOG_WARN, kLog, "event 0x%lx #%llu: task manager %u took no job; delivered again later",
                  eventId, static_cast<unsigned long long>(serial), e->taskMgr);
      std::lock_guard<std::mutex> lock(state->mutex);
      --state->pending;
      state->result = -1;
    }
  }
  // Wait for the handlers, telling the server meanwhile that the event is
  // being worked on, so that a long handler does not cause a second delivery.
  unsigned int ackWait;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ackWait = m_ackWait;
  }
  auto beat = std::chrono::milliseconds(std::max(500u, ackWait * 1000 / 3));
  int result;
  {
    std::unique_lock<std::mutex> lock(state->mutex);
    while (!state->cv.wait_for(lock, beat, [&] { return state->pending == 0; })) {
      lock.unlock();
      natsMsg_InProgress(msg, nullptr);
      lock.lock();
    }
    result = state->result;
  }
  if (result == 0) {
    if (serial != 0) {
      if (sub->handled.insert(key).second) sub->handledOrder.push_back(key);
      if (sub->handledOrder.size() > kHandledMemory) {
        sub->handled.erase(sub->handledOrder.front());
        sub->handledOrder.pop_front();
      }
    }
    Acknowledge(sub, msg, serial);
  } else {
    auto delay = RedeliveryDelay(deliveries);
    natsMsg_NakWithDelay(msg, static_cast<int64_t>(delay.count()), nullptr);
  }
}

void ReliableEventProxyImpl::Acknowledge(const std::shared_ptr<Subscription>& sub, natsMsg* msg, uint64_t serial) {
  // Tried again while the connection moves to another node; an
  // acknowledgement still lost brings the event again after the ack wait,
  // and it is then acknowledged without being handled again.
  for (int attempt = 1;; ++attempt) {
    jsErrCode jerr = static_cast<jsErrCode>(0);
    const natsStatus s = natsMsg_AckSync(msg, nullptr, &jerr);
    if (s == NATS_OK) return;
    if (attempt == kAckTries || WaitStopOr(sub, 500ms)) {
      ZetoHostLog(ZETO_HLOG_WARN, kLog, "event 0x%lx #%llu: acknowledgement not confirmed: %s", sub->eventId,
                  static_cast<unsigned long long>(serial), StatusText(s, jerr).c_str());
      return;
    }
  }
}

void ReliableEventProxyImpl::RunHandler(const std::shared_ptr<HandlerEntry>& entry, unsigned long eventId,
                                        const std::string& body, uint64_t serial, uint64_t deliveries,
                                        const std::shared_ptr<DeliveryState>& state) {
  int result = -1;
  bool run = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!entry->removed) {
      ++entry->running;
      entry->runner = std::this_thread::get_id();
      run = true;
    }
  }
  if (run) {
    auto* param = new ReliableEventParam(eventId, body, serial, deliveries);
    param->AddRef(1);
    try {
      result = entry->handler->ReceiveEvent(eventId, static_cast<unsigned long>(serial), param);
    } catch (const std::exception& ex) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "handler of event 0x%lx threw: %s", eventId, ex.what());
      result = -1;
    } catch (...) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "handler of event 0x%lx threw", eventId);
      result = -1;
    }
    param->Release(1);
    if (result != 0) {
      ZetoHostLog(ZETO_HLOG_WARN, kLog, "event 0x%lx #%llu (delivery %llu): handler returned %d; delivered again",
                  eventId, static_cast<unsigned long long>(serial), static_cast<unsigned long long>(deliveries),
                  result);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    --entry->running;
    m_cv.notify_all();
  }
  std::lock_guard<std::mutex> lock(state->mutex);
  if (result != 0) state->result = result;
  --state->pending;
  state->cv.notify_all();
}

std::string ReliableEventProxyImpl::InitedDb() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_inited ? m_db : std::string();
}

bool ReliableEventProxyImpl::SendOnly() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_inited && m_option.m_bSendOnly;
}

bool ReliableEventProxyImpl::HasSubscriptions() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return !m_subs.empty();
}

std::vector<ReliableEventProxyImpl::Held> ReliableEventProxyImpl::TakeSubscriptions() {
  std::lock_guard<std::mutex> life(m_lifeMutex);
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<Held> held;
  if (m_inited) return held;
  ReapRetired();
  for (auto& kv : m_subs)
    for (auto& e : kv.second->handlers) held.push_back({e->handler, kv.first, e->taskMgr});
  m_subs.clear();
  return held;
}

int ReliableEventProxyImpl::Stop() {
  std::lock_guard<std::mutex> life(m_lifeMutex);
  std::vector<std::shared_ptr<Subscription>> subs;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_inited) return RELIABLE_EVENT_OK;
    m_stopping = true;
    for (auto& kv : m_subs) subs.push_back(kv.second);
    for (auto& r : m_retired) subs.push_back(r);
    m_retired.clear();
    m_cv.notify_all();
  }
  for (auto& s : subs) {
    if (s->fetcher.joinable()) s->fetcher.join();
  }
  // Posted events get their answers (or wait in the queue) first.
  {
    std::lock_guard<std::mutex> lock(m_postMutex);
    m_posterStop = true;
    m_postCv.notify_all();
  }
  if (m_poster.joinable()) m_poster.join();
  // Let the queue of unsent events drain while the server is reachable.
  {
    std::unique_lock<std::mutex> lock(m_outMutex);
    m_outCv.wait_for(lock, kStopDrainWait, [this] { return m_outbox.empty(); });
    m_flusherStop = true;
    m_outCv.notify_all();
  }
  if (m_flusher.joinable()) m_flusher.join();
  {
    std::lock_guard<std::mutex> lock(m_outMutex);
    if (!m_outbox.empty() && m_spool.IsOpen()) {
      ZetoHostLog(ZETO_HLOG_WARN, kLog, "stop: %zu event(s) of %s kept in %s, stored at the next start",
                  m_outbox.size(), m_db.c_str(), m_spool.Path().c_str());
    } else if (!m_outbox.empty()) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "stop: %zu events of %s could not be stored (server unreachable)",
                  m_outbox.size(), m_db.c_str());
    }
    m_outbox.clear();
    m_outboxBytes = 0;
    m_spool.Close();
  }
  std::unique_lock<std::shared_mutex> conn(m_conn);
  if (!m_option.m_bDurable && m_js != nullptr) {
    // A process that sees only live events leaves nothing behind.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& kv : m_subs) {
      js_DeleteConsumer(m_js, m_stream.c_str(), ConsumerName(kv.first).c_str(), nullptr, nullptr);
    }
  }
  if (m_jsAsync != nullptr) jsCtx_Destroy(m_jsAsync);
  if (m_js != nullptr) jsCtx_Destroy(m_js);
  if (m_nc != nullptr) natsConnection_Destroy(m_nc);
  m_jsAsync = nullptr;
  m_js = nullptr;
  m_nc = nullptr;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_inited = false;
  m_stopping = false;
  ZetoHostLog(ZETO_HLOG_INFO, kLog, "reliable events of %s stopped", m_db.c_str());
  return RELIABLE_EVENT_OK;
}

// ---------------------------------------------------------------------------

namespace {
std::atomic<ReliableEventProxy*> g_proxy{nullptr};
}

ReliableEventProxy* ExistingReliableEventProxy() { return g_proxy.load(); }

ReliableEventProxy* ReliableEventProxy::Instance() {
  static ReliableEventProxy* proxy = [] {
    // Lives until the process ends: handlers may still unsubscribe from
    // destructors of static objects.
    auto* p = new ReliableEventProxy;
    g_proxy.store(p);
    return p;
  }();
  return proxy;
}

// The streams of other databases this process takes events from. Each has
// an implementation of its own (connection, consumers, fetch threads) that
// only receives; it serves as soon as it has a subscription, with or without
// an init of the process's own database. When init names one of them, its
// subscriptions move to the process's own implementation.
namespace {
// Receiving from another database: durable, so that events sent while this
// process is down wait for it.
const ReliableEventOption kReceiveOption{false, true};
constexpr auto kOtherRetry = 2s;
}  // namespace

struct ReliableEventProxy::Others {
  std::mutex mutex;  // taken before any implementation's own locks
  std::map<std::string, std::unique_ptr<ReliableEventProxyImpl>> impls;
  // A stream that could not be opened is tried again every two seconds
  // until it opens or stop.
  std::condition_variable cv;
  bool retrying = false;  // the thread runs
  bool stopped = false;   // stop was called: no retries until init or subscribe
  bool quit = false;      // the proxy goes
  std::thread retry;

  std::vector<ReliableEventProxyImpl*> All() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<ReliableEventProxyImpl*> v;
    for (auto& kv : impls) v.push_back(kv.second.get());
    return v;
  }

  // With `mutex` held.
  void StartRetry() {
    stopped = false;
    if (retrying) return;
    if (retry.joinable()) retry.join();  // a thread that ended by itself
    retrying = true;
    retry = std::thread([this] { RunRetry(); });
  }

  void RunRetry() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      cv.wait_for(lock, kOtherRetry, [this] { return quit || stopped; });
      if (quit || stopped) break;
      bool pending = false;
      for (auto& kv : impls) {
        if (!kv.second->HasSubscriptions() || !kv.second->InitedDb().empty()) continue;
        if (kv.second->Init(kv.first, kReceiveOption, nullptr, 0) == RELIABLE_EVENT_OK) {
          ZetoHostLog(ZETO_HLOG_INFO, kLog, "subscriptions to %s served now", kv.first.c_str());
        } else {
          pending = true;
        }
      }
      if (!pending) break;
    }
    retrying = false;
  }

  // Ends the retries (stop, or the proxy going).
  void EndRetry(bool forever) {
    std::thread t;
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopped = true;
      quit = quit || forever;
      cv.notify_all();
      t.swap(retry);
    }
    if (t.joinable()) t.join();
  }
};

ReliableEventProxy::ReliableEventProxy() : m_impl(new ReliableEventProxyImpl), m_others(new Others) {}

ReliableEventProxy::~ReliableEventProxy() {
  m_others->EndRetry(true);
  for (ReliableEventProxyImpl* o : m_others->All()) o->Stop();
  m_impl->Stop();
  delete m_others;
  delete m_impl;
}

int ReliableEventProxy::init(const std::string& dbName, const ReliableEventOption& option,
                             ReliableEventHandler* handler, unsigned int moduleId) {
  int rc = m_impl->Init(dbName, option, handler, moduleId);
  if (rc != RELIABLE_EVENT_OK) return rc;
  std::lock_guard<std::mutex> lock(m_others->mutex);
  auto it = m_others->impls.find(dbName);
  if (it != m_others->impls.end()) {
    // Its durable consumers keep their place in the stream: the process's own
    // implementation continues from there under the same consumer names.
    it->second->Stop();
    for (const ReliableEventProxyImpl::Held& h : it->second->TakeSubscriptions())
      m_impl->Subscribe(h.handler, h.eventId, h.taskMgr);
  }
  // Streams whose start failed earlier, or that stop ended, serve again.
  for (auto& kv : m_others->impls) {
    if (kv.first == dbName || !kv.second->HasSubscriptions() || !kv.second->InitedDb().empty()) continue;
    if (option.m_bSendOnly) {
      ZetoHostLog(ZETO_HLOG_WARN, kLog, "init(%s): send-only, the subscriptions to %s are not served",
                  dbName.c_str(), kv.first.c_str());
      continue;
    }
    if (kv.second->Init(kv.first, kReceiveOption, nullptr, moduleId) != RELIABLE_EVENT_OK) m_others->StartRetry();
  }
  return RELIABLE_EVENT_OK;
}

int ReliableEventProxy::setting(unsigned int ackWaitSeconds) {
  int rc = m_impl->Setting(ackWaitSeconds);
  for (ReliableEventProxyImpl* o : m_others->All()) {
    int r = o->Setting(ackWaitSeconds);
    if (rc == RELIABLE_EVENT_OK) rc = r;
  }
  return rc;
}

namespace {
// This thread's batch of sends.
struct SendBatch {
  int depth = 0;
  std::deque<ReliableEventPending> unanswered;
  int firstFailure = RELIABLE_EVENT_OK;
  void Note(int rc) {
    if (rc != RELIABLE_EVENT_OK && rc != RELIABLE_EVENT_QUEUED && firstFailure == RELIABLE_EVENT_OK) firstFailure = rc;
  }
};
thread_local SendBatch t_batch;
constexpr size_t kBatchUnanswered = 1024;
}  // namespace

void ReliableEventProxy::BeginBatch() { ++t_batch.depth; }

int ReliableEventProxy::EndBatch() {
  if (t_batch.depth == 0) return RELIABLE_EVENT_OK;
  if (--t_batch.depth > 0) return RELIABLE_EVENT_OK;
  while (!t_batch.unanswered.empty()) {
    t_batch.Note(t_batch.unanswered.front().Wait());
    t_batch.unanswered.pop_front();
  }
  const int rc = t_batch.firstFailure;
  t_batch.firstFailure = RELIABLE_EVENT_OK;
  if (rc != RELIABLE_EVENT_OK)
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "an event of a batch of sends was not stored: 0x%x", static_cast<unsigned>(rc));
  return rc;
}

int ReliableEventProxy::Send(unsigned long eventId, const void* body, size_t length) {
  if (t_batch.depth == 0) return m_impl->Send(eventId, body, length);
  ReliableEventPending p = m_impl->Post(eventId, body, length);
  if (p.Done()) {
    const int rc = p.Wait();
    if (rc != RELIABLE_EVENT_OK && rc != RELIABLE_EVENT_QUEUED) return rc;
    return RELIABLE_EVENT_OK;
  }
  if (t_batch.unanswered.size() >= kBatchUnanswered) {
    t_batch.Note(t_batch.unanswered.front().Wait());
    t_batch.unanswered.pop_front();
  }
  t_batch.unanswered.push_back(std::move(p));
  return RELIABLE_EVENT_OK;
}

namespace {
// An event's ASN.1 body; false (logged, naming the call) when it cannot be
// encoded.
bool EncodeBody(const char* call, unsigned long eventId, const AsnType& msg, std::string& bytes) {
  if (AsnEncode(msg, bytes, kMaxAsnBody) != 0) return true;
  ZetoHostLog(ZETO_HLOG_ERROR, kLog, "%s 0x%lx: %s cannot be encoded", call, eventId, msg.typeName());
  return false;
}
}  // namespace

bool ReliableEventProxy::Encode(unsigned long eventId, const AsnType& msg, std::string& body) {
  return EncodeBody("Encode", eventId, msg, body);
}

int ReliableEventProxy::Send(unsigned long eventId, const AsnType& msg) {
  std::string bytes;
  if (!EncodeBody("Send", eventId, msg, bytes)) return RELIABLE_EVENT_ERR_PARAM;
  return Send(eventId, bytes.data(), bytes.size());
}

ReliableEventPending ReliableEventProxy::Post(unsigned long eventId, const void* body, size_t length) {
  return m_impl->Post(eventId, body, length);
}

ReliableEventPending ReliableEventProxy::Post(unsigned long eventId, const AsnType& msg) {
  std::string bytes;
  if (!EncodeBody("Post", eventId, msg, bytes)) return ReliableEventPending(RELIABLE_EVENT_ERR_PARAM);
  return m_impl->Post(eventId, bytes.data(), bytes.size());
}

ReliableEventSlot ReliableEventProxy::Reserve() { return ReliableEventSlot(m_impl, m_impl->TakeTicket()); }

ReliableEventSlot::ReliableEventSlot(ReliableEventSlot&& other) noexcept
    : m_impl(other.m_impl), m_ticket(other.m_ticket) {
  other.m_impl = nullptr;
}

ReliableEventSlot& ReliableEventSlot::operator=(ReliableEventSlot&& other) noexcept {
  if (this != &other) {
    Release();
    m_impl = other.m_impl;
    m_ticket = other.m_ticket;
    other.m_impl = nullptr;
  }
  return *this;
}

ReliableEventSlot::~ReliableEventSlot() { Release(); }

void ReliableEventSlot::Release() {
  if (m_impl != nullptr) m_impl->GiveUp(m_ticket);
  m_impl = nullptr;
}

ReliableEventPending ReliableEventSlot::Post(unsigned long eventId, const void* body, size_t length) {
  if (m_impl == nullptr) return ReliableEventPending(RELIABLE_EVENT_ERR_PARAM);
  ReliableEventProxyImpl* impl = m_impl;
  m_impl = nullptr;
  return impl->PostInTurn(m_ticket, eventId, body, length);
}

ReliableEventPending ReliableEventSlot::Post(unsigned long eventId, const AsnType& msg) {
  if (m_impl == nullptr) return ReliableEventPending(RELIABLE_EVENT_ERR_PARAM);
  std::string bytes;
  if (!EncodeBody("Post", eventId, msg, bytes)) {
    Release();
    return ReliableEventPending(RELIABLE_EVENT_ERR_PARAM);
  }
  return Post(eventId, bytes.data(), bytes.size());
}

int ReliableEventProxy::subscribe(ReliableEventHandler* handler, unsigned long eventId, unsigned int taskMgrId) {
  return m_impl->Subscribe(handler, eventId, taskMgrId);
}

int ReliableEventProxy::subscribe(ReliableEventHandler* handler, const std::string& dbName, unsigned long eventId,
                                  unsigned int taskMgrId) {
  if (dbName.empty()) return m_impl->Subscribe(handler, eventId, taskMgrId);
  if (handler == nullptr || !ValidDbName(dbName)) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "subscribe 0x%lx of \"%s\": bad handler or database name", eventId,
                dbName.c_str());
    return RELIABLE_EVENT_ERR_PARAM;
  }
  std::lock_guard<std::mutex> lock(m_others->mutex);
  if (m_impl->InitedDb() == dbName) return m_impl->Subscribe(handler, eventId, taskMgrId);
  if (m_impl->SendOnly()) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "subscribe 0x%lx of %s: this process only sends", eventId, dbName.c_str());
    return RELIABLE_EVENT_ERR_SEND_ONLY;
  }
  std::unique_ptr<ReliableEventProxyImpl>& other = m_others->impls[dbName];
  if (!other) other.reset(new ReliableEventProxyImpl);
  int rc = other->Subscribe(handler, eventId, taskMgrId);
  if (rc != RELIABLE_EVENT_OK || !other->InitedDb().empty()) return rc;
  // Served at once; a stream that cannot be opened now is tried again in the
  // background.
  rc = other->Init(dbName, kReceiveOption, nullptr, 0);
  if (rc != RELIABLE_EVENT_OK) {
    ZetoHostLog(ZETO_HLOG_WARN, kLog, "subscribe 0x%lx of %s: tried again every %lld s", eventId, dbName.c_str(),
                static_cast<long long>(kOtherRetry.count()));
    m_others->StartRetry();
  }
  return rc;
}

int ReliableEventProxy::unsubscribe(ReliableEventHandler* handler, unsigned long eventId) {
  int rc = m_impl->Unsubscribe(handler, eventId, false);
  for (ReliableEventProxyImpl* o : m_others->All()) o->Unsubscribe(handler, eventId, false);
  return rc;
}

int ReliableEventProxy::unsubscribe(ReliableEventHandler* handler) {
  int rc = m_impl->Unsubscribe(handler, 0, true);
  for (ReliableEventProxyImpl* o : m_others->All()) o->Unsubscribe(handler, 0, true);
  return rc;
}

int ReliableEventProxy::unsubscribe(ReliableEventHandler* handler, const std::string& dbName, unsigned long eventId) {
  if (dbName.empty()) return m_impl->Unsubscribe(handler, eventId, false);
  if (handler == nullptr) return RELIABLE_EVENT_ERR_PARAM;
  ReliableEventProxyImpl* target = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_others->mutex);
    if (m_impl->InitedDb() == dbName) {
      target = m_impl;
    } else {
      auto it = m_others->impls.find(dbName);
      if (it == m_others->impls.end()) return RELIABLE_EVENT_OK;
      target = it->second.get();
    }
  }
  return target->Unsubscribe(handler, eventId, false);
}

int ReliableEventProxy::stop() {
  m_others->EndRetry(false);
  for (ReliableEventProxyImpl* o : m_others->All()) o->Stop();
  return m_impl->Stop();
}

// ---------------------------------------------------------------------------

ReliableEventHandler::ReliableEventHandler() = default;

ReliableEventHandler::~ReliableEventHandler() {
  ReliableEventProxy* proxy = ExistingReliableEventProxy();
  if (proxy != nullptr) proxy->unsubscribe(this);
}

int ReliableEventHandler::ReceiveEvent(unsigned long eventId, unsigned long subId, TEEventParam* param) {
  auto* p = dynamic_cast<ReliableEventParam*>(param);
  if (p == nullptr) return -1;
  return ProcessEvent(eventId, subId, p);
}

}  // namespace VUDO_util
