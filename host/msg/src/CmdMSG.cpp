#include "CmdMSG.h"

#include "CProcID.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// Every allocation carries its usable size in front of the message, then the
// message's origin (ZetoMsgOrigin).
constexpr size_t kPrefix = 16;
struct Prefix {
  size_t capacity;
  uint8_t origin;
  uint8_t lead;  // kLeadStep units between the allocation and the prefix
  uint16_t originProc;
  uint16_t originHandle;
  uint16_t pad2;
};
static_assert(sizeof(Prefix) == kPrefix, "message prefix");
// Where a message starts in its allocation. From some 2 KiB on, a copy
// whose destination lies 1 to 63 bytes after its source, modulo 4096, runs
// three to twenty times slower on current x86 cores (the string move's loads
// wait on stores they seem to alias). Allocators put large blocks at or near
// the start of a page: the NATS connection's write buffer, where a publish
// copies a message after a protocol line of some 10 to 48 bytes, and the
// buffers a message's bytes are copied from, whose offsets in their pages
// vary (a received body lies after the NATS message's subjects). So a
// message of that size is moved on in kLeadStep steps until it neither
// starts within 64 bytes of a page boundary nor lies 1 to 63 bytes after,
// modulo 4096, the bytes it is filled from when its maker knows them. Of
// kLeadSteps positions at most 8 start near a page boundary and at most 4
// lie just after the source: one of the first 13 always does.
constexpr size_t kLeadFrom = 2048;
constexpr uintptr_t kPage = 4096;
constexpr uintptr_t kNear = 64;
constexpr size_t kLeadStep = 16;
constexpr size_t kLeadSteps = 16;
static_assert(kLeadStep % 16 == 0 && kLeadSteps > 2 * kNear / kLeadStep + (kNear + kLeadStep - 1) / kLeadStep,
              "message lead");
bool NearPageStart(uintptr_t p) { return ((p + kNear) & (kPage - 1)) < 2 * kNear; }
bool JustAfter(uintptr_t dst, uintptr_t src) {
  const uintptr_t d = (dst - src) & (kPage - 1);
  return d != 0 && d < kNear;
}
Prefix* OwnPrefixOf(const CmdMSG* msg) {
  return reinterpret_cast<Prefix*>(reinterpret_cast<char*>(const_cast<CmdMSG*>(msg)) - kPrefix);
}

// A message read in place (ZetoAdoptCmdMsg) has no prefix of ours in front
// of it: what the prefix holds is kept in a slot of this table, found by the
// message's address a few probes from its hash. The table is looked at only
// while it holds a message; when the probes find no free slot the caller
// copies the bytes instead.
struct Adopted {
  std::atomic<const CmdMSG*> msg{nullptr};
  Prefix meta{};
  size_t tail = 0;
  void (*release)(void*) = nullptr;
  void* owner = nullptr;
};
constexpr size_t kAdoptSlots = 1024;
constexpr size_t kAdoptProbes = 8;
Adopted g_adopted[kAdoptSlots];
std::atomic<size_t> g_adoptedCount{0};

size_t AdoptHash(const CmdMSG* msg) {
  uint64_t v = reinterpret_cast<uintptr_t>(msg);
  v = (v ^ (v >> 29)) * 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(v >> 40);
}

Adopted* FindAdopted(const CmdMSG* msg) {
  if (g_adoptedCount.load(std::memory_order_acquire) == 0) return nullptr;
  const size_t h = AdoptHash(msg);
  for (size_t i = 0; i < kAdoptProbes; ++i) {
    Adopted& a = g_adopted[(h + i) % kAdoptSlots];
    if (a.msg.load(std::memory_order_acquire) == msg) return &a;
  }
  return nullptr;
}

Prefix* PrefixOf(const CmdMSG* msg) {
  Adopted* a = FindAdopted(msg);
  return a != nullptr ? &a->meta : OwnPrefixOf(msg);
}
void CopyOrigin(const CmdMSG* from, CmdMSG* to) {
  const Prefix* a = PrefixOf(from);
  Prefix* b = PrefixOf(to);
  b->origin = a->origin;
  b->originProc = a->originProc;
  b->originHandle = a->originHandle;
}
constexpr size_t kMaxMessage = size_t(1) << 30;

std::atomic<CmdMSG* (*)()> g_currentProvider{nullptr};
std::atomic<uint32_t> g_sn{0};

// `from`: where the bytes copied to the message's start come from (a source
// address less the offset in the message it is copied to), 0 when unknown.
void* Allocate(size_t total, uintptr_t from) {
  if (total < sizeof(CmdMSG)) total = sizeof(CmdMSG);
  if (total > kMaxMessage) throw std::bad_alloc();
  const bool large = total >= kLeadFrom;
  char* raw = static_cast<char*>(
      std::malloc(total + kPrefix + (large ? kLeadStep * (kLeadSteps - 1) : 0) + ZETO_MSG_TAIL_ROOM));
  if (raw == nullptr) throw std::bad_alloc();
  size_t lead = 0;
  if (large) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw) + kPrefix;
    while (lead + 1 < kLeadSteps) {
      const uintptr_t at = start + lead * kLeadStep;
      if (!NearPageStart(at) && (from == 0 || !JustAfter(at, from))) break;
      ++lead;
    }
  }
  Prefix* p = reinterpret_cast<Prefix*>(raw + lead * kLeadStep);
  std::memset(p, 0, kPrefix);
  p->capacity = total;
  p->lead = static_cast<uint8_t>(lead);
  return reinterpret_cast<char*>(p) + kPrefix;
}
// The `from` of a copy of `src` to offset `at` of a new message.
uintptr_t CopiedFrom(const void* src, size_t at) {
  return src != nullptr ? reinterpret_cast<uintptr_t>(src) - at : 0;
}
}  // namespace

CmdMSG::CmdMSG() {
  std::memset(static_cast<void*>(this), 0, ZETO_MSG_HEAD_LEN);
  m_ucMsgClass = ZETO_MSG_CLASS;
}

void* CmdMSG::operator new(size_t objSize, size_t total) { return Allocate(total > objSize ? total : objSize, 0); }
void* CmdMSG::operator new(size_t objSize, size_t total, const void* from, size_t at) {
  return Allocate(total > objSize ? total : objSize, CopiedFrom(from, at));
}
void* CmdMSG::operator new(size_t objSize) { return Allocate(objSize, 0); }
void CmdMSG::operator delete(void* p) {
  if (p == nullptr) return;
  if (Adopted* a = FindAdopted(static_cast<const CmdMSG*>(p))) {
    void (*release)(void*) = a->release;
    void* owner = a->owner;
    a->msg.store(nullptr, std::memory_order_release);
    g_adoptedCount.fetch_sub(1, std::memory_order_release);
    release(owner);
    return;
  }
  Prefix* prefix = OwnPrefixOf(static_cast<const CmdMSG*>(p));
  std::free(reinterpret_cast<char*>(prefix) - prefix->lead * kLeadStep);
}
void CmdMSG::operator delete(void* p, size_t) { operator delete(p); }
void CmdMSG::operator delete(void* p, size_t, const void*, size_t) { operator delete(p); }

size_t CmdMSG::Capacity() const { return PrefixOf(this)->capacity; }

CmdMSG* ZetoAllocCmdMsg(size_t bodyLen, const void* bodyFrom) {
  if (bodyLen > kMaxMessage) return nullptr;
  CmdMSG* msg = nullptr;
  try {
    msg = new (bodyLen + ZETO_MSG_HEAD_LEN, bodyFrom, ZETO_MSG_HEAD_LEN) CmdMSG;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  msg->m_ulDataLen = static_cast<uint32_t>(bodyLen + 2);
  return msg;
}

CmdMSG* ZetoMakeCmdMsg(const void* body, size_t bodyLen) {
  CmdMSG* msg = ZetoAllocCmdMsg(bodyLen, body);
  if (msg != nullptr && bodyLen > 0) std::memcpy(msg->Body(), body, bodyLen);
  return msg;
}

CmdMSG* ZetoCloneCmdMsg(const CmdMSG* src) {
  if (src == nullptr || !src->LengthsValid()) return nullptr;
  size_t len = src->WireLen();
  CmdMSG* msg = new (len, src, 0) CmdMSG;
  std::memcpy(msg->Bytes(), src->Bytes(), len);
  CopyOrigin(src, msg);
  return msg;
}

CmdMSG* ZetoMakeAnswerTo(const CmdMSG* req, const void* body, size_t len, uint32_t err, uint16_t srcProc,
                         uint16_t srcHandle, uint16_t srcDesk, uint8_t srcTm) {
  CmdMSG* ans = ZetoMakeCmdMsg(body, len);
  if (ans != nullptr) ZetoAddressAnswerTo(ans, req, err, srcProc, srcHandle, srcDesk, srcTm);
  return ans;
}

void ZetoAddressAnswerTo(CmdMSG* ans, const CmdMSG* req, uint32_t err, uint16_t srcProc, uint16_t srcHandle,
                         uint16_t srcDesk, uint8_t srcTm) {
  ans->m_ucMsgClass = req->m_ucMsgClass;
  ans->m_usSrcDeskId = srcDesk;
  ans->m_usDstDeskId = req->m_usSrcDeskId;
  ans->m_usSrcHandle = srcHandle;
  ans->m_usDstHandle = req->m_usSrcHandle;
  ans->m_usSrcProcId = srcProc;
  ans->m_usDstProcId = req->m_usSrcProcId;
  ans->m_ulCmdCode = req->m_ulCmdCode;
  ans->m_ucKind = req->m_ucKind == ZETO_MSG_ASYN_REQ ? ZETO_MSG_ASYN_RSP : ZETO_MSG_SYN_RSP;
  ans->m_usDstTaskId = req->m_usSrcTaskId;
  ans->m_ucSrcTmId = srcTm;
  ans->m_ucDstTmId = req->m_ucSrcTmId;
  ans->m_usSn = req->m_usSn;
  ans->m_ulErrorCode = err;
}

size_t ZetoCmdMsgOwnLen(const void* bytes, size_t len) {
  if (bytes == nullptr || len < ZETO_MSG_HEAD_LEN) return 0;
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  uint32_t dataLen;
  uint16_t tokenLen;
  std::memcpy(&dataLen, b + 44, 4);
  std::memcpy(&tokenLen, b + 36, 2);
  const uint64_t own = ZETO_MSG_HEAD_LEN + uint64_t(dataLen >= 2 ? dataLen - 2u : 0u) + tokenLen;
  return own <= len ? static_cast<size_t>(own) : 0;
}

namespace {
// True when [bytes, bytes + len) is one whole message.
bool WholeMessage(const void* bytes, size_t len) {
  if (bytes == nullptr || len < ZETO_MSG_HEAD_LEN || len > kMaxMessage) return false;
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  uint32_t dataLen;
  uint16_t tokenLen;
  std::memcpy(&dataLen, b + 44, 4);
  std::memcpy(&tokenLen, b + 36, 2);
  uint64_t body = dataLen >= 2 ? dataLen - 2u : 0u;
  return ZETO_MSG_HEAD_LEN + body + tokenLen == len;
}
}  // namespace

CmdMSG* ZetoParseCmdMsg(const void* bytes, size_t len) {
  if (!WholeMessage(bytes, len)) return nullptr;
  CmdMSG* msg = new (len, bytes, 0) CmdMSG;
  std::memcpy(msg->Bytes(), bytes, len);
  OwnPrefixOf(msg)->origin = ZETO_ORIGIN_REMOTE;
  return msg;
}

CmdMSG* ZetoAdoptCmdMsg(void* bytes, size_t len, size_t tail, void (*release)(void*), void* owner) {
  if (!WholeMessage(bytes, len) || release == nullptr || len + tail < sizeof(CmdMSG)) return nullptr;
  CmdMSG* msg = static_cast<CmdMSG*>(bytes);
  const size_t h = AdoptHash(msg);
  for (size_t i = 0; i < kAdoptProbes; ++i) {
    Adopted& a = g_adopted[(h + i) % kAdoptSlots];
    const CmdMSG* expected = nullptr;
    if (a.msg.load(std::memory_order_relaxed) != nullptr ||
        !a.msg.compare_exchange_strong(expected, msg, std::memory_order_acq_rel))
      continue;
    // Nobody else knows the message yet: the slot's fields are written
    // before it is handed on.
    a.meta = Prefix();
    a.meta.capacity = len;
    a.meta.origin = ZETO_ORIGIN_REMOTE;
    a.tail = tail;
    a.release = release;
    a.owner = owner;
    g_adoptedCount.fetch_add(1, std::memory_order_release);
    return msg;
  }
  return nullptr;
}

size_t ZetoMsgTailRoom(const CmdMSG* msg) {
  const Adopted* a = msg != nullptr ? FindAdopted(msg) : nullptr;
  return a != nullptr ? a->tail : ZETO_MSG_TAIL_ROOM;
}

ZetoMsgOrigin ZetoMsgGetOrigin(const CmdMSG* msg) {
  ZetoMsgOrigin o;
  if (msg == nullptr) {
    o.kind = ZETO_ORIGIN_REMOTE;
    return o;
  }
  const Prefix* p = PrefixOf(msg);
  o.kind = p->origin;
  o.procId = p->originProc;
  o.handle = p->originHandle;
  return o;
}

void ZetoMsgSetOrigin(CmdMSG* msg, const ZetoMsgOrigin& origin) {
  if (msg == nullptr) return;
  Prefix* p = PrefixOf(msg);
  p->origin = origin.kind;
  p->originProc = origin.procId;
  p->originHandle = origin.handle;
}

bool ZetoMsgFromServer(const CmdMSG* msg) {
  if (msg == nullptr) return false;
  const uint8_t k = PrefixOf(msg)->origin;
  return k == ZETO_ORIGIN_LOCAL || k == ZETO_ORIGIN_SERVER;
}

void ZetoMsgSetSn(CmdMSG* msg, uint16_t sn) {
  if (msg != nullptr) msg->m_usSn = sn;
}
uint16_t ZetoMsgGetSn(const CmdMSG* msg) { return msg != nullptr ? msg->m_usSn : 0; }

uint32_t ZetoMsgGetErrorCode(const CmdMSG* msg) { return msg != nullptr ? msg->m_ulErrorCode : ZETO_ERR_NULL_MSG; }
void ZetoMsgSetErrorCode(CmdMSG* msg, uint32_t code) {
  if (msg != nullptr) msg->m_ulErrorCode = code;
}

void ZetoMsgSetMdpTransFlag(CmdMSG* msg, int flag) {
  if (msg == nullptr) return;
  if (flag != 0)
    msg->m_ucFlags |= ZETO_MSGFLAG_MDPTRANS;
  else
    msg->m_ucFlags &= static_cast<uint8_t>(~ZETO_MSGFLAG_MDPTRANS);
}

int ZetoMsgGetToken(std::string& token, CmdMSG* msg) {
  token.clear();
  if (msg == nullptr) msg = ZetoMsgCurrent();
  if (msg == nullptr) return -1;
  if (!msg->LengthsValid()) return -1;
  if (msg->m_usTokenLen == 0) return ZetoMsgFromServer(msg) ? 0 : -1;
  token.assign(reinterpret_cast<const char*>(msg->Body() + msg->DataAreaLen()), msg->m_usTokenLen);
  return 1;
}

int ZetoMsgSetToken(CmdMSG*& msg, const std::string& token) {
  if (msg == nullptr || !msg->LengthsValid() || token.size() > 0xFFFF) return -1;
  size_t need = ZETO_MSG_HEAD_LEN + msg->DataAreaLen() + token.size();
  if (need > msg->Capacity()) {
    CmdMSG* bigger = new (need, msg, 0) CmdMSG;
    std::memcpy(bigger->Bytes(), msg->Bytes(), ZETO_MSG_HEAD_LEN + msg->DataAreaLen());
    CopyOrigin(msg, bigger);
    delete msg;
    msg = bigger;
  }
  std::memcpy(msg->Body() + msg->DataAreaLen(), token.data(), token.size());
  msg->m_usTokenLen = static_cast<uint16_t>(token.size());
  return 0;
}

std::string ZetoMsgGetSIP(const CmdMSG* msg) {
  if (msg == nullptr || msg->m_ulEventId == 0 || ZetoMsgIsEvent(msg)) return "";
  struct in_addr a;
  std::memcpy(&a.s_addr, &msg->m_ulEventId, 4);
  char buf[INET_ADDRSTRLEN] = {0};
  if (inet_ntop(AF_INET, &a, buf, sizeof(buf)) == nullptr) return "";
  return buf;
}

namespace {
std::atomic<ZetoTrackProvider> g_trackProvider{nullptr};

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
}  // namespace

int ZetoMsgSetTrack(CmdMSG*& msg, const ZetoTrack& track) {
  if (msg == nullptr || !msg->LengthsValid()) return -1;
  if ((msg->m_ucFlags & ZETO_MSGFLAG_TRACK) == 0 || msg->DataAreaLen() < ZETO_TRACK_LEN) {
    const size_t data = msg->DataAreaLen();
    const size_t need = ZETO_MSG_HEAD_LEN + data + ZETO_TRACK_LEN + msg->m_usTokenLen;
    if (data + ZETO_TRACK_LEN + 2 > 0xFFFFFFFFu) return -1;
    CmdMSG* grown = new (need, msg, 0) CmdMSG;
    std::memcpy(grown->Bytes(), msg->Bytes(), ZETO_MSG_HEAD_LEN + data);
    std::memcpy(grown->Body() + data + ZETO_TRACK_LEN, msg->Body() + data, msg->m_usTokenLen);
    grown->m_ulDataLen = static_cast<uint32_t>(data + ZETO_TRACK_LEN + 2);
    grown->m_ucFlags |= ZETO_MSGFLAG_TRACK;
    CopyOrigin(msg, grown);
    delete msg;
    msg = grown;
  }
  uint8_t* t = msg->Body() + msg->DataAreaLen() - ZETO_TRACK_LEN;
  std::memset(t, 0, ZETO_TRACK_LEN);
  PutBE32(t, track.procInfo);
  PutBE32(t + 4, track.originCmd);
  PutBE32(t + 12, track.currentCmd);
  PutBE32(t + 20, track.validId);
  return 0;
}

bool ZetoMsgGetTrack(const CmdMSG* msg, ZetoTrack& track) {
  if (msg == nullptr || (msg->m_ucFlags & ZETO_MSGFLAG_TRACK) == 0 || !msg->LengthsValid() ||
      msg->DataAreaLen() < ZETO_TRACK_LEN)
    return false;
  const uint8_t* t = msg->Body() + msg->DataAreaLen() - ZETO_TRACK_LEN;
  track.procInfo = GetBE32(t);
  track.originCmd = GetBE32(t + 4);
  track.currentCmd = GetBE32(t + 12);
  track.validId = GetBE32(t + 20);
  return true;
}

void ZetoMsgSetTrackProvider(ZetoTrackProvider provider) { g_trackProvider.store(provider); }

void ZetoMsgAttachTrack(CmdMSG*& msg) {
  ZetoTrackProvider provider = g_trackProvider.load();
  if (provider == nullptr || msg == nullptr || ZetoMsgIsEvent(msg)) return;
  if ((msg->m_ucFlags & ZETO_MSGFLAG_TRACK) != 0) return;
  const uint8_t kind = msg->m_ucKind;
  if (kind != ZETO_MSG_ASYN_REQ && kind != ZETO_MSG_SYN_REQ && kind != ZETO_MSG_EXT_REQ) return;
  ZetoTrack track;
  if (!provider(track)) return;
  track.currentCmd = msg->m_ulCmdCode;
  ZetoMsgSetTrack(msg, track);
}

bool ZetoMsgIsEvent(const CmdMSG* msg) {
  return msg != nullptr && (msg->m_ulCmdCode == ZETO_EVENT_MSG_CMD || msg->m_ulCmdCode == ZETO_EVENT_EX_MSG_CMD);
}

std::string ZetoMsgGetUserIP() { return ZetoMsgGetSIP(ZetoMsgCurrent()); }

void ZetoMsgSetCurrentMsgProvider(CmdMSG* (*provider)()) { g_currentProvider.store(provider); }

CmdMSG* ZetoMsgCurrent() {
  auto p = g_currentProvider.load();
  return p != nullptr ? p() : nullptr;
}

uint16_t ZetoAllocSn() {
  for (;;) {
    uint16_t sn = static_cast<uint16_t>(g_sn.fetch_add(1) + 1);
    if (sn != 0) return sn;
  }
}

CProcID ZetoGetSelfProcID() {
  return CProcID(static_cast<uint16_t>(ZetoGetProcId()), ZetoGetProcHandle());
}

const char* ZetoErrorText(uint32_t code) {
  switch (code) {
    case ZETO_SUCCESS: return "success";
    case ZETO_ERR_TIMEOUT: return "time-out";
    case ZETO_ERR_UNKNOWN_CMD: return "unknown command";
    case ZETO_ERR_DECODE: return "body does not decode";
    case ZETO_ERR_NO_ROUTE: return "no task manager or task for the message";
    case ZETO_ERR_SEND: return "send failed";
    case ZETO_ERR_ENCODE: return "encoding failed";
    case ZETO_ERR_NOT_INIT: return "process not registered";
    case ZETO_ERR_BAD_MSG: return "malformed message";
    case ZETO_ERR_NULL_MSG: return "no message";
    case ZETO_ERR_STOPPED: return "process stopping";
    case ZETO_ERR_NO_SN: return "no serial number";
    case ZETO_ERR_NO_CODEC: return "no ASN.1 coding";
    case ZETO_ERR_HANDLER: return "handler failed";
    case ZETO_ERR_REFUSED: return "refused by the pre-work hook";
    case ZETO_ERR_NOT_SUPPORTED: return "command not supported by this build";
    case ZETO_ERR_CALLER_REFUSED: return "no valid token, or the caller may not have it served";
    default: return "unknown error";
  }
}
