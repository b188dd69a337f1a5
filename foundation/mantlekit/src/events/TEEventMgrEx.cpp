// The cross-process event manager: subscriptions from the management centre,
// 0xC002 requests with receipts and results.

#include "TEEventMgrEx.h"

#include <json/json.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "CHttpClient.h"
#include "CHttpRequest.h"
#include "CHttpResponse.h"
#include "CmdMSG.h"
#include "MantleLogI.h"
#include "MantlePaths.h"
#include "SysConfReader.h"
#include "TEAsnEventParam.h"
#include "TEEventHandlerEx.h"
#include "TEEventMgr.h"
#include "ZetoAppMgr.h"
#include "ZetoClock.h"
#include "ZetoEmgrTrace.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskMgr.h"
#include "securec.h"

// Routes events from a sending task to handlers in this or other processes, using a subscription
// list fetched over HTTPS. Instance builds the single manager and hooks it into the host; Init
// then loads the list, and RegEventHandler adds local receivers. SendEvent and PostEvent turn each
// matching subscription into one message. On the receiving side ProcessEventMsg_i passes a message
// to ProcessEventMsg, which sends a receipt, runs the handler and, if the sender asked for it,
// sends the result in a second answer. Until a load has succeeded the list is empty, so a send
// matches nothing.
TEEventMgrEx* TEEventMgrEx::pEventMgr = nullptr;

namespace {

const char* const kQueryPath = "/rest/mc/v1/subscibeevent/query";
// Four 32-bit fields and one 16-bit field: 4 * 4 + 2 = 18. SendEventMsgI writes this layout and
// ProcessEventMsg reads it back, so both must change together.
constexpr size_t kHeadLen = 18;    // body head of a request
constexpr size_t kAnswerLen = 19;  // body of an answer
constexpr int kQueryAttempts = 10;
constexpr auto kQueryPause = std::chrono::seconds(10);
// Keeps request ids apart when two loads fall within the same second.
std::atomic<unsigned long long> g_requestCounter{0};

// Writes the bytes by shifting, so the wire order does not depend on the machine: 0x01020304 is
// stored as 01 02 03 04.
void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
uint32_t GetBE32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

std::string DumpInfo(const EventSubscibe& r) {
  char buf[1024] = {0};
  int n = snprintf_s(buf, sizeof buf, sizeof buf - 1,
                     "Subscibe info: EventID=%u, HandlerID=%u,ProcID=%d,ProcHandle=%d,Module=%d,Priority=%d.",
                     r.uiEventID, r.uiHandlerID, r.usProcID, r.iProcHandle, r.ucModule, r.ucPriority);
  if (n < 0) ZetoEmgrTrace(1, "EventSubscibe::GetDumpInfo snprintf_s failed!");
  return buf;
}

// Reads one member with its default; a throwing conversion is logged.
template <typename T, typename Conv>
T Member(const Json::Value& e, const char* name, T def, Conv conv) {
  if (!e.isObject() || !e.isMember(name)) return def;
  try {
    return conv(e[name]);
  } catch (const std::exception& ex) {
    ns_mantlekit::detail::Error(0, std::string("json exception:") + ex.what() + name,
                                LocationInfo(__FILE__, "GetEventSubscibeFromMC", __LINE__));
  } catch (...) {
    ns_mantlekit::detail::Error(0, std::string("json exception unknow what ") + name,
                                LocationInfo(__FILE__, "GetEventSubscibeFromMC", __LINE__));
  }
  return def;
}

// The records of an answer body read by `reader`: none when the body does not
// parse or its root is not an object.
void ParseRecords(Json::CharReader& reader, const std::string& body, std::vector<EventSubscibe>& out) {
  Json::Value root;
  std::string errs;
  if (!reader.parse(body.data(), body.data() + body.size(), &root, &errs)) return;
  if (root.isNull() || !root.isObject()) return;
  // The non-const operator[] throws on a root of another type, which is why the object check comes
  // first. A missing member comes back as null and ends at the next check.
  const Json::Value& list = root["ProcessEvent"];
  if (!list.isArray() && !list.isObject()) return;
  auto asInt = [](const Json::Value& v) { return v.asInt(); };
  // When ProcessEvent is an object rather than an array, this walks its member values. An element
  // that is not an object gets every default, and its priority of 255 then gets it discarded.
  for (const Json::Value& e : list) {
    EventSubscibe r;
    r.uiEventID = static_cast<uint32_t>(Member<int32_t>(e, "iEventID", -1, asInt));
    r.uiHandlerID = static_cast<uint32_t>(Member<int32_t>(e, "iHandlerID", -1, asInt));
    // The default of -1 is a valid value here: SendEventMsgI replaces it with the handle of the
    // sending process.
    r.iProcHandle = Member<int32_t>(e, "iProcHandle", -1, asInt);
    r.usProcID =
        Member<uint16_t>(e, "iProcID", 0xFFFF, [](const Json::Value& v) { return static_cast<uint16_t>(v.asInt()); });
    r.ucModule =
        Member<uint8_t>(e, "iModule", 255, [](const Json::Value& v) { return static_cast<uint8_t>(v.asInt()); });
    r.ucPriority =
        Member<uint8_t>(e, "iPriority", 255, [](const Json::Value& v) { return static_cast<uint8_t>(v.asInt()); });
    // Built before the record is judged, so that discarded records show up in the trace with their
    // values too.
    std::string dump = DumpInfo(r);
    // The handle is limited because SendEventMsgI narrows it to 16 bits: 70000 would turn into
    // 4464 and address another process. Priority may be only 0 or 1, the two values that choose
    // the destination task, so a record without iPriority is dropped.
    if (r.uiEventID != 0 && r.uiHandlerID != 0 && r.usProcID != 0 && r.iProcHandle >= -1 && r.iProcHandle <= 65535 &&
        r.ucPriority <= 1) {
      out.push_back(r);
      ZetoEmgrTrace(4, "insert record success. %s", dump.c_str());
    } else {
      ZetoEmgrTrace(3, "discard record. %s", dump.c_str());
    }
  }
}

// The pause, on the host clock, ends early once the process is told to
// stop, so that a load running at the stop does not hold the manager through
// its remaining pauses.
void PauseBetweenAttempts() { zeto::SleepFor(kQueryPause, &ZetoIsExit); }

// Tries up to kQueryAttempts times and returns true on the first answer with status 200 and a
// usable reader. On failure `out` is left as it was.
bool GetEventSubscibeFromMC(std::vector<EventSubscibe>& out) {
  std::string base = ns_mantlekit::GetIRBaseURL();
  size_t colon = base.rfind(':');
  // Only the port is taken from the base URL; the host comes from SysConfReader. A base ending in
  // ":8443" gives 8443. Without a colon the port is 0, and with only the colon of the scheme atoi
  // meets a slash and gives 0 as well.
  int port = colon == std::string::npos ? 0 : std::atoi(base.c_str() + colon + 1);
  CHttpClient client;
  client.setConnectTimeout(60);
  client.setDomain(ZETOcommon::SysConfReader::Instance()->getMaintenanceIPAddress());
  client.setPort(port);
  client.setScheme("https");
  client.setSSLSupport();
  CHttpRequest req;
  req.setUrlPath(kQueryPath);
  req.setVerb(HTTP_OPERATION_GET);
  req.setContentType("application/json");
  std::ostringstream id;
  // Built once ahead of the loop, so all attempts of one load carry the same id.
  id << "RouteID-" << ns_mantlekit::GetEnvValue("PROCESS_INSTANCE_ID", false, false) << "-"
     << static_cast<long long>(time(nullptr)) << "-" << g_requestCounter.fetch_add(1);
  req.addRequestHeadEntry("x-request-id", id.str());
  ZetoEmgrTrace(3, "start get subscibeevent from mc by /rest/mc/v1/subscibeevent/query>>>>>>>>>>>>");
  for (int i = 0; i < kQueryAttempts; ++i) {
    CHttpResponse rsp;
    client.synSendRequest(req, rsp, true);
    int status = rsp.getStatusCode();
    if (status != 200) {
      ZetoEmgrTrace(1,
                    "[GetEventSubscibeFromMC] failure,url is <%s>, response status is <%d>, response content is <%s>",
                    kQueryPath, status, rsp.getResponseBody().c_str());
      PauseBetweenAttempts();
      continue;
    }
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader) {
      ZetoEmgrTrace(1, "newCharReader failed");
      PauseBetweenAttempts();
      continue;
    }
    // An answer that does not parse gives an empty list.
    std::vector<EventSubscibe> recs;
    ParseRecords(*reader, rsp.getResponseBody(), recs);
    // The swap replaces whatever the caller had in `out`, so records are not appended to earlier
    // ones.
    out.swap(recs);
    ZetoEmgrTrace(3, "subscibeevent get success, total %d", static_cast<int>(out.size()));
    ZetoEmgrTrace(3, "end get subscibeevent from mc by /rest/mc/v1/subscibeevent/query<<<<<<<<<<<<<<");
    return true;
  }
  ZetoEmgrTrace(3, "end get subscibeevent from mc by /rest/mc/v1/subscibeevent/query<<<<<<<<<<<<<<");
  return false;
}

// Holds all mutable state behind m_lock. Loading and registering take it exclusively, while
// sending, dispatching and copying the list share it. The private load helper expects the lock to
// be held already, since std::shared_mutex is not recursive.
class TEEventMgrExImpl : public TEEventMgrEx {
 public:
  ~TEEventMgrExImpl() override {
    // Waits for handlers that are still running, because InvokeReceiveEventI keeps the shared lock
    // during ReceiveEvent.
    std::unique_lock<std::shared_mutex> w(m_lock);
    m_subs.clear();
    // The manager owns the registered handlers, so their registrants must not delete them.
    for (auto& kv : m_handlers) delete kv.second;
    m_handlers.clear();
  }
  // The subscriptions are fetched under the write lock: senders and
  // receivers wait for a load that is running, its retries included.
  int Init() override {
    std::unique_lock<std::shared_mutex> w(m_lock);
    // Makes repeated calls cheap once a call has succeeded. A failed load leaves the flag false,
    // so a later call fetches again.
    if (m_bLoaded) return 0;
    int rc = GetDBDataI();
    if (rc == 0) m_bLoaded = true;
    return rc;
  }
  // Fetches regardless of m_bLoaded. When the fetch fails, the previous subscriptions stay in use.
  int Reload() override {
    std::unique_lock<std::shared_mutex> w(m_lock);
    return GetDBDataI();
  }
  int RegEventHandler(TEEventHandlerEx* handler) override;
  int SendEvent(unsigned long eventId, unsigned long subId, TEAsnEventParam* param) override;
  int PostEvent(unsigned long eventId, unsigned long subId, TEAsnEventParam* param) override;
  int RegTaskFactory() override { return ZetoAppMgr::Instance()->RegTaskFactory(&TECreateEventTask, 1); }
  int ProcessEventMsg(CmdMSG* msg) override;
  // Returns a copy, so the caller can walk it without the lock while a reload replaces the list.
  std::vector<EventSubscibe> GetSubscriptions() override {
    std::shared_lock<std::shared_mutex> r(m_lock);
    return m_subs;
  }

 private:
  // With the write lock held.
  int GetDBDataI() {
    // Fetched into a local list and swapped in only on success, so a failed query cannot empty
    // m_subs.
    std::vector<EventSubscibe> recs;
    if (!GetEventSubscibeFromMC(recs)) {
      ZetoEmgrTrace(1, "GetEventSubscibeFromMC failed 10 times");
      return -1;
    }
    m_subs.swap(recs);
    ZetoEmgrTrace(3, "TEEventMgrExImpl::GetDBDataI get subsrcibe information success.[%d]",
                  static_cast<int>(m_subs.size()));
    return 0;
  }
  // Sends to every record of the event: the number of messages sent, or with
  // wait the number of receipts; sentOut, when given, gets the messages sent.
  int SendEventMsgI(unsigned long eventId, unsigned long subId, TEAsnEventParam* param, uint32_t wait,
                    uint16_t resultSn, int* sentOut = nullptr);
  int SendEventRepsI(const CmdMSG* req, uint16_t sn, uint32_t eventId, int32_t result);
  int InvokeReceiveEventI(uint32_t eventId, uint32_t handlerId, unsigned long subId, TEAsnEventParam* param);

  std::shared_mutex m_lock;
  // Keyed by GetHandlerID; the map owns its values.
  std::map<uint32_t, TEEventHandlerEx*> m_handlers;
  // Replaced as a whole by a load, never edited record by record.
  std::vector<EventSubscibe> m_subs;
  // Set by Init alone; a successful Reload does not set it, so an Init that follows still fetches
  // once.
  bool m_bLoaded = false;
};

// Takes ownership of a non-null handler. The ID is read once at registration, so the handler is
// found under that value from then on.
int TEEventMgrExImpl::RegEventHandler(TEEventHandlerEx* handler) {
  if (handler == nullptr) {
    ZetoEmgrTrace(1, "TEEventMgrExImpl::RegEventHandler pEventHandler is null.");
    return -1;
  }
  std::unique_lock<std::shared_mutex> w(m_lock);
  unsigned int id = handler->GetHandlerID();
  if (m_handlers.count(id) != 0) {
    ZetoEmgrTrace(1, "TEEventMgrExImpl::RegEventHandler handler is repeat. HandlerID=%d, TEEventHandlerEx=0x%x",
                  static_cast<int>(id), static_cast<unsigned int>(reinterpret_cast<uintptr_t>(handler)));
    // The refused handler is destroyed as well, so after this -1 the caller must not use the
    // pointer again.
    delete handler;
    return -1;
  }
  m_handlers[id] = handler;
  ZetoEmgrTrace(3, "TEEventMgrExImpl::RegEventHandler register handler success. HandlerID=%d, TEEventHandlerEx=0x%x",
                static_cast<int>(id), static_cast<unsigned int>(reinterpret_cast<uintptr_t>(handler)));
  return 0;
}

// Two serial numbers are in play: `sn`, allocated here, marks the receipts, while `resultSn`
// belongs to the caller and travels in the body for the later result. With wait 0 the method
// returns right after sending.
int TEEventMgrExImpl::SendEventMsgI(unsigned long eventId, unsigned long subId, TEAsnEventParam* param, uint32_t wait,
                                    uint16_t resultSn, int* sentOut) {
  int sent = 0;
  // Taken before the first early exit, so each way out has a matching Release.
  param->AddRef(1);
  ZetoTask* task = ZetoGetCurrentTask();
  if (task == nullptr) {
    ZetoEmgrTrace(1, "TEEventMgrExImpl::SendEventMsgI ZetoGetCurrentTask return null.");
    param->Release(1);
    return 0;
  }
  uint16_t sn = task->AllocMsgSn();
  // A receipt may come before the wait for it starts: it stays for the wait.
  if (wait != 0) task->HoldForWait();
  {
    // The shared lock covers only the sending loop. Held across the receipt waits below, it would
    // keep Init, Reload and RegEventHandler out until the last receipt or timeout.
    std::shared_lock<std::shared_mutex> r(m_lock);
    for (const EventSubscibe& rec : m_subs) {
      // Compared at 64 bits because unsigned long may be wider than the stored ID: event
      // 0x100000005 must not match a record for event 5.
      if (static_cast<uint64_t>(rec.uiEventID) != static_cast<uint64_t>(eventId)) continue;
      char* bytes = nullptr;
      long n = 0;
      // A failure here skips this record only. Skipped records are not counted in `sent`, so no
      // receipt is awaited for them.
      if (param->GetBinStream(&bytes, n) != 0) {
        ZetoEmgrTrace(1, "TEEventMgrExImpl::SendEventMsgI GetBinStream return fail.");
        continue;
      }
      CmdMSG* msg = ZetoAllocCmdMsg(kHeadLen + static_cast<size_t>(n));
      if (msg == nullptr) {
        ZetoEmgrTrace(1, "TEEventMgrExImpl::SendEventMsgI new msg fail.");
        continue;
      }
      task->FillCmdMsgHead(msg);
      msg->m_ucKind = ZETO_MSG_SYN_REQ;
      msg->m_ucSrcTmId = task->GetTaskMgrID();
      msg->m_usDstProcId = rec.usProcID;
      msg->m_usDstHandle = rec.iProcHandle == -1 ? ZetoGetProcHandle() : static_cast<uint16_t>(rec.iProcHandle);
      msg->m_ucDstTmId = rec.ucModule;
      // Priority 1 addresses the task TE_EVENT_TASK_ID, priority 0 addresses task 0.
      msg->m_usDstTaskId = rec.ucPriority != 0 ? TE_EVENT_TASK_ID : 0;
      msg->m_ulCmdCode = TE_EVENT_EX_CMD;
      // The length field counts two more than the body. With 10 parameter bytes the body is 28 and
      // the field 30, and the receiver subtracts 20 to get 10 back.
      msg->m_ulDataLen = static_cast<uint32_t>(kHeadLen + static_cast<size_t>(n) + 2);
      // All messages of one call share this number, so receipts are counted rather than matched to
      // single records.
      ZetoMsgSetSn(msg, sn);
      uint8_t* b = msg->Body();
      PutBE32(b, static_cast<uint32_t>(eventId));
      PutBE32(b + 4, rec.uiHandlerID);
      // Only the low 32 bits of subId travel: 0x100000002 arrives as 2.
      PutBE32(b + 8, static_cast<uint32_t>(subId & 0xFFFFFFFFu));
      PutBE32(b + 12, wait);
      b[16] = static_cast<uint8_t>(resultSn >> 8);
      b[17] = static_cast<uint8_t>(resultSn);
      if (memcpy_s(b + kHeadLen, static_cast<size_t>(n), bytes, static_cast<size_t>(n)) != 0)
        ZetoEmgrTrace(1, "TEEventMgrExImpl::SendEventMsgI memcpy_s failed!");
      task->ZetoCmdSendAnsFrameCB(msg);
      ++sent;
    }
  }
  param->Release(1);
  if (sentOut != nullptr) *sentOut = sent;
  int count = sent;
  if (wait != 0 && sent > 0) {
    int receipts = 0;
    // Makes one wait per message sent, and a timeout does not end the loop. With three messages
    // and one silent receiver, receipts ends at 2 after one full timeout.
    for (int i = 0; i < sent; ++i) {
      CmdMSG* a = task->ZetoSynRecvBySn(TE_EVENT_EX_CMD, sn, 30);
      if (a == nullptr) continue;
      ++receipts;
      delete a;
    }
    ZetoEmgrTrace(3, "TEEventMgrExImpl::SendEventMsgI recv %d handle result.", receipts);
    count = receipts;
  }
  if (wait != 0) task->ReleaseWait();
  task->RevokeMsgSn(sn);
  return count;
}

// Sends and then waits in two rounds, first for receipts and then for results. The return value
// tells whether each message sent was answered, not what the handlers returned: a handler result
// of -5 is traced and still counts. When no subscription matches, all counts are 0 and the call
// returns 0.
int TEEventMgrExImpl::SendEvent(unsigned long eventId, unsigned long subId, TEAsnEventParam* param) {
  if (param == nullptr) {
    ZetoEmgrTrace(1, "TEEventMgrExImpl::SendEvent pParam is null.");
    return -1;
  }
  ZetoTask* task = ZetoGetCurrentTask();
  if (task == nullptr) {
    ZetoEmgrTrace(1, "TEEventMgrExImpl::SendEvent ZetoGetCurrentTask return null.");
    return -1;
  }
  // Allocated before sending because the number is written into each message body.
  uint16_t resultSn = task->AllocMsgSn();
  // Results that come while the receipts are awaited stay for their wait.
  task->HoldForWait();
  int sent = 0;
  int receipts = SendEventMsgI(eventId, subId, param, 1, resultSn, &sent);
  ZetoEmgrTrace(3, "TEEventMgrExImpl::SendEvent send success %d msg.", receipts);
  int results = 0;
  // Awaits one result per receipt, so a message that was never acknowledged costs no second
  // timeout. With 3 sent and 2 receipts, at most 2 results are awaited and the call returns -1, as
  // it does with 3 receipts but only 2 results.
  for (int i = 0; i < receipts; ++i) {
    CmdMSG* a = task->ZetoSynRecvBySn(TE_EVENT_EX_CMD, resultSn, 30);
    if (a == nullptr) continue;
    // Only an answer of exactly 19 + 2 = 21 counts as a result; this also ensures that the four
    // bytes at offset 12 belong to the body.
    if (a->m_ulDataLen == kAnswerLen + 2) {
      ZetoEmgrTrace(3, "TEEventMgrExImpl::SendEvent one event result is %d.",
                    static_cast<int32_t>(GetBE32(a->Body() + 12)));
      ++results;
    }
    delete a;
  }
  ZetoEmgrTrace(3, "TEEventMgrExImpl::SendEvent recv %d handle result.", results);
  task->ReleaseWait();
  task->RevokeMsgSn(resultSn);
  // A message without receipt or result did not reach its handler.
  return receipts == sent && results == sent ? 0 : -1;
}

// Sends without waiting. The count is only traced, so 0 comes back even when nothing matched.
// Receivers still send their receipt, but nobody awaits it here.
int TEEventMgrExImpl::PostEvent(unsigned long eventId, unsigned long subId, TEAsnEventParam* param) {
  if (param == nullptr) {
    ZetoEmgrTrace(1, "TEEventMgrExImpl::PostEvent pParam is null.");
    return -1;
  }
  int n = SendEventMsgI(eventId, subId, param, 0, 0);
  ZetoEmgrTrace(3, "TEEventMgrExImpl::PostEvent send success %d msg.", n);
  return 0;
}

// Serves for both the receipt and the result; `sn` decides which of the sender's waits the answer
// meets.
int TEEventMgrExImpl::SendEventRepsI(const CmdMSG* req, uint16_t sn, uint32_t eventId, int32_t result) {
  ZetoTask* task = ZetoGetCurrentTask();
  if (task == nullptr) {
    ZetoEmgrTrace(1, "TEEventMgrExImpl::SendEventRepsI ZetoGetCurrentTask return null.");
    return -1;
  }
  CmdMSG* a = ZetoAllocCmdMsg(kAnswerLen);
  if (a == nullptr) {
    ZetoEmgrTrace(1, "TEEventMgrExImpl::SendEventRepsI new msg return null.");
    return -1;
  }
  task->FillCmdMsgHead(a);
  a->m_ucKind = ZETO_MSG_SYN_RSP;
  a->m_ucSrcTmId = task->GetTaskMgrID();
  // The request's source fields become the destination, which brings the answer back to the task
  // that sent the request.
  a->m_usDstProcId = req->m_usSrcProcId;
  a->m_usDstHandle = req->m_usSrcHandle;
  a->m_ucDstTmId = req->m_ucSrcTmId;
  a->m_usDstTaskId = req->m_usSrcTaskId;
  a->m_ulCmdCode = TE_EVENT_EX_CMD;
  a->m_ulDataLen = kAnswerLen + 2;
  ZetoMsgSetSn(a, sn);
  PutBE32(a->Body(), eventId);
  // The cast keeps the bit pattern: -1 travels as FF FF FF FF, and SendEvent's cast back to
  // int32_t gives -1 again.
  PutBE32(a->Body() + 12, static_cast<uint32_t>(result));
  return task->ZetoCmdSendAnsFrameCB(a) == 0 ? 0 : -1;
}

int TEEventMgrExImpl::InvokeReceiveEventI(uint32_t eventId, uint32_t handlerId, unsigned long subId,
                                          TEAsnEventParam* param) {
  // Held while the handler runs, so the handler cannot be deleted under it. ReceiveEvent must
  // therefore not call Init, Reload or RegEventHandler on this thread, as they wait for this same
  // lock.
  std::shared_lock<std::shared_mutex> r(m_lock);
  auto it = m_handlers.find(handlerId);
  if (it == m_handlers.end()) {
    ZetoEmgrTrace(1, "TEEventMgrExImpl::InvokeReceiveEventI EventID=%d not find Hander[ID=%d].",
                  static_cast<int>(eventId), static_cast<int>(handlerId));
    // With no handler for the ID the result is 0, and ProcessEventMsg still sends it to a waiting
    // sender, which is spared a timeout.
    return 0;
  }
  if (it->second == nullptr) {
    ZetoEmgrTrace(1, "TEEventMgrExImpl::InvokeReceiveEventI EventID=%d HanderID=%d, handler is null.",
                  static_cast<int>(eventId), static_cast<int>(handlerId));
    return 0;
  }
  return it->second->ReceiveEvent(eventId, subId, param);
}

int TEEventMgrExImpl::ProcessEventMsg(CmdMSG* msg) {
  if (msg == nullptr) {
    ZetoEmgrTrace(1, "TEEventMgrExImpl::ProcessEventMsg pMsg is null.");
    return -1;
  }
  // 20 is the 18-byte head plus the 2 extra bytes of the length field, so a message with no
  // parameter bytes is refused. The check must precede the reads below, and it keeps `n` at 1 or
  // more.
  if (msg->m_ulDataLen <= 20 || !msg->LengthsValid()) {
    ZetoEmgrTrace(1, "TEEventMgrExImpl::ProcessEventMsg pMsg length error.");
    return -1;
  }
  const uint8_t* b = msg->Body();
  uint32_t eventId = GetBE32(b);
  uint32_t handlerId = GetBE32(b + 4);
  uint32_t subId = GetBE32(b + 8);
  uint32_t wait = GetBE32(b + 12);
  uint16_t resultSn = static_cast<uint16_t>((b[16] << 8) | b[17]);
  uint16_t sn = ZetoMsgGetSn(msg);
  // The receipt goes out before the handler runs, so the sender's first wait does not include the
  // handler's time. A failed receipt is traced and the event is still handled.
  if (SendEventRepsI(msg, sn, eventId, 0) != 0)
    ZetoEmgrTrace(1, "TEEventMgrExImpl::ProcessEventMsg send recv ok msg fail.");
  long n = static_cast<long>(msg->m_ulDataLen) - 20;
  TEAsnEventParam* param = new TEAsnEventParam(reinterpret_cast<const char*>(b + kHeadLen), n);
  param->AddRef(1);
  int result = InvokeReceiveEventI(eventId, handlerId, subId, param);
  param->Release(1);
  // The second answer uses the serial number from the body and goes out only for wait 1, the value
  // SendEvent passes. Once the length check has passed, the method returns 0 whatever the handler
  // or the answers gave.
  if (wait == 1 && SendEventRepsI(msg, resultSn, eventId, result) != 0)
    ZetoEmgrTrace(1, "TEEventMgrExImpl::ProcessEventMsg send handle result fail.");
  return 0;
}

// Guards the pEventMgr pointer only; the manager's own state is under m_lock.
std::mutex g_exMutex;

}  // namespace

TEEventMgrEx* TEEventMgrEx::Instance() {
  std::lock_guard<std::mutex> l(g_exMutex);
  if (pEventMgr != nullptr) return pEventMgr;
  // The callback is registered before the object exists. A message arriving in between blocks on
  // g_exMutex in ProcessEventMsg_i and then finds the finished manager. The return codes of both
  // registrations are only traced.
  int r = ZetoAppMgr::Instance()->RegEventMsgHandler(&TEEventMgrEx::ProcessEventMsg_i, 1);
  ZetoEmgrTrace(3, "TEEventMgrEx::Instance RegEventMsgHandler return %d.", r);
  pEventMgr = new TEEventMgrExImpl;
  r = pEventMgr->RegTaskFactory();
  ZetoEmgrTrace(3, "TEEventMgrEx::Instance RegTaskFactory return %d.", r);
  return pEventMgr;
}

// A later Instance call builds a fresh manager, which needs Init and its handlers registered
// again.
void TEEventMgrEx::Destroy() {
  std::lock_guard<std::mutex> l(g_exMutex);
  delete pEventMgr;
  pEventMgr = nullptr;
}

int TEEventMgrEx::ProcessEventMsg_i(CmdMSG* msg) {
  std::string token;
  // The token of the message being processed (the host's current message).
  // Event messages come from server processes only: one that carries a
  // client's token, or whose sender nobody vouched for, is not processed.
  if (ZetoMsgGetToken(token, nullptr) != 0) {
    ZetoEmgrTrace(1, "TEEventMgrEx::ProcessEventMsg_i discard msg");
    return -1;
  }
  TEEventMgrEx* mgr = nullptr;
  {
    std::lock_guard<std::mutex> l(g_exMutex);
    mgr = pEventMgr;
  }
  // Before the first Instance call and after Destroy there is no manager, and the message is
  // refused with -1.
  return mgr != nullptr ? mgr->ProcessEventMsg(msg) : -1;
}
