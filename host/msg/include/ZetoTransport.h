#pragma once
// The message transport of a process. A message for the own process is
// delivered in-process; every other message travels over NATS as its header,
// body and token bytes:
//   tolva.p.<number>.<handle>  one process instance
//   tolva.q.<number>           any instance of a number (queue group)
//   tolva.b.<number>           every instance of a number (broadcast)
//   tolva.u.<number>.<handle>  a client tool (handles of CProcID's client range)
// Every registered process subscribes to the three subjects of its own number
// and handle; a client tool only to its own client subject.
//
// Trust: a server process connects with the server identity of NATS
// (ZetoNatsIdentity.h) and puts its seal of the message (ZetoServiceSeal.h:
// over the subject, the sender, the time and the message's bytes) after the
// bytes of every message it publishes on a process's subject (p, q, b;
// never on a client subject, which the client identity may hear). A
// received message whose seal verifies is marked ZETO_ORIGIN_SERVER; any
// other is REMOTE.
// A REMOTE request is delivered only when it is a point request from a
// client handle with a valid user token; any other REMOTE request from a
// client handle is answered with the refusal 0x42005079 (on its client
// subject), and all other REMOTE messages (requests naming a process as
// their source, answers, events and broadcasts) are dropped and logged
// (rate-limited). Answers are matched to requests by serial number, above this
// layer; the transport only moves whole messages.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CmdMSG;

// Marks a message parsed from the bytes [data, data + len) received on
// `subject` as a server process's (ZETO_ORIGIN_SERVER, with the process the
// seal names) when the seal after the message's own bytes verifies. 0 when
// it did, else the ZETO_SEC_ERR_* code; the message is then left as it was.
int ZetoVouchForSealed(CmdMSG* msg, const char* subject, const char* data, size_t len);

class ZetoTransport {
 public:
  // Receives every message for this process; takes ownership. Called on the
  // sender's thread (in-process) or on a receiving thread of the transport:
  // it must only queue the message, never block, unless HandOverReceiving
  // said yes.
  using Receiver = std::function<void(CmdMSG*)>;
  // Called by the receiver on the thread it was called on, before it runs
  // work there that may take long: true on a receiving thread of the
  // transport, which then runs the work. The thread receives nothing more
  // until the receiver returns; when the work waits for a message
  // (BeforeWait) or runs longer than a few milliseconds another thread takes
  // over receiving, so the subscription keeps being read. False on any other
  // thread (in-process delivery), for work started inside such work, or
  // while closing: the receiver must queue.
  static bool HandOverReceiving();
  // Called before the calling thread blocks waiting for a message: work
  // running on a receiving thread (HandOverReceiving) gives receiving to
  // another thread at once. Does nothing on any other thread.
  static void BeforeWait();

  // How a wait spent reading the subscription ended (ReceiveWhileWaiting).
  enum class WaitRead { kArrived, kTimedOut, kCannot };
  // Called instead of BeforeWait by work running on a receiving thread
  // (HandOverReceiving) that waits for an answer to a request it sent: when
  // the thread reads the subscription of this instance's own subject (where
  // answers to it arrive), it goes on reading and routing that subscription
  // itself until `arrived(arg)` is true or `timeoutMs` has passed, so that
  // its answer needs no other thread to be woken. What it routes meanwhile
  // goes where it always goes: answers to their waiters, commands to a worker
  // of their task manager (never run on this thread). kArrived once
  // `arrived` said true, kTimedOut when the time ran out first; kCannot at
  // once (or when the subscription closes) on any other thread or
  // subscription: the caller then calls BeforeWait and blocks as usual. A
  // waiter that an answer may reach by another way (delivered in-process or
  // read by another thread) is woken with WakeReadingWaiters.
  static WaitRead ReceiveWhileWaiting(bool (*arrived)(void*), void* arg, int timeoutMs);
  // Makes a thread of this process that reads its own subject while it waits
  // (ReceiveWhileWaiting) look at once whether its answer came: sends this
  // instance a wake-up that the receiving thread drops.
  static void WakeReadingWaiters();

  static ZetoTransport* Instance();

  // Before Open: the process is a client tool (tolva-call). It connects with
  // the client identity, takes a random handle of the client range, receives
  // only on its client subject and signs nothing.
  void SetClientMode(bool client);
  bool IsClientMode() const;

  // Registers the process: connects to `url` (unless `localOnly`), claims a
  // handle (the one given, or the first free one from a pid-derived start
  // when 0) and subscribes. 0 on success, else a ZETO_ERR_* code.
  int Open(uint16_t procId, uint16_t handle, const std::string& url, bool localOnly, Receiver receiver);
  // Unsubscribes and disconnects; messages sent afterwards are refused.
  void Close();
  bool IsOpen() const;
  uint16_t ProcId() const;
  uint16_t Handle() const;

  // Sends a message (ownership passes in every case). Source process number
  // and handle are filled in when the message carries none. 0 on success,
  // else a ZETO_ERR_* code. A message with ZETO_MSGFLAG_BCAST goes to every
  // process of its destination number, the own process included.
  int Send(CmdMSG* msg);

  // Which command codes this process serves: asked when another process
  // wants to know who serves a code (GetProcTypeListByCmd). Without a test
  // the process serves nothing. Set before or after Open.
  using ServedCodeTest = std::function<bool(uint32_t)>;
  void SetServedCodeTest(ServedCodeTest test);
  // The process numbers that serve `code`: every registered process that
  // serves it answers within `windowMs`; ascending, each number once. Local
  // only: the own process when it serves the code. 0 or a ZETO_ERR_* code.
  int QueryCodeServers(uint32_t code, std::vector<uint16_t>& procs, int windowMs);

  // Raw NATS connection (benchmarks compare against it); null when local only.
  void* NatsConnection() const;

  ~ZetoTransport();

 private:
  ZetoTransport();
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};
