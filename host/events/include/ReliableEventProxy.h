#pragma once
// Reliable events between the processes of the system. Every event is stored
// in a NATS JetStream stream of its database name before Send reports 0 (or
// waits in a file-backed queue while the server is away), and
// is delivered at least once to every process that subscribes to its id,
// also when that process was down while the event was sent. An event counts
// as delivered only when every handler of the process returned 0 for it;
// otherwise it comes again, later and later (up to ten seconds apart).
//
// The NATS server is the one of the deployment file (SysConfReader). Each
// process consumes under its own identity (process number and handle, see
// ZetoProcess.h), so that a restarted process continues where it stopped.
// A process sends into the stream of the database of its init, and may take
// events from the streams of other databases too (subscribe with a name).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class AsnType;

namespace VUDO_util {

class ReliableEventHandler;
class ReliableEventProxyImpl;

// Result codes of the proxy.
enum ReliableEventResult {
  RELIABLE_EVENT_OK = 0,                        // stored in the stream
  // Accepted but not stored yet: the server is away (or events queued before
  // are still on their way). Kept in the process's queue file and stored in
  // order when the server is back, also after a restart of the process.
  // Not a failure: sending again would store the event twice.
  RELIABLE_EVENT_QUEUED = 0x0B300009,
  RELIABLE_EVENT_ERR_PARAM = 0x0B300001,        // bad argument (name, id, handler, value)
  RELIABLE_EVENT_ERR_NOT_INIT = 0x0B300002,     // init has not run (or stop has)
  RELIABLE_EVENT_ERR_CONNECT = 0x0B300003,      // the NATS server cannot be reached
  RELIABLE_EVENT_ERR_STREAM = 0x0B300004,       // the event stream cannot be created or read
  RELIABLE_EVENT_ERR_CONSUMER = 0x0B300005,     // the process's consumer cannot be set up
  RELIABLE_EVENT_ERR_QUEUE_FULL = 0x0B300006,   // server unreachable and the send queue is full
  RELIABLE_EVENT_ERR_OTHER_DB = 0x0B300007,     // already initialised for another database
  RELIABLE_EVENT_ERR_SEND_ONLY = 0x0B300008,    // subscription in a send-only process
};

// A send handed to the proxy without waiting for the server (see Post).
// Copies share the one result.
class ReliableEventPending {
 public:
  ReliableEventPending() = default;
  // An answer known already.
  explicit ReliableEventPending(int result);
  // The result Send would have given: 0 once the server has stored the event,
  // RELIABLE_EVENT_QUEUED once it waits in the queue file, or the refusal.
  // Waits until one of them is known (at most the proxy's publish wait).
  int Wait() const;
  // The result is known.
  bool Done() const;

  struct State;

 private:
  friend class ReliableEventProxyImpl;
  explicit ReliableEventPending(std::shared_ptr<State> state) : m_state(std::move(state)) {}
  std::shared_ptr<State> m_state;
};

// A place in this process's event order, taken before the event's body is
// made (see ReliableEventProxy::Reserve) and filled with one event later.
// Movable, not copyable.
class ReliableEventSlot {
 public:
  ReliableEventSlot() = default;  // holds no place
  ReliableEventSlot(ReliableEventSlot&& other) noexcept;
  ReliableEventSlot& operator=(ReliableEventSlot&& other) noexcept;
  ReliableEventSlot(const ReliableEventSlot&) = delete;
  ReliableEventSlot& operator=(const ReliableEventSlot&) = delete;
  // A place never filled is given up: the events behind it go on.
  ~ReliableEventSlot();

  // Stores the event in the place taken, as ReliableEventProxy::Post stores
  // it, with Post's answers. Waits until the events of the places taken
  // before are handed over. Once: a slot that holds no place (filled, given
  // up or never taken) answers RELIABLE_EVENT_ERR_PARAM.
  ReliableEventPending Post(unsigned long eventId, const void* body, size_t length);
  ReliableEventPending Post(unsigned long eventId, const AsnType& msg);
  // Gives the place up now.
  void Release();
  bool Holds() const { return m_impl != nullptr; }

 private:
  friend class ReliableEventProxy;
  ReliableEventSlot(ReliableEventProxyImpl* impl, uint64_t ticket) : m_impl(impl), m_ticket(ticket) {}
  ReliableEventProxyImpl* m_impl = nullptr;
  uint64_t m_ticket = 0;
};

// How a process joins in.
struct ReliableEventOption {
  // true: the process only sends; subscriptions are refused.
  bool m_bSendOnly;
  // true: the process's subscriptions outlive it (events sent while it is
  // down wait for it); false: it sees only events sent while it runs.
  bool m_bDurable;
};

class ReliableEventProxy {
 public:
  // The process's proxy, created on first use. Null only when it cannot be created.
  static ReliableEventProxy* Instance();

  virtual ~ReliableEventProxy();

  // Connects to the NATS server and opens (creating it when missing) the
  // stream of `dbName` (letters, digits, '_' and '-'). `handler` must be null;
  // `moduleId` is the task manager that runs handlers subscribed with task
  // manager 0. A repeated call for the same database returns 0.
  virtual int init(const std::string& dbName, const ReliableEventOption& option,
                   ReliableEventHandler* handler, unsigned int moduleId);

  // Seconds a delivered event may stay unanswered before the server hands it
  // out again (a process that died inside a handler). 1 ... 86400; default 60.
  // Applies to existing and later subscriptions.
  virtual int setting(unsigned int ackWaitSeconds);

  // Stores the event. 0 once the server has acknowledged it as stored;
  // RELIABLE_EVENT_QUEUED once it is written to this process's queue file
  // (events.queueDir of the deployment file, default var/events, one file per
  // database and process identity) while the server is unreachable, to be
  // stored in order as soon as the server is back. stop waits a bounded time
  // for the queue; what is left stays in the file for the next init.
  virtual int Send(unsigned long eventId, const void* body, size_t length);
  int Send(unsigned long eventId, const std::string& body) { return Send(eventId, body.data(), body.size()); }
  // Sends the BER encoding of `msg` (the receiver reads it with
  // ReliableEventParam::GetAsnEvent). RELIABLE_EVENT_ERR_PARAM when it cannot
  // be encoded.
  int Send(unsigned long eventId, const AsnType& msg);

  // Stores the event as Send does, without waiting for the server: the event
  // takes its place in this process's order now (events sent or posted later
  // are stored after it while the server is reachable), is published while
  // the caller goes on, and is queued as Send queues when the server does not
  // take it. The answer's Wait gives Send's result; a refusal known at once
  // (bad argument, not initialised, queue full) is its result at once.
  ReliableEventPending Post(unsigned long eventId, const void* body, size_t length);
  ReliableEventPending Post(unsigned long eventId, const std::string& body) {
    return Post(eventId, body.data(), body.size());
  }
  ReliableEventPending Post(unsigned long eventId, const AsnType& msg);

  // The body Send and Post give `msg`, for an event whose body is made ahead
  // of its sending (on another thread, say); false, logged, when `msg` cannot
  // be encoded.
  static bool Encode(unsigned long eventId, const AsnType& msg, std::string& body);

  // A batch of sends on this thread (an import, say): from BeginBatch until
  // the matching EndBatch, Send does not wait for each acknowledgement; the
  // event takes its place in the order at once, as Post's does, and Send
  // answers a refusal known at once (bad argument, not initialised, queue
  // full) or 0. EndBatch waits for the batch's events to be stored or queued
  // and answers the first failure among them (logged), else 0. At most 1,024
  // events of a batch are unanswered at a time (a further Send waits for the
  // oldest). Batches nest; the outermost EndBatch ends it. An EndBatch
  // without a batch answers 0.
  void BeginBatch();
  int EndBatch();

  // Takes a place in this process's order now for an event whose body is
  // made later (outside a lock, say): every event sent or posted once this
  // returns, from any thread, is stored after the one put in the place.
  // Those sends and posts wait until the place is filled or given up, so
  // fill it soon, and never send or post from the thread that holds an
  // unfilled place (it would wait for itself).
  ReliableEventSlot Reserve();

  // Delivers the event id to the handler on a worker of task manager
  // `taskMgrId` (see ReliableEventExecutor.h). Subscribing before init is
  // allowed; delivery then starts with init. A handler subscribed twice to one
  // id is delivered to once.
  virtual int subscribe(ReliableEventHandler* handler, unsigned long eventId, unsigned int taskMgrId);
  // Stops delivering the id (in every database) to the handler and waits for a delivery to it
  // that is running on another thread. The process's position in the stream
  // is kept: events sent meanwhile reach a later subscription.
  virtual int unsubscribe(ReliableEventHandler* handler, unsigned long eventId);
  // Every id of the handler (in every database).
  virtual int unsubscribe(ReliableEventHandler* handler);

  // Events of another database: delivers the event id as it is sent by the
  // processes initialised on `dbName`, like the subscriptions above. Such a
  // subscription is served at once (it needs no init; its consumer is
  // durable), and keeps being served after an init of the process's own
  // database; stop ends it until the next init. An empty name, or the
  // database of init, is the same as the subscription above.
  // RELIABLE_EVENT_ERR_PARAM for a null handler or an invalid name; the
  // connection's codes when the stream cannot be opened now (the subscription
  // stays, and the next subscription or init tries again).
  int subscribe(ReliableEventHandler* handler, const std::string& dbName, unsigned long eventId,
                unsigned int taskMgrId);
  // Ends the subscription to the id of that database only. (unsubscribe
  // without a database name ends the id in every database.)
  int unsubscribe(ReliableEventHandler* handler, const std::string& dbName, unsigned long eventId);

  // Ends delivery (after the running deliveries), stores what is queued for
  // sending (bounded wait) and disconnects. Subscriptions are kept for a
  // later init. Not to be called from inside a handler.
  virtual int stop();

  ReliableEventProxy(const ReliableEventProxy&) = delete;
  ReliableEventProxy& operator=(const ReliableEventProxy&) = delete;

 private:
  struct Others;
  ReliableEventProxy();
  ReliableEventProxyImpl* m_impl;
  Others* m_others;
};

}  // namespace VUDO_util
