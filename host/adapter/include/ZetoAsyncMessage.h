#pragma once
// Task messages that are not waited for by their sending task:
//
// - asynchronous (sync flag 2): the message, made with new, is handed on and
//   the sender returns at once. A callback registered for it with the
//   ZetoAsyncMessageReceiver is called once: with the answer's result after
//   the last answer, with ZETO_ADAPTER_TIMEOUT when none came within the
//   message's time-out on the host clock (the message's entries are erased
//   first), or with the failure of the send itself (the failure hand-off).
//   After an answer or a time-out the framework deletes the message; after
//   a failed send the sender keeps it. The callback never deletes it.
// - collected (sync flag 3): several messages sent through one PSyncHelp,
//   each answered message reported to it; its owner waits once for all of
//   them (unanswered ones are cancelled with ZETO_ADAPTER_TIMEOUT).

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "ZetoClock.h"

class ZetoAsn1Message;

// Called with the message and the two values registered with it.
typedef void (*ZetoAsyncMsgCallBack)(ZetoAsn1Message* message, void* first, void* second);

struct ZetoAsyncCallBack {
  ZetoAsyncMsgCallBack m_pFunc = nullptr;
  void* m_pFirst = nullptr;
  void* m_pSecond = nullptr;
};

class ZetoAsyncMessageReceiver {
 public:
  static ZetoAsyncMessageReceiver* Instance();
  // Stops the time-out thread; messages still registered stay unanswered.
  static void Destroy();

  // Registers the callback of a message and its deadline (the message's
  // time-out from now on the host clock). A message registered again gets
  // the new callback and deadline.
  void RegisterAsyncMsgCallBack(ZetoAsn1Message* message, const ZetoAsyncCallBack& callback);
  void UnRegisterAsyncMsgCallBack(ZetoAsn1Message* message);
  bool HaveRegisterAsyncMsgCallBack(ZetoAsn1Message* message, ZetoAsyncCallBack& callback);
  // The failure hand-off after a failed asynchronous send: the callback, if
  // one is registered, is taken out and called with the message (its result
  // holds the failure). Whether one was called.
  bool HandleSendFailure(ZetoAsn1Message* message);
  // Takes the registration out (null function when none): whoever takes it
  // completes the message.
  ZetoAsyncCallBack Take(ZetoAsn1Message* message);
  size_t RegisteredCount();

  ZetoAsyncMessageReceiver(const ZetoAsyncMessageReceiver&) = delete;
  ZetoAsyncMessageReceiver& operator=(const ZetoAsyncMessageReceiver&) = delete;

 private:
  ZetoAsyncMessageReceiver();
  ~ZetoAsyncMessageReceiver();
  void WatchLoop();
  struct Entry {
    ZetoAsyncCallBack callback;
    zeto::Clock::time_point deadline;
  };
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::map<ZetoAsn1Message*, Entry> m_entries;
  bool m_bStop = false;
  std::thread m_watcher;
  int m_clockListener = -1;
};

class PSyncHelp {
 public:
  // Waits at most timeoutSec on the host clock.
  explicit PSyncHelp(int timeoutSec = 60) : m_nTimeOut(timeoutSec) {}
  ~PSyncHelp();
  PSyncHelp(const PSyncHelp&) = delete;
  PSyncHelp& operator=(const PSyncHelp&) = delete;

  // A message sent through this helper (TaskAsn1Message::PSyncHandleMessage).
  void AddMessage(ZetoAsn1Message* message);
  // A message was answered; `last` when no sent message is awaited any more.
  void ReceiveRespMsg(ZetoAsn1Message* message, bool& last);
  // Wakes the waiting owner.
  void Signal();
  // Waits for every message sent through the helper: true when all were
  // answered; else the unanswered ones are cancelled with
  // ZETO_ADAPTER_TIMEOUT and false is returned.
  bool Wait();
  // The messages in the order their answers came.
  std::vector<ZetoAsn1Message*> Answered();

 private:
  int m_nTimeOut;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<ZetoAsn1Message*> m_pending, m_answered;
  bool m_bSignalled = false;
};
