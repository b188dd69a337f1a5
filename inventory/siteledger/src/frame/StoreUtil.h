#pragma once
// Small helpers of the stores: bound values, status codes, escaped texts.
#include <string>

#include "DaoHelpers.h"
#include "DaoTrace.h"
#include "PlinthDb.h"
#include "SatchelUtil.h"
#include "udao.h"

namespace siteledger {

inline const char* const kSrc = "siteledger_unity";

inline dao::CParamValue V(const std::string& s) { return dao::CParamValue(dao::ToDbValue(s)); }
inline dao::CParamValue V(int32_t i) { return dao::CParamValue(dao::ToDbValue(i)); }
inline dao::CParamValue VNull() { return dao::CParamValue(dao::CDbValue()); }

inline uint32_t Code(const dao::CExecStatus& st, const char* context) {
  return static_cast<uint32_t>(Plinth::GetDBErrCode(st, context));
}
// The statement's status, then the cursor's.
inline uint32_t Code(const dao::CExecStatus& st, const dao::CExecResult& r, const char* context) {
  uint32_t rc = Code(st, context);
  return rc != 0 ? rc : Code(r.GetExecStatus(), context);
}

inline std::string Esc(const std::string& s) { return ns_satchel::EscapeSqlChar(s); }

}  // namespace siteledger
