#pragma once
// The command message: a 50-byte header followed by the body. Code all over
// the system reads and writes header bytes directly, so the layout below is
// fixed to the byte (little-endian unless marked BE):
//
//   0  u8  message class (10)        25 u32 error code of an answer
//   1  u8  flags (see ZETO_MSGFLAG_*) 29 u16 BE requester's time-out, seconds
//   2  u16 serial number (0 = none)  31 u16 package number of an answer
//   4  u32 event id / sender IPv4    33 u16 BE process number of the final target
//   8  u16 source desk id            35 u8  task manager of the final target
//  10  u16 destination desk id       36 u16 length of the client token that
//  12  u16 source process handle            follows the data area
//  14  u16 destination process handle 38 u16 source task id
//  16  u16 source process number     40 u16 destination task id
//  18  u16 destination process number 42 u8  copy of the source task manager
//  20  u32 command code              44 u32 data length L = body length + 2
//  24  u8  kind: 1, 6, 34 request;   48 u8  source task manager id
//          2, 7 answer                49 u8  destination task manager id
//                                    50 ... body (L - 2 bytes), then the token
//
// Messages are allocated with the class's sized operator new for the header
// and the body (`new (bodyLen + 50) CmdMSG`) and freed with delete; the
// allocation remembers its size, so the transport never reads past it. A
// received message may instead be read in place from the buffer it arrived
// in (ZetoAdoptCmdMsg); delete frees that buffer.

#include <cstddef>
#include <cstdint>
#include <string>

// Kinds (byte 24).
enum : uint8_t {
  ZETO_MSG_ASYN_REQ = 1,
  ZETO_MSG_ASYN_RSP = 2,
  ZETO_MSG_SYN_REQ = 6,
  ZETO_MSG_SYN_RSP = 7,
  ZETO_MSG_EXT_REQ = 34,
};

// Flags (byte 1).
enum : uint8_t {
  ZETO_MSGFLAG_MDPTRANS = 0x01,   // transfer flag (ZetoMsgSetMdpTransFlag)
  ZETO_MSGFLAG_MORE = 0x02,       // an answer package that is not the last
  ZETO_MSGFLAG_BCAST = 0x04,      // to every process of the destination number
  ZETO_MSGFLAG_TRACK = 0x08,      // the data area ends with a tracking trailer
};

// Tracking trailer: the last 24 bytes of the data area (ending at byte
// 48 + L), big-endian: process info, origin command, 0, current command, 0,
// chain serial number (0xDC in its top byte). The body the handlers see
// (Body, BodyLen) leaves it out.
constexpr size_t ZETO_TRACK_LEN = 24;

constexpr size_t ZETO_MSG_HEAD_LEN = 50;
constexpr uint8_t ZETO_MSG_CLASS = 10;

#pragma pack(push, 1)
class CmdMSG {
 public:
  CmdMSG();
  // Sized allocation: `total` is header + body (+ token) in bytes.
  static void* operator new(size_t objSize, size_t total);
  // The same for a message about to get a copy of the bytes at `from` (null
  // when unknown) at its offset `at`: placed where that copy runs at full
  // speed.
  static void* operator new(size_t objSize, size_t total, const void* from, size_t at);
  static void* operator new(size_t objSize);
  static void operator delete(void* p);
  static void operator delete(void* p, size_t total);
  static void operator delete(void* p, size_t total, const void* from, size_t at);

  // Bytes usable from the start of the message.
  size_t Capacity() const;
  // Bytes of the data area: body and tracking trailer (0 when L < 2).
  uint32_t DataAreaLen() const { return m_ulDataLen >= 2 ? m_ulDataLen - 2 : 0; }
  // Body length: the data area without its tracking trailer.
  uint32_t BodyLen() const {
    uint32_t n = DataAreaLen();
    return (m_ucFlags & ZETO_MSGFLAG_TRACK) != 0 && n >= ZETO_TRACK_LEN ? n - static_cast<uint32_t>(ZETO_TRACK_LEN)
                                                                       : n;
  }
  uint8_t* Body() { return reinterpret_cast<uint8_t*>(this) + ZETO_MSG_HEAD_LEN; }
  const uint8_t* Body() const { return reinterpret_cast<const uint8_t*>(this) + ZETO_MSG_HEAD_LEN; }
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this); }
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
  // Header + data area + token: what travels.
  size_t WireLen() const { return ZETO_MSG_HEAD_LEN + DataAreaLen() + m_usTokenLen; }
  // True when the lengths in the header fit the allocation.
  bool LengthsValid() const { return WireLen() <= Capacity(); }

  uint16_t GetTimeoutBE() const { return static_cast<uint16_t>((m_aucTimeout[0] << 8) | m_aucTimeout[1]); }
  void SetTimeoutBE(uint16_t v) {
    m_aucTimeout[0] = static_cast<uint8_t>(v >> 8);
    m_aucTimeout[1] = static_cast<uint8_t>(v);
  }
  uint16_t GetFinalProcBE() const { return static_cast<uint16_t>((m_aucFinalProc[0] << 8) | m_aucFinalProc[1]); }
  void SetFinalProcBE(uint16_t v) {
    m_aucFinalProc[0] = static_cast<uint8_t>(v >> 8);
    m_aucFinalProc[1] = static_cast<uint8_t>(v);
  }

  uint8_t m_ucMsgClass;      // 0
  uint8_t m_ucFlags;         // 1
  uint16_t m_usSn;           // 2
  uint32_t m_ulEventId;      // 4
  uint16_t m_usSrcDeskId;    // 8
  uint16_t m_usDstDeskId;    // 10
  uint16_t m_usSrcHandle;    // 12
  uint16_t m_usDstHandle;    // 14
  uint16_t m_usSrcProcId;    // 16
  uint16_t m_usDstProcId;    // 18
  uint32_t m_ulCmdCode;      // 20
  uint8_t m_ucKind;          // 24
  uint32_t m_ulErrorCode;    // 25
  uint8_t m_aucTimeout[2];   // 29
  uint16_t m_usRspNum;       // 31
  uint8_t m_aucFinalProc[2]; // 33
  uint8_t m_ucFinalTm;       // 35
  uint16_t m_usTokenLen;     // 36
  uint16_t m_usSrcTaskId;    // 38
  uint16_t m_usDstTaskId;    // 40
  uint8_t m_ucSrcTmCopy;     // 42
  uint8_t m_ucReserved;      // 43
  uint32_t m_ulDataLen;      // 44
  uint8_t m_ucSrcTmId;       // 48
  uint8_t m_ucDstTmId;       // 49
  uint8_t m_aucData[2];      // 50: first bytes of the body
};
#pragma pack(pop)

typedef CmdMSG ZetoCmdMSG;

static_assert(sizeof(CmdMSG) == 52, "command message header layout");

// A message with room for `bodyLen` body bytes, header zeroed (class 10) and
// the data length set to bodyLen + 2. Null when bodyLen is absurd.
// `bodyFrom`: where the body will be copied from, when the caller knows it
// (a large message is placed where that copy runs at full speed).
CmdMSG* ZetoAllocCmdMsg(size_t bodyLen, const void* bodyFrom = nullptr);
// A message holding a copy of `body`.
CmdMSG* ZetoMakeCmdMsg(const void* body, size_t bodyLen);
// A deep copy (header, body, token).
CmdMSG* ZetoCloneCmdMsg(const CmdMSG* msg);
// A message built from received bytes; null when the bytes are not one whole
// message (short, lengths that disagree with the size).
CmdMSG* ZetoParseCmdMsg(const void* bytes, size_t len);
// The same message read in place: the received bytes [bytes, bytes + len),
// writable and followed by `tail` more bytes the message may write, become
// the message (no copy), which is REMOTE like a parsed one; deleting it calls
// release(owner), which frees the bytes. Null, with nothing taken, when the
// bytes are not one whole message or no place is free to keep such a message
// (at most some hundred at a time): the caller then parses a copy.
CmdMSG* ZetoAdoptCmdMsg(void* bytes, size_t len, size_t tail, void (*release)(void*), void* owner);

void ZetoMsgSetSn(CmdMSG* msg, uint16_t sn);
uint16_t ZetoMsgGetSn(const CmdMSG* msg);
// The error code an answer carries; ZETO_ERR_NULL_MSG for a null message.
uint32_t ZetoMsgGetErrorCode(const CmdMSG* msg);
void ZetoMsgSetErrorCode(CmdMSG* msg, uint32_t code);
void ZetoMsgSetMdpTransFlag(CmdMSG* msg, int flag);

// Who sent a message, as far as this process can vouch for it. Kept beside
// the message (not on the wire): a message made in this process is LOCAL; one
// built from received bytes is REMOTE until the transport has verified the
// sender's service token, which makes it SERVER. Copies keep the origin.
enum : uint8_t {
  ZETO_ORIGIN_LOCAL = 0,
  ZETO_ORIGIN_REMOTE = 1,
  ZETO_ORIGIN_SERVER = 2,
};
struct ZetoMsgOrigin {
  uint8_t kind = ZETO_ORIGIN_LOCAL;
  uint16_t procId = 0;  // the verified sender (SERVER only)
  uint16_t handle = 0;
};
ZetoMsgOrigin ZetoMsgGetOrigin(const CmdMSG* msg);
void ZetoMsgSetOrigin(CmdMSG* msg, const ZetoMsgOrigin& origin);
// True when the message comes from this process or from a server process
// whose service token was verified.
bool ZetoMsgFromServer(const CmdMSG* msg);

// An answer to `req` from the given sender, addressed back to the request's
// sender with its serial number and command code, carrying `body` and `err`.
CmdMSG* ZetoMakeAnswerTo(const CmdMSG* req, const void* body, size_t len, uint32_t err, uint16_t srcProc,
                         uint16_t srcHandle, uint16_t srcDesk, uint8_t srcTm);
// Addresses `ans`, whose body is in place already, the way ZetoMakeAnswerTo
// addresses the answer it makes.
void ZetoAddressAnswerTo(CmdMSG* ans, const CmdMSG* req, uint32_t err, uint16_t srcProc, uint16_t srcHandle,
                         uint16_t srcDesk, uint8_t srcTm);

// Every message has this many bytes of room after its capacity, where the
// transport writes its trailer (the sender's service token) without a copy.
constexpr size_t ZETO_MSG_TAIL_ROOM = 264;
// The room after a message's capacity: ZETO_MSG_TAIL_ROOM, less for a
// message read in place (ZetoAdoptCmdMsg).
size_t ZetoMsgTailRoom(const CmdMSG* msg);
// The length of the message at the start of `bytes` as its head gives it
// (head, data area and token), 0 when `len` is too short for it.
size_t ZetoCmdMsgOwnLen(const void* bytes, size_t len);

// The client token: 1 and the token when the message carries one; 0 when it
// carries none and comes from a server process (ZetoMsgFromServer); -1 when
// the token cannot be read or a message without one comes from a sender
// nobody vouched for. A null message reads the message the calling task is
// handling.
int ZetoMsgGetToken(std::string& token, CmdMSG* msg);
// Attaches a client token (replaces `msg` by a larger copy when needed).
// 0 on success.
int ZetoMsgSetToken(CmdMSG*& msg, const std::string& token);
// Event messages (in-process 0xC001, cross-process 0xC002) keep the event id
// in bytes 4-7, where other messages keep their client's address.
constexpr uint32_t ZETO_EVENT_MSG_CMD = 0xC001;
constexpr uint32_t ZETO_EVENT_EX_MSG_CMD = 0xC002;
bool ZetoMsgIsEvent(const CmdMSG* msg);
// Source IPv4 of the message's client as dotted text (bytes 4-7, network
// order); empty when none is set and for event messages.
std::string ZetoMsgGetSIP(const CmdMSG* msg);
// The client address of the message the calling task is handling; empty when
// there is none or it is an event message.
std::string ZetoMsgGetUserIP();

// Installed by the task framework: the message the calling thread's task is
// handling, or null.
void ZetoMsgSetCurrentMsgProvider(CmdMSG* (*provider)());
CmdMSG* ZetoMsgCurrent();

// The tracking record of a request chain as the trailer carries it.
struct ZetoTrack {
  uint32_t procInfo = 0;
  uint32_t originCmd = 0;
  uint32_t currentCmd = 0;
  uint32_t validId = 0;
};
// Writes the trailer (replaces `msg` by a larger copy when it has none yet);
// 0 on success.
int ZetoMsgSetTrack(CmdMSG*& msg, const ZetoTrack& track);
// The trailer of a message that carries one.
bool ZetoMsgGetTrack(const CmdMSG* msg, ZetoTrack& track);
// The chain of the calling thread, given by the logging library when it is
// loaded; true when the thread is inside one.
using ZetoTrackProvider = bool (*)(ZetoTrack& track);
void ZetoMsgSetTrackProvider(ZetoTrackProvider provider);
// Gives a request that is about to be sent the calling thread's chain (its
// current command being the request's own). Event messages, answers and
// messages that already carry a trailer are left as they are.
void ZetoMsgAttachTrack(CmdMSG*& msg);

// Serial numbers: process-wide, 1..65535, never 0.
uint16_t ZetoAllocSn();
