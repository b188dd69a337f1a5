#pragma once
// Result codes of the IP address allocation module (0 is success).

#include <cstdint>

enum : uint32_t {
  IPALLOC_ERR_CANCELED = 0x410128DC,     // the client cancelled the task
  IPALLOC_ERR_EXITING = 0x41032183,      // the process is ending
  IPALLOC_ERR_ALL_FAILED = 0x42008120,   // every item of a list request failed
  IPALLOC_ERR_PART_FAILED = 0x42008121,  // some items failed
  IPALLOC_ERR_LOCKED = 0x420050A1,       // the pool lock was not obtained
  IPALLOC_ERR_DB = 0x42008125,           // a database failure (or no session)
  IPALLOC_ERR_IP_USED = 0x4200502B,      // the address is held by another port
  IPALLOC_ERR_LINK_COUNT = 0x42005028,   // a link range without one whole /30 block
  IPALLOC_ERR_NO_LINK_BLOCK = 0x4200503E,
  // A request over one of the module's bounds (the subnets of a range, the
  // items of one pool request): refused as it stands, nothing done. The code
  // of the refused ranges too.
  IPALLOC_ERR_TOO_MANY = 0x4200503E,
  IPALLOC_ERR_FILL = 0x42008101,  // an answer element could not be added
  // A write that has no SQL text of its own while the named statements are
  // switched off ("IsEnableXDAOCode" "0"): nothing is stored, and the caller
  // is told so instead of reading success.
  IPALLOC_ERR_STATEMENTS_OFF = 0x420081A0,
  // The resource service said more pages follow but gave no marker for the
  // next one: asking again would fetch the same page for ever.
  IPALLOC_ERR_PAGE_NO_MARKER = 0x420081A1,
  // The start-up wait for the resource service ended without an answer (the
  // process is ending, or the configured number of tries is used up).
  IPALLOC_ERR_RSS_UNREACHABLE = 0x420081A2,
};

// A resource-service page that could not be read after its tries, or an
// answer that is not JSON or lacks "objList" / "isTruncated".
constexpr int IPALLOC_RSS_FAILED = -1;
// A JSON answer of the IP pool service lacks a member, is no object, or
// raised a JSON exception.
constexpr unsigned long IPALLOC_JSON_MEMBER = 3;
// A request to a REST service could not be formed or sent.
constexpr unsigned long IPALLOC_REST_FAILED = static_cast<unsigned long>(-1);
// The code of the request layer (UMINV_util::HttpMsgHandler) for an exchange
// that failed in transport, a time-out included.
constexpr int IPALLOC_REST_TRANSPORT = 0x41032196;

// The code of an information line ("ERROR: ..." written, nothing failed).
constexpr int IPALLOC_INFO_LINE = 888888;
