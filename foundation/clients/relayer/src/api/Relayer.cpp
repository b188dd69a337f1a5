#include "RELAYER.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "BasicDataMgr.h"
#include "DFWDefs.h"
#include "MessageHandlers.h"

namespace RELAYER {
namespace {

constexpr uint8_t kTaskMgr = 250;
constexpr int kInitTimeout = 10;
constexpr uint16_t kClientProc = 3003;
constexpr unsigned kNoDevice = 0xFFFFFFFFu;

// One lazily prepared handler: set once under its own mutex, then read freely.
template <typename H>
class Group {
 public:
  H* Get() {
    if (H* h = m_handler.load()) return h;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (H* h = m_handler.load()) return h;
    BasicDataMgr* dm = BasicDataMgr::getInstance();
    if (dm->InitEnv(kTaskMgr, kInitTimeout) != 0) return nullptr;
    H* h = H::getInstance();
    h->BindToDataMgr(dm);
    m_handler.store(h);
    return h;
  }

 private:
  std::mutex m_mutex;
  std::atomic<H*> m_handler{nullptr};
};

Group<BasicMessageHandler> g_facade;
Group<BasicBufMessageHandler> g_buffer;
Group<BasicLocateNameMessageHandler> g_locate;

struct OwnedBuffer {
  explicit OwnedBuffer(void* p) : ptr(static_cast<char*>(p)) {}
  ~OwnedBuffer() { delete[] ptr; }
  char* ptr;
};

TaskDeskInfo Desk(const CKLDMsgAddr& a) {
  return TaskDeskInfo(static_cast<uint16_t>(a.m_uiTaskID & 0xFFFF), static_cast<uint16_t>(a.m_uiDeskID & 0xFFFF));
}

// Task manager and process id of the address's locate name; the first error.
uint32_t Resolve(const CKLDMsgAddr& addr, uint8_t& tm, uint16_t& proc) {
  tm = 255;
  proc = 65535;
  uint32_t rc = KLDgetTaskMgrIDByLocateName(tm, addr.m_strLocateName);
  if (rc != 0) return rc;
  return KLDgetProcIDByLocateName(proc, addr.m_strLocateName);
}

// Where the sends to an address go: its task manager and process id, and
// the handler that sends.
template <typename H>
struct Routed {
  uint8_t tm = 255;
  uint16_t proc = 65535;
  H* handler = nullptr;
};

// Routes the address through the group's handler: the first error,
// DFW_ERR_API_INIT without a handler.
template <typename H>
uint32_t Route(const CKLDMsgAddr& addr, Group<H>& group, Routed<H>& r) {
  uint32_t rc = Resolve(addr, r.tm, r.proc);
  if (rc != 0) return rc;
  r.handler = group.Get();
  if (r.handler == nullptr) return DFW_ERR_API_INIT;
  return 0;
}

// The data manager, started; null (and released again) when it does not start.
BasicDataMgr* StartedDataMgr() {
  BasicDataMgr* dm = BasicDataMgr::getInstance();
  if (dm->InitEnv(kTaskMgr, kInitTimeout) == 0) return dm;
  BasicDataMgr::finalize();
  return nullptr;
}

}  // namespace

CKLDMsgAddr::CKLDMsgAddr(const std::string& locateName, const unsigned& taskId, const unsigned& deskId)
    : m_strLocateName(locateName), m_uiTaskID(taskId), m_uiDeskID(deskId) {}
CKLDMsgAddr::CKLDMsgAddr(const CKLDMsgAddr& other) = default;
CKLDMsgAddr& CKLDMsgAddr::operator=(const CKLDMsgAddr& other) {
  if (this != &other) {
    m_strLocateName = other.m_strLocateName;
    m_uiTaskID = other.m_uiTaskID;
    m_uiDeskID = other.m_uiDeskID;
  }
  return *this;
}
CKLDMsgAddr::~CKLDMsgAddr() = default;

uint32_t KLDRespMsg(CmdMSG* request, AsnType* response, ZetoTask*) {
  BasicMessageHandler* h = g_facade.Get();
  if (h == nullptr) return DFW_ERR_API_INIT;
  return h->SendDFWResp(request, response);
}

uint32_t KLDRespMsg(CmdMSG* request, void* buf, unsigned len) {
  OwnedBuffer own(buf);
  BasicBufMessageHandler* h = g_buffer.Get();
  if (h == nullptr) return DFW_ERR_API_INIT;
  return h->SendDFWResp(request, own.ptr, own.ptr != nullptr ? len : 0);
}

uint32_t KLDSynSendMsg(const CKLDMsgAddr& addr, unsigned cmdCode, AsnType& request, AsnType* response, unsigned devId,
                       int timeout) {
  BasicLocateNameMessageHandler* h = g_locate.Get();
  if (h == nullptr) return DFW_ERR_API_INIT;
  if (devId == kNoDevice)
    return h->SendDFWSynMsg(addr.m_strLocateName, cmdCode, request, response, Desk(addr), timeout);
  return h->SendDFWSynMsg(addr.m_strLocateName, cmdCode, devId, request, response, Desk(addr), timeout);
}

uint32_t KLDAsynSendMsg(const CKLDMsgAddr& addr, unsigned cmdCode, AsnType& request, unsigned devId) {
  BasicLocateNameMessageHandler* h = g_locate.Get();
  if (h == nullptr) return DFW_ERR_API_INIT;
  if (devId == kNoDevice) return h->SendDFWAsynMsg(addr.m_strLocateName, cmdCode, request, Desk(addr));
  return h->SendDFWAsynMsg(addr.m_strLocateName, cmdCode, devId, request, Desk(addr));
}

uint32_t KLDgetProcIDByLocateName(unsigned short& procId, const std::string& locateName) {
  BasicDataMgr* dm = StartedDataMgr();
  if (dm == nullptr) return DFW_ERR_API_INIT;
  return dm->getProcIDByLocateName(procId, locateName);
}

uint32_t KLDgetTaskMgrIDByLocateName(unsigned char& taskMgrId, const std::string& locateName) {
  BasicDataMgr* dm = StartedDataMgr();
  if (dm == nullptr) return DFW_ERR_API_INIT;
  return dm->getTaskMgrIDByLocateName(taskMgrId, locateName);
}

uint32_t KLDSendBCMsg(const CKLDMsgAddr& addr, unsigned cmdCode, const AsnType& msg) {
  Routed<BasicMessageHandler> r;
  uint32_t rc = Route(addr, g_facade, r);
  if (rc != 0) return rc;
  return r.handler->SendDFWBCMsg(cmdCode, msg, r.proc, r.tm);
}

uint32_t KLDSendBCMsgInLocalMDP(CKLDMsgAddr& addr, unsigned cmdCode, const AsnType& msg) {
  Routed<BasicMessageHandler> r;
  uint32_t rc = Route(addr, g_facade, r);
  if (rc != 0) return rc;
  return r.handler->SendDFWBCMsgInLocalMDP(cmdCode, msg, r.proc, r.tm);
}

uint32_t KLDSynSendMsg(const CKLDMsgAddr& addr, unsigned cmdCode, void* buf, unsigned len, void*& rspBuf,
                       unsigned& rspLen, unsigned devId, int timeout) {
  OwnedBuffer own(buf);
  uint8_t tm = 255;
  uint16_t proc = 65535;
  uint32_t rc = Resolve(addr, tm, proc);
  if (rc != 0) return rc;
  BasicBufMessageHandler* h = g_buffer.Get();
  if (h == nullptr) {
    DFWTrace(1, "pMsgHandler is NULL");
    return DFW_ERR_API_INIT;
  }
  uint32_t n = own.ptr != nullptr ? len : 0;
  if (devId < kNoDevice)
    return h->SendDFWSynMsg(cmdCode, devId, own.ptr, n, &rspBuf, rspLen, proc, tm, Desk(addr), timeout);
  return h->SendDFWSynMsg(cmdCode, own.ptr, n, &rspBuf, rspLen, proc, tm, Desk(addr), timeout);
}

uint32_t KLDAsynSendMsg(const CKLDMsgAddr& addr, unsigned cmdCode, void* buf, unsigned len, unsigned devId) {
  OwnedBuffer own(buf);
  Routed<BasicBufMessageHandler> r;
  uint32_t rc = Route(addr, g_buffer, r);
  if (rc != 0) return rc;
  uint32_t n = own.ptr != nullptr ? len : 0;
  if (devId == kNoDevice) return r.handler->SendDFWAsynMsg(cmdCode, own.ptr, n, r.proc, r.tm, Desk(addr));
  return r.handler->SendDFWAsynMsg(cmdCode, devId, own.ptr, n, r.proc, r.tm, Desk(addr));
}

uint32_t KLDSendBCMsg(const CKLDMsgAddr& addr, unsigned cmdCode, void* buf, unsigned len) {
  OwnedBuffer own(buf);
  Routed<BasicBufMessageHandler> r;
  uint32_t rc = Route(addr, g_buffer, r);
  if (rc != 0) return rc;
  return r.handler->SendDFWBCMsg(cmdCode, own.ptr, own.ptr != nullptr ? len : 0, r.proc, r.tm);
}

uint32_t KLDSendMsg2Client(unsigned short procHandle, unsigned cmdCode, AsnType& msg) {
  BasicMessageHandler* h = g_facade.Get();
  if (h == nullptr) return DFW_ERR_API_INIT;
  if (procHandle != 0) return h->SendDFWAsynMsg(cmdCode, kClientProc, procHandle, msg, 0);
  return h->SendDFWBCMsgInLocalMDP(cmdCode, msg, kClientProc, 0);
}

uint32_t KLDSendMsg2Client(unsigned short procHandle, unsigned cmdCode, void* buf, unsigned len) {
  OwnedBuffer own(buf);
  BasicBufMessageHandler* h = g_buffer.Get();
  if (h == nullptr) return DFW_ERR_API_INIT;
  uint32_t n = own.ptr != nullptr ? len : 0;
  if (procHandle != 0) return h->SendDFWAsynMsg(cmdCode, own.ptr, n, kClientProc, procHandle, 0, TaskDeskInfo(0, 0));
  return h->SendDFWBCMsgInLocalMDP(cmdCode, own.ptr, n, kClientProc, 0);
}

}  // namespace RELAYER
