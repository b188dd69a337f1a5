#pragma once
// Messages of the adapter framework and their enforced time-outs.
//
// A task sends a TaskAsn1Message synchronously: the message is registered as
// a source, handed on (HandleMessage, which sends its sinks and registers
// them), and the task waits. Answers arrive through DeliverResponse; the
// last one wakes the task. An unanswered request is cancelled when its
// time-out passes: its entries are erased from both maps and the task wakes
// with ZETO_ADAPTER_TIMEOUT. Messages may also be sent asynchronously or
// collected by a PSyncHelp (ZetoAsyncMessage.h).

#include <ace/RW_Thread_Mutex.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "ZetoAdapter.h"
#include "ZetoAdapterObject.h"
#include "ZetoAsyncMessage.h"
#include "ZetoConnector.h"

class ZetoTaskMgr;
class ZetoTask;

// How the sender of a message learns of its answer.
enum EMessageSyncFlag {
  ZETO_MSG_SYNC = 1,   // the sending task waits
  ZETO_MSG_ASYNC = 2,  // a callback registered with ZetoAsyncMessageReceiver
  ZETO_MSG_PSYNC = 3,  // collected by a PSyncHelp
};

// A command carried in a message; a protocol derives its commands from it.
class TECommand {
 public:
  virtual ~TECommand() = default;
};

class TEMessage : public ZetoAdapterObject {
  ZETO_ADAPTER_DECLARE_DYNAMIC(TEMessage)

 public:
  enum EAdapterMessageType { REQUEST = 1, RESPONSE = 2, REPORT = 3 };
  TEMessage(ZetoProtocolAdapter* adapter, int type = REQUEST, int timeoutSec = 60);
  ~TEMessage() override = default;
  int GetType() const { return m_nType; }
  void SetType(int type) { m_nType = type; }
  int GetTimeOut() const { return m_nTimeOut; }
  void SetTimeOut(int seconds) { m_nTimeOut = seconds; }
  // Takes a serial from the owning protocol adapter (0 without one).
  unsigned long RequireSerial();
  // The commands the message carries: none here.
  virtual unsigned long GetCommandCount() const { return 0; }
  // How the sender learns of the answer (EMessageSyncFlag): kept by the
  // messages that have a sender waiting (ZetoAsn1Message); none here.
  virtual void SetSyncFlag(int flag) { (void)flag; }
  virtual int GetSyncFlag() const { return 0; }
  virtual unsigned long GetMessageSerial() const { return m_ulSerial; }
  void SetMessageSerial(unsigned long serial) { m_ulSerial = serial; }
  ZetoProtocolAdapter* ProtocolInstance() const { return m_pAdapter; }
  // The message adapter that handles the message: none here.
  virtual TEMessageAdapter* GetMessageAdapter() { return nullptr; }
  // The message adapters registered for the message's runtime class, in
  // their registration order; none for a class nothing is registered for (a
  // class without a record of its own has its base's record, and so its
  // base's adapters).
  virtual std::vector<TEMessageAdapter*> GetMessageAdapterVec() const;
  // Registers a message adapter for the messages of a runtime class, after
  // those registered before it (once: a second registration of the same
  // adapter for the class changes nothing); the using modules register
  // theirs for their task message classes. A null class or adapter is not
  // registered.
  static void RegisterMessageAdapter(const ZetoAdapterRuntimeClass* cls, TEMessageAdapter* adapter);
  // Drops the adapter from the class's list (nothing when it is not there).
  static void UnRegisterMessageAdapter(const ZetoAdapterRuntimeClass* cls, TEMessageAdapter* adapter);
  // The unit naming this message in the maps.
  TEMessageUnit GetUnit() const;
  // Hands the message on to the protocol adapter it was made with: that
  // adapter's result, -1 without one. A message the adapter hands back to
  // it while it is being handed on (an adapter that lets a response handle
  // itself) is refused with -1 rather than handed on again.
  virtual int HandleMessage();
  // Wakes a sender waiting for the message: nobody waits here.
  virtual void CancelSyncHandle() {}
  // Drops the message's entries from the maps.
  void CancelMessage();
  ACE_RW_Thread_Mutex& Lock() { return m_lock; }

 private:
  ZetoProtocolAdapter* m_pAdapter;
  int m_nType;
  int m_nTimeOut;
  unsigned long m_ulSerial = 0;
  ACE_RW_Thread_Mutex m_lock;
};

class ZetoAsn1Message : public TEMessage {
  ZETO_ADAPTER_DECLARE_DYNAMIC(ZetoAsn1Message)

 public:
  using TEMessage::TEMessage;
  ~ZetoAsn1Message() override;
  int GetResult() const { return m_nResult; }
  void SetResult(int result) { m_nResult = result; }
  bool IsSync() const { return m_bSync; }
  int GetSyncFlag() const override { return m_nSyncFlag; }
  void SetSyncFlag(int flag) override { m_nSyncFlag = flag; }
  PSyncHelp* GetPSyncHelp() const { return m_pSyncHelp; }
  // Wakes a synchronous sender with ZETO_ADAPTER_CANCELLED.
  void CancelSyncHandle() override;
  // The answer is complete (or given up) with `result`: by the sync flag the
  // waiting task wakes, the asynchronous callback runs and the message is
  // deleted, or the PSyncHelp hears of it. An asynchronous message whose
  // registration is already taken is left alone.
  void Finish(int result);

 protected:
  friend class TEAdapterManager;
  friend int DeliverResponse(const TEMessageUnit& sink, TEMessage* response, bool last);
  friend int DeliverResponseUnlocked(const TEMessageUnit& sink, TEMessage* response, bool last);
  // Waits until no finisher is in its wake-up call (see m_bWaking).
  void AwaitWakeUpCall();
  // The wake-up call of a finished synchronous waiter (m_bWaking set):
  // notifies it, writes to its eventfd when wakeFd >= 0, and ends the call.
  void WakeWaiter(int wakeFd);
  bool m_bSync = false;
  int m_nSyncFlag = ZETO_MSG_SYNC;
  PSyncHelp* m_pSyncHelp = nullptr;
  int m_nResult = 0;
  bool m_bDone = false;
  // Set (under m_waitMutex) while a finisher wakes a synchronous waiter
  // outside the lock; its end is notified on m_waitCv.
  bool m_bWaking = false;
  // The eventfd of a synchronous waiter that reads its connection while it
  // waits (under m_waitMutex; -1 otherwise): a finisher on another thread
  // writes to it, and says so in m_bReadWoken.
  int m_nReadWakeFd = -1;
  bool m_bReadWoken = false;
  std::mutex m_waitMutex;
  std::condition_variable m_waitCv;
};

class TaskAsn1Message : public ZetoAsn1Message {
  ZETO_ADAPTER_DECLARE_DYNAMIC(TaskAsn1Message)

 public:
  using ZetoAsn1Message::ZetoAsn1Message;
  // The command path of the message: none here, -1.
  virtual int HandleCommand() { return -1; }
  // An answer arrived: the sender hears of it by the sync flag (Finish with
  // the message's result). 0.
  virtual int HandleResponse() {
    Finish(GetResult());
    return 0;
  }
  // A report: nothing here, 0.
  virtual int HandleReport() { return 0; }
  // Sends and waits for the answer within `timeoutSec` (the message's
  // time-out from then on), through the message adapter the message picks
  // (GetMessageAdapter), on behalf of a task of a task manager (both may be
  // null): as SyncHandleMessage(adapter).
  virtual int SyncHandleMessage(ZetoTaskMgr* taskMgr, ZetoTask* task, int timeoutSec);
  virtual int SyncHandleMessage(int timeoutSec);
  // Registers, hands on and waits: the result of the answer, the
  // HandleMessage error, ZETO_ADAPTER_TIMEOUT or ZETO_ADAPTER_CANCELLED.
  int SyncHandleMessage(TEMessageAdapter* adapter, void* userParam = nullptr);
  // Registers with the callback and hands on; returns at once. 0: handed on,
  // the callback follows once (answer or time-out) and the framework then
  // deletes the message, which is made with new, so the caller must not
  // touch it any more. A HandleMessage result of 1 (nothing to send): the
  // callback runs with result 1, the message is deleted and 0 returned.
  // Another error: the callback runs with it, and the caller keeps the
  // message and gets the error.
  int AsyncHandleMessage(TEMessageAdapter* adapter, const ZetoAsyncCallBack& callback, void* userParam = nullptr);
  // Registers with the helper and hands on; the helper's Wait waits for the
  // answer. The caller keeps the message (it must outlive the Wait). 0, or
  // the HandleMessage error (the message is then not awaited).
  int PSyncHandleMessage(PSyncHelp* helper, TEMessageAdapter* adapter, void* userParam = nullptr);

 private:
  int Register(TEMessageAdapter* adapter, void* userParam);
};

// Whether `sink` is the last answer that a task waiting synchronously
// awaits.
bool AwaitedBySyncTask(const TEMessageUnit& sink);
// Registers a sink sent for a source (both maps).
void RegisterSinkMessage(const TEMessageUnit& source, const TEMessageUnit& sink);
// An answer to a sink: the source's adapter handles it under the map lock;
// on the last one the entries go and the waiting task wakes. The adapter's
// result (0 without an adapter), or ZETO_ADAPTER_NO_CONNECTION when no
// source waits for that sink.
int DeliverResponse(const TEMessageUnit& sink, TEMessage* response, bool last);
// The time-out a source carries while an answer is handed to its adapter
// with the map lock released: its waiter and the time-out watcher leave it
// alone meanwhile.
constexpr int ZETO_IN_DELIVERY_TIMEOUT = 0x7fffffff;
// As DeliverResponse, but the adapter runs under the source's write lock
// with the map lock released (every hold of the calling thread), so that
// other answers are matched meanwhile; the map lock is then taken again and
// the source looked up anew (0 when it went meanwhile).
int DeliverResponseUnlocked(const TEMessageUnit& sink, TEMessage* response, bool last);
// The adapter call of DeliverResponseUnlocked, for a caller that holds the
// map lock and has found the source's info itself: the adapter of `info`
// gets the response (its result in `rc`, 0 without an adapter or source)
// with every hold of the map lock released and the source write-locked,
// carrying ZETO_IN_DELIVERY_TIMEOUT; the map lock is then taken again and
// `info` looked up anew. False when the source went meanwhile (`info` is
// then stale).
bool HandResponseUnlocked(const TEMessageUnit& source, TEMessageInfo*& info, TEMessage* response, bool last, int& rc);
// The adapter call of an answer for a caller that holds the map lock and has
// found the source's info itself: with `unlocked` as HandResponseUnlocked
// (`rc` 0 when the source went meanwhile); otherwise under the map lock (0
// without an adapter), `info` then looked up anew, as the adapter may have
// cancelled the request. False when the source went meanwhile (`info` is
// then stale).
bool HandResponseToSource(const TEMessageUnit& source, TEMessageInfo*& info, TEMessage* response, bool last,
                          bool unlocked, int& rc);
// Where an answer to `sink` goes, for a caller that holds the map lock: the
// source's unit and information. A sink whose source has gone leaves the
// unit map, unless `keepSink` leaves that to the caller (which may report
// it first).
enum class SinkSource { kFound, kNoSink, kNoSource };
SinkSource FindSourceOfSink(const TEMessageUnit& sink, TEMessageUnit& source, TEMessageInfo*& info,
                            bool keepSink = false);
