#pragma once
// The access-check adapter: resource/operation rights of a user, asked with
// the user's security token and one access-info record per right. The
// verdicts come from the security store (ZetoSecStore.h):
//
//   kind 1 (application right): the resource/operation pair names a numeric
//     right of the application table below; held when the user holds it.
//       "TopoAPP" "Create_Ne" -> {31, 2, 0, 100}
//       "TopoAPP" "Delete_Ne" -> {31, 2, 0, 103}
//     Any other pair is not held.
//   kind 0, operation "MANAGED_RIGHT": the object is a device FDN
//     ("<kind>=<id>"); held when the device is one of the user's managed
//     devices, or the user is an administrator.
//   Anything else is not held.
//
// checkAccess throws AccessChkError for a token that is not valid (bad,
// expired, its user unknown or disabled) and when the store cannot be read;
// no verdict is assumed then.

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZetoSecurityToken.h"

namespace ZETOsm {

struct AccessInfo {
  int32_t kind = 0;
  std::wstring resource;
  bool flag = false;
  std::string object;
  std::wstring operation;
};
typedef std::vector<AccessInfo> AccessInfoSeq;
// One verdict per access-info record, in record order.
typedef std::vector<bool> BooleanSeq;

enum : int32_t { ACCESS_KIND_OBJECT = 0, ACCESS_KIND_APPLICATION = 1 };

}  // namespace ZETOsm

class AccessChkError : public std::runtime_error {
 public:
  AccessChkError(int code, const std::string& what) : std::runtime_error(what), m_code(code) {}
  int Code() const { return m_code; }

 private:
  int m_code;
};

class AccessChkAdp {
 public:
  virtual ~AccessChkAdp() = default;
  // A new verdict sequence (the caller deletes it), one per record.
  virtual ZETOsm::BooleanSeq* checkAccess(const ZETOsm::SecurityToken& token, const ZETOsm::AccessInfoSeq& infos);
};

class AccessChkAdpMgr_Ston {
 public:
  static AccessChkAdpMgr_Ston* instance();
  // The process's adapter; null only after setAccessChkAdp(nullptr, true).
  AccessChkAdp* getAccessChkAdp();
  // Replaces the adapter (tests); `none` true leaves the process without
  // one, false with null goes back to the store's adapter. The caller keeps
  // ownership of a given adapter.
  void setAccessChkAdp(AccessChkAdp* adp, bool none = false);

 private:
  AccessChkAdp m_default;
  std::atomic<AccessChkAdp*> m_current{&m_default};
};
