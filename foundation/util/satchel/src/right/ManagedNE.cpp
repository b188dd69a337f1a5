/*
 * Finds which of the requested NEs the user of the current message manages. A message without a
 * token gets the whole request back; otherwise the token's user is read and the device query is
 * made for that user. NEs the user does not manage are only named in a warning and the result is
 * still 0, so a caller has to look at the managed set itself.
 */
#include <list>
#include <string>

#include "CmdMSG.h"
#include "SatchelRight.h"
#include "SatchelTrace.h"
#include "ZETOCheckAccess.h"
#include "ZetoCommonDBUtility.h"

namespace ns_satchel {

int32_t UMGetManagedNE(const std::set<uint64_t>& request, std::set<uint64_t>& managed, std::set<uint64_t>& unused) {
  (void)unused;
  if (request.empty()) return 0;
  std::string token;
  if (ZetoMsgGetToken(token, nullptr) == 0) {
    LogProcess::Debug("[UMGetManagedNE]ZetoMsgGetToken = 1", SATCHEL_LOC);
    managed = request;
    return 0;
  }
  unsigned int uid = 0;
  const int rc = ZETOCheckAccess::getUserIDfromToken(token, uid);
  if (rc != 0) return rc;
  std::set<uint32_t> asked;
  for (uint64_t id : request) asked.insert(static_cast<uint32_t>(id & 0xFFFFFFFFu));
  LogProcess::Debug(SatchelFormat("Call ZetoCommonDBUtility::ZetoGetMngDevice ,userid = %d,setNE.size() = %d \n",
                                  static_cast<int>(uid), static_cast<int>(asked.size())),
                    SATCHEL_LOC);
  std::list<uint32_t> found;
  const int got = ZetoCommonDBUtility::ZetoGetMngDevice(uid, &asked, &found, 0, false);
  static const char* const kFound =
      "ZetoCommonDBUtility::ZetoGetMngDevice, retCode = %d, userid = %d, setManagedNE.size() = %d\n";
  LogProcess::Debug(SatchelFormat(kFound, got, static_cast<int>(uid), static_cast<int>(found.size())), SATCHEL_LOC);
  if (got != 1) {
    LogProcess::Warn("ZetoCommonDBUtility::ZetoGetMngDevice error!", SATCHEL_LOC);
    return got;
  }
  // Cleared only now, so a failed lookup leaves the caller's set as it was.
  managed.clear();
  for (uint32_t id : found) managed.insert(id);
  if (managed.size() == request.size()) return 0;
  std::string text = "user can not manage dev:";
  int named = 0;
  auto r = request.begin();
  auto g = managed.begin();
  // Both sets are sorted, so one walk in step finds the ids missing from managed. Request {3, 5,
  // 9} against managed {5} adds "3,9," to the text; the list stops at 20 names.
  while (r != request.end() && named < 20) {
    if (g == managed.end() || *r < *g) {
      // Named by the low 32 bits, the id the host was asked about.
      text += std::to_string(static_cast<uint32_t>(*r & 0xFFFFFFFFu)) + ",";
      ++named;
      ++r;
    } else if (*g < *r) {
      ++g;
    } else {
      ++r;
      ++g;
    }
  }
  LogProcess::Warn(text, SATCHEL_LOC);
  return 0;
}

}  // namespace ns_satchel
