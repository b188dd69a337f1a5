#include "ZetoTransport.h"

#include "CProcID.h"
#include "CmdMSG.h"
#include "ZetoErrorCode.h"
#include "ZetoHostLog.h"
#include "ZetoWarnLimit.h"

#include <nats/nats.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
const char* kLog = "transport";

std::string PointSubject(uint16_t proc, uint16_t handle) {
  return "tolva.p." + std::to_string(proc) + "." + std::to_string(handle);
}
std::string QueueSubject(uint16_t proc) { return "tolva.q." + std::to_string(proc); }
std::string BcastSubject(uint16_t proc) { return "tolva.b." + std::to_string(proc); }
std::string HandleSubject(uint16_t proc, uint16_t handle) {
  return "tolva.h." + std::to_string(proc) + "." + std::to_string(handle);
}
}  // namespace

struct ZetoTransport::Impl {
  std::mutex mutex;
  std::atomic<bool> open{false};
  bool localOnly = true;
  uint16_t procId = 0;
  uint16_t handle = 0;
  std::shared_ptr<Receiver> receiver;
  natsConnection* nc = nullptr;
  std::vector<natsSubscription*> subs;

  std::shared_ptr<Receiver> GetReceiver() {
    std::lock_guard<std::mutex> lock(mutex);
    return receiver;
  }

  static void OnNatsMsg(natsConnection*, natsSubscription*, natsMsg* m, void* closure) {
    auto* self = static_cast<Impl*>(closure);
    CmdMSG* msg = ZetoParseCmdMsg(natsMsg_GetData(m), static_cast<size_t>(natsMsg_GetDataLength(m)));
    natsMsg_Destroy(m);
    if (msg == nullptr) {
      static ZetoWarnLimit limit;
      uint64_t held = 0;
      if (limit.Allow(held)) {
        ZetoHostLog(ZETO_HLOG_WARN, kLog, "dropped a malformed message from NATS (%llu more since the last report)",
                    static_cast<unsigned long long>(held));
      }
      return;
    }
    auto rcv = self->GetReceiver();
    if (!self->open.load() || !rcv) {
      delete msg;
      return;
    }
    (*rcv)(msg);
  }

  // Answers the handle probe of another starting process: the handle is taken.
  static void OnHandleProbe(natsConnection* conn, natsSubscription*, natsMsg* m, void*) {
    const char* reply = natsMsg_GetReply(m);
    if (reply != nullptr) natsConnection_PublishString(conn, reply, "taken");
    natsMsg_Destroy(m);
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

  // True when nobody holds the handle (no subscriber on its probe subject).
  bool HandleFree(uint16_t h) {
    natsMsg* reply = nullptr;
    natsStatus s = natsConnection_RequestString(&reply, nc, HandleSubject(procId, h).c_str(), "probe", 500);
    if (reply != nullptr) natsMsg_Destroy(reply);
    return s == NATS_NO_RESPONDERS;
  }

  void Disconnect() {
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
  if (s == NATS_OK) s = natsOptions_SetURL(opts, url.c_str());
  if (s == NATS_OK) s = natsOptions_SetTimeout(opts, 3000);
  if (s == NATS_OK) s = natsOptions_SetMaxReconnect(opts, -1);
  if (s == NATS_OK) s = natsOptions_SetReconnectWait(opts, 200);
  // Requests and answers are small and latency-bound: write at once instead
  // of waiting for the flusher.
  if (s == NATS_OK) s = natsOptions_SetSendAsap(opts, true);
  if (s == NATS_OK) s = natsConnection_Connect(&d.nc, opts);
  natsOptions_Destroy(opts);
  if (s != NATS_OK) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "cannot connect to %s: %s", url.c_str(), natsStatus_GetText(s));
    d.nc = nullptr;
    return ZETO_ERR_SEND;
  }
  uint16_t h = handle;
  if (h == 0) {
    uint16_t start = static_cast<uint16_t>(getpid() % 10000 + 1);
    for (int i = 0; i < 64 && h == 0; ++i) {
      uint16_t cand = static_cast<uint16_t>((start - 1 + i) % 10000 + 1);
      if (d.HandleFree(cand)) h = cand;
    }
    if (h == 0) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "no free handle for process %u", procId);
      d.Disconnect();
      return ZETO_ERR_SEND;
    }
  }
  d.handle = h;
  bool ok = d.Subscribe(HandleSubject(procId, h), nullptr, &Impl::OnHandleProbe) &&
            d.Subscribe(PointSubject(procId, h), nullptr, &Impl::OnNatsMsg) &&
            d.Subscribe(QueueSubject(procId), ("q" + std::to_string(procId)).c_str(), &Impl::OnNatsMsg) &&
            d.Subscribe(BcastSubject(procId), nullptr, &Impl::OnNatsMsg);
  if (ok) ok = natsConnection_FlushTimeout(d.nc, 3000) == NATS_OK;
  if (!ok) {
    d.Disconnect();
    return ZETO_ERR_SEND;
  }
  d.open.store(true);
  ZetoHostLog(ZETO_HLOG_INFO, kLog, "process %u registered as handle %u on %s", procId, h, url.c_str());
  return ZETO_SUCCESS;
}

void ZetoTransport::Close() {
  Impl& d = *m_impl;
  d.open.store(false);
  // Disconnect outside the lock: NATS delivery threads may be asking for the
  // receiver right now.
  std::vector<natsSubscription*> subs;
  natsConnection* nc = nullptr;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    subs.swap(d.subs);
    nc = d.nc;
    d.nc = nullptr;
  }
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
              (msg->m_usDstHandle == d.handle || !CProcID::IsInstance(msg->m_usDstHandle));
  natsConnection* nc = nullptr;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    nc = d.nc;
  }
  if (self || (nc == nullptr && (bcast ? msg->m_usDstProcId == d.procId : false))) {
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
  std::string subject = bcast ? BcastSubject(msg->m_usDstProcId)
                        : CProcID::IsInstance(msg->m_usDstHandle) ? PointSubject(msg->m_usDstProcId, msg->m_usDstHandle)
                                                                   : QueueSubject(msg->m_usDstProcId);
  natsStatus s = natsConnection_Publish(nc, subject.c_str(), msg->Bytes(), static_cast<int>(msg->WireLen()));
  delete msg;
  if (s != NATS_OK) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "publish to %s failed: %s", subject.c_str(), natsStatus_GetText(s));
    return ZETO_ERR_SEND;
  }
  return ZETO_SUCCESS;
}
