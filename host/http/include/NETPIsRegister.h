#pragma once
// The NE proxy's registration of NEs in the IS service: an NE id is
// allocated for an NE's key, the NE is created under its owner process,
// marked as being deleted and deleted again. One REST exchange per call, on
// the scheme, host and port of GetHttpReqIPAddr(), to the path of its URL id
// in the URL table (NETPUrlTable.h) or the default path below:
//
//   urlid_neam_v2_ne_allocid_url  POST   /svc/neam/v2/ne/allocid          key -> {"devid": N}
//   urlid_neam_v2_ne_create_url   POST   /svc/neam/v2/ne                  key
//   urlid_neam_v2_ne_deleting_url PUT    /svc/neam/v2/ne/deleting?devid=N
//   urlid_neam_v2_ne_delete_url   DELETE /svc/neam/v2/ne?devid=N
//
// The key goes as {"devid", "name", "ip", "key", "devtype", "ownertype",
// "ownerhandle", "equalnum", "reserve"}. Every call returns 0 for a 2xx
// answer, else the transfer's code (GetRetCodeByHttpRspResult with
// 0x41032196) or 0xB00001A (another status, or an allocation answer without
// a usable "devid"); the result record then holds the status and the
// service's errors.

#include <cstdint>
#include <list>
#include <string>

namespace NETP {

// An NE as the IS service keys it.
struct NeKeyInfo {
  uint64_t ullReserve = 0;
  uint64_t ullNeID = 0;
  std::string strNeName;
  std::string strNeIP;
  // The NE's identifying text, unique in the service.
  std::string strNeKey;
  uint32_t uiNeType = 0;
  // The owner process.
  uint16_t usProcType = 0;
  uint16_t usProcHandle = 0;
  float fEquNE = 0.0f;
};

struct HttpErrorStruct {
  std::string strCode;
  std::string strMessage;
};

// What one exchange answered: the call's result, the HTTP status (0 when no
// answer came) and the errors the service listed ({"errors": [{"code",
// "message"}]}, else one entry with the status and the body).
struct HttpResultStruct {
  unsigned long ulResult = 0;
  long lStatusCode = 0;
  std::list<HttpErrorStruct> lstErrors;
};

unsigned long AllocNeID(const NeKeyInfo& key, uint64_t& neId, HttpResultStruct& result);
unsigned long CreateNEToIS(const NeKeyInfo& key, HttpResultStruct& result);
unsigned long SetDeletingNEToIS(uint64_t neId, HttpResultStruct& result);
unsigned long DeleteNEFromIS(uint64_t neId, HttpResultStruct& result);

}  // namespace NETP
